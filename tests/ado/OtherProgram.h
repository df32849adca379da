// Another program on a database file, as a process of its own (tests/ado/other): the engine
// shares its locks among the connections of one process, so only another process shows what
// another program on the file sees. Started on construction, asked one command at a time
// (see OtherProgram.cpp of the helper for the commands), ended on destruction.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

class OtherProgram {
  public:
    explicit OtherProgram(const std::filesystem::path& file);
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Sends one command and returns its answer's lines, the last one "ok" or "error ...".
    std::vector<std::string> Ask(const std::string& command);
    // Runs SQL; fails the test unless it succeeds.
    void Execute(const std::string& sql);
    // What SQL answers: "ok" or "error CODE TEXT".
    std::string TryExecute(const std::string& sql);
    // The POSIX locks process `pid` holds on the file and its companions, one
    // "KIND READ|WRITE START END" a line, in the kernel's order.
    std::vector<std::string> LocksOf(pid_t pid);
    // Closes its connection (the next Execute opens it again).
    void CloseConnection();

  private:
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

// What the helper's writer loop did: transactions committed, refused as busy, and rows that
// did not hold what it last wrote to them at its end.
struct OutsideWriterResult {
    long commits = -1;
    long busy = 0;
    long lost = 0;
};
// Runs the helper's writer loop on `file` for `ms` milliseconds, to its end; fails the test if
// it fails.
OutsideWriterResult RunOutsideWriter(const std::filesystem::path& file, int ms, unsigned seed,
                                     int rows);

// The path of the helper program.
const char* OtherProgramPath();

}  // namespace qv::test
