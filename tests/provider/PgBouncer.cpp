/*
 * Writes a configuration for pgbouncer into a new folder under /tmp, starts the program and waits
 * until its socket appears. When a step of the constructor fails, it puts the reason in why_ and
 * leaves pid_ at -1, which is what Ok() reads. Otherwise pid_ is the child that the destructor
 * stops and waits for before it removes the folder.
 */
#include "PgBouncer.h"

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// With listen_addr empty no TCP port is opened. The number only names the socket file,
// .s.PGSQL.6432, a name that libpq builds again from the host and port in Conninfo.
constexpr int kPort = 6432;

std::string FindPgBouncer() {
    for (const char* path : {"/usr/sbin/pgbouncer", "/usr/bin/pgbouncer"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

}  // namespace

PgBouncer::PgBouncer(const PgTestServer& server, int poolSize) {
    const std::string program = FindPgBouncer();
    if (program.empty()) {
        why_ = "pgbouncer is not installed; scripts/install-deps test installs it";
        return;
    }
    std::string pattern = "/tmp/qv-pgb-XXXXXX";  // short: a socket path has at most 107 bytes
    if (::mkdtemp(pattern.data()) == nullptr) {
        why_ = "cannot make a temporary folder for pgbouncer";
        return;
    }
    // mkdtemp has replaced the X's in place, so pattern now holds the real name. Until here
    // folder_ is empty, which tells the destructor that there is nothing to remove.
    folder_ = pattern;
    // pgbouncer refuses to run as root: as root it runs as "nobody", as the test server does.
    std::vector<std::string> command;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        // mkdtemp gives access to the owner alone, so the folder has to change hands before a
        // pgbouncer running as "nobody" can make its socket and log there.
        if (nobody == nullptr || ::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            why_ = "cannot give pgbouncer's folder to the user \"nobody\"";
            return;
        }
        // setpriv changes the user and then becomes the program that follows it, so pid_ is still
        // pgbouncer's own process.
        command = {"setpriv", "--reuid=nobody", "--regid=" + std::to_string(nobody->pw_gid),
                   "--clear-groups"};
    }
    {
        // The block closes both streams, and so flushes the files, before pgbouncer starts and
        // reads them.
        std::ofstream users(folder_ / "users.txt");
        // Under auth_type trust no password is checked, but pgbouncer still wants the user listed,
        // so a test connecting as someone else needs the name added here.
        for (const char* user : {"postgres", "clerk", "other_clerk"}) {
            users << '"' << user << "\" \"\"\n";
        }
        std::ofstream config(folder_ / "pgbouncer.ini");
        config << "[databases]\n* = host=" << server.SocketFolder().string() << " port=5432\n"
               << "[pgbouncer]\nlisten_addr =\nlisten_port = " << kPort
               << "\nunix_socket_dir = " << folder_.string() << "\nauth_type = trust\n"
               << "auth_file = " << (folder_ / "users.txt").string()
               << "\npool_mode = transaction\ndefault_pool_size = " << poolSize
               << "\nmax_client_conn = 100\nlogfile = "
               << (folder_ / "pgbouncer.log").string()
               // After a failed connection to the server, the next try comes a second later
               // rather than pgbouncer's 15 s, so that the cases that stop the server do not
               // wait for it.
               << "\nserver_login_retry = 1\n";
    }
    command.push_back(program);
    command.push_back((folder_ / "pgbouncer.ini").string());
    // These pointers lead into the strings of command, which must not change until the spawn is
    // done.
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        why_ = "cannot start " + program;
        return;
    }
    // Listening once its socket is there (or given up when it ends).
    const fs::path socket = folder_ / (".s.PGSQL." + std::to_string(kPort));
    std::error_code ec;
    for (;;) {
        if (fs::exists(socket, ec)) {
            return;
        }
        int status = 0;
        // WNOHANG gives 0 while the child runs. Getting pid_ means it has ended and been reaped,
        // so pid_ is cleared lest the destructor signal a number that may by then belong to
        // another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::ifstream log(folder_ / "pgbouncer.log");
            why_ = "pgbouncer ended at start: " + std::string((std::istreambuf_iterator<char>(log)),
                                                              std::istreambuf_iterator<char>());
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PgBouncer::~PgBouncer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    if (!folder_.empty()) {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

std::string PgBouncer::Conninfo(const std::string& database, const std::string& extra) const {
    return "host=" + folder_.string() + " port=" + std::to_string(kPort) +
           " user=postgres dbname=" + database + (extra.empty() ? "" : " " + extra);
}

}  // namespace qv::test
