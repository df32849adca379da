/*
 * Starts a Python relay as a child process and drives it by lines of text: commands go to its
 * standard input through to_, and answers come from its standard output through from_. Ask sends
 * one command and reads one answer with Line, so the two must keep in step. WaitHeld sends nothing
 * and reads a line that the relay sends later by itself.
 */
#include "PgRelay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace qv::test {

PgRelay::PgRelay(const PgTestServer& server, int port) : server_(server), port_(port) {
    // Both sockets lie in the server's folder and differ by port: by default the relay listens on
    // .s.PGSQL.5433 and connects to .s.PGSQL.5432.
    const std::string listen =
        (server.SocketFolder() / (".s.PGSQL." + std::to_string(port))).string();
    const std::string target = (server.SocketFolder() / ".s.PGSQL.5432").string();
    int in[2];
    int out[2];
    // Close-on-exec: the servers the tests start must not hold the relay's pipes open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make the relay's pipes";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies that dup2 makes do not inherit close-on-exec, so the relay keeps descriptors 0
    // and 1 while the originals close.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string python = "python3";
    std::string script = QV_PG_RELAY;
    char* argv[] = {python.data(), script.data(), const_cast<char*>(listen.c_str()),
                    const_cast<char*>(target.c_str()), nullptr};
    const int spawned = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The parent has closed its copies of the child's ends, so when the relay ends, from_ reaches
    // end of file instead of leaving Line waiting. Both streams are opened before the spawn result
    // is looked at, so the destructor closes them either way.
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
    if (spawned != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start the relay (python3 " << script << ")";
        return;
    }
    // Listening once the socket is there.
    for (int i = 0; i < 500 && !std::filesystem::exists(listen); ++i) {
        // At most 500 waits of 10 ms, about 5 s in all.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(std::filesystem::exists(listen)) << "the relay does not listen";
}

PgRelay::~PgRelay() {
    if (to_ != nullptr) {
        std::fclose(to_);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (from_ != nullptr) {
        // Closed only after the relay has ended, so that it does not write to a pipe without a
        // reader.
        std::fclose(from_);
    }
    std::error_code ec;
    // server_ is a reference, so the server object must outlive the relay.
    std::filesystem::remove(server_.SocketFolder() / (".s.PGSQL." + std::to_string(port_)), ec);
}

std::string PgRelay::Conninfo(const std::string& database, const std::string& extra) const {
    return "host=" + server_.SocketFolder().string() + " port=" + std::to_string(port_) +
           " user=postgres dbname=" + database + (extra.empty() ? "" : " " + extra);
}

std::string PgRelay::Line() {
    // The relay tells of each cut as it happens; no caller waits for that word.
    for (;;) {
        char buffer[256];
        if (from_ == nullptr || std::fgets(buffer, sizeof buffer, from_) == nullptr) {
            ADD_FAILURE() << "the relay ended";
            return {};
        }
        std::string line(buffer);
        while (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        // A notice may lie ahead of the answer: with "cut" and "armed" waiting, the first is
        // passed over and "armed" returned.
        if (line != "cut") {
            return line;
        }
    }
}

std::string PgRelay::Ask(const std::string& command) {
    if (to_ == nullptr) {
        return {};
    }
    std::fputs((command + "\n").c_str(), to_);
    // A stream on a pipe is buffered, so without the flush the command could stay here while Line
    // waits for its answer.
    std::fflush(to_);
    return Line();
}

// Returns once the relay has confirmed, so the cut is in place before the caller sends the chunk.
void PgRelay::CutAfter(const std::string& text) {
    EXPECT_EQ(Ask("cut " + text), "armed");
}

void PgRelay::HoldAfter(const std::string& text) {
    EXPECT_EQ(Ask("hold " + text), "armed");
}

bool PgRelay::WaitHeld() {
    // Call it after HoldAfter and before another command, whose Ask would otherwise take "held" as
    // its answer. If the relay ends, Line gives an empty string and this is false.
    return Line() == "held";
}

void PgRelay::Drop() {
    EXPECT_EQ(Ask("drop"), "dropped");
}

void PgRelay::Refuse(int count) {
    EXPECT_EQ(Ask("refuse " + std::to_string(count)), "refusing");
}

}  // namespace qv::test
