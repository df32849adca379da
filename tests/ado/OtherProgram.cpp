/*
 * Runs the helper program and talks to it in lines of text over two pipes, one for commands and
 * one for answers. The constructor starts it, Ask sends a command and reads up to the closing
 * line, and the other methods build on Ask. The destructor asks it to quit and waits for it.
 * RunOutsideWriter is separate: it starts a helper of its own through the shell and reads a single
 * result line.
 */
#include "OtherProgram.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace qv::test {

const char* OtherProgramPath() {
    return QV_OTHER_PROGRAM;
}

OtherProgram::OtherProgram(const std::filesystem::path& file) {
    int in[2];
    int out[2];
    // Close-on-exec keeps these ends out of other helpers started meanwhile; a stray copy of a
    // write end would hide the end of input from its reader. The copies made by dup2 as 0 and 1 do
    // stay open in the child.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>(OtherProgramPath()), const_cast<char*>(path.c_str()),
                    nullptr};
    const int rc = ::posix_spawn(&pid_, OtherProgramPath(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // posix_spawn returns the error number itself. With pid_ at -1 and both streams null, Ask
    // answers with an error and the destructor has nothing to wait for.
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << OtherProgramPath() << ": " << std::strerror(rc);
        pid_ = -1;
        ::close(in[1]);
        ::close(out[0]);
        return;
    }
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
}

OtherProgram::~OtherProgram() {
    if (to_ != nullptr) {
        std::fputs("quit\n", to_);
        std::fclose(to_);
    }
    // Closed before the wait, so a helper still writing an answer cannot block on a full pipe.
    if (from_ != nullptr) {
        std::fclose(from_);
    }
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::vector<std::string> OtherProgram::Ask(const std::string& command) {
    std::vector<std::string> lines;
    if (to_ == nullptr || from_ == nullptr) {
        lines.emplace_back("error not started");
        return lines;
    }
    std::fputs((command + "\n").c_str(), to_);
    std::fflush(to_);
    char* buffer = nullptr;
    std::size_t size = 0;
    ssize_t got = 0;
    // getline enlarges the one buffer as needed, so it is freed once after the loop. The loop also
    // ends when the helper closes its output.
    while ((got = ::getline(&buffer, &size, from_)) > 0) {
        std::string line(buffer, static_cast<std::size_t>(got));
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        lines.push_back(line);
        if (line == "ok" || line.rfind("error", 0) == 0) {
            break;
        }
    }
    std::free(buffer);
    // Guarantees at least one line, which lets callers use back() without a check.
    if (lines.empty()) {
        lines.emplace_back("error the other program ended");
    }
    return lines;
}

std::string OtherProgram::TryExecute(const std::string& sql) {
    return Ask("exec " + sql).back();
}

void OtherProgram::Execute(const std::string& sql) {
    EXPECT_EQ(TryExecute(sql), "ok") << sql;
}

std::vector<std::string> OtherProgram::LocksOf(pid_t pid) {
    std::vector<std::string> lines = Ask("locks " + std::to_string(pid));
    EXPECT_EQ(lines.back(), "ok");
    // Drops the closing "ok", so that only lock lines are left to shorten.
    lines.pop_back();
    for (std::string& line : lines) {
        line.erase(0, 5);  // "lock "
    }
    return lines;
}

void OtherProgram::CloseConnection() {
    EXPECT_EQ(Ask("close").back(), "ok");
}

OutsideWriterResult RunOutsideWriter(const std::filesystem::path& file, int ms, unsigned seed,
                                     int rows) {
    // The quotes keep a path with spaces as one argument of the shell.
    const std::string command = std::string(OtherProgramPath()) + " '" + file.string() + "' loop " +
                                std::to_string(ms) + " " + std::to_string(seed) + " " +
                                std::to_string(rows);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return {};
    }
    char line[256] = {};
    OutsideWriterResult result;
    if (std::fgets(line, sizeof line, pipe) != nullptr) {
        // "done 120 3 0" gives 120 commits, 3 busy and 0 lost. Without such a line commits stays
        // at -1, which the check below reports.
        std::sscanf(line, "done %ld %ld %ld", &result.commits, &result.busy, &result.lost);
    }
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << line;
    EXPECT_GE(result.commits, 0) << line;
    return result;
}

}  // namespace qv::test
