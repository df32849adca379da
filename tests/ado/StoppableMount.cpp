/*
 * Runs the passthrough program as a child process and ties its mount to the life of the object.
 * The constructor forks, then polls the kernel's mount table until the point shows up, the child
 * exits or 30 s pass, and keeps the last look in ready_. Stop and Resume signal that same child,
 * whose mount stays listed while it is stopped.
 */
#include "StoppableMount.h"

#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace qv::test {
namespace {

namespace fs = std::filesystem;

bool Mounted(const fs::path& point) {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string field;
        // The mount point is the fifth field: from "36 25 0:31 / /tmp/m rw" five reads leave
        // /tmp/m in `field`.
        for (int i = 0; i < 5 && fields >> field; ++i) {
        }
        if (field == point.string()) {
            return true;
        }
    }
    return false;
}

}  // namespace

StoppableMount::StoppableMount(const fs::path& source, const fs::path& point, int readDelayUs)
    : point_(point) {
    fs::create_directories(point);
    const std::string delay = std::to_string(readDelayUs);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that hung and was ended
        ::setenv("QV_FUSE_READ_DELAY_US", delay.c_str(), 1);
        ::execl(QV_FUSE_PASSTHROUGH, QV_FUSE_PASSTHROUGH, source.c_str(), point.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Mounted(point) && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(pid_, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ready_ = Mounted(point);
}

StoppableMount::~StoppableMount() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);  // reaches a stopped process, and ends every call waiting on it
        ::waitpid(pid_, nullptr, 0);
    }
    // A killed server can leave its mount point listed, so the table is read again and the point
    // detached even if still in use.
    if (Mounted(point_)) {
        ::umount2(point_.c_str(), MNT_DETACH);
    }
}

void StoppableMount::Stop() const {
    ::kill(pid_, SIGSTOP);
}

void StoppableMount::Resume() const {
    ::kill(pid_, SIGCONT);
}

}  // namespace qv::test
