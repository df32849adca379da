/*
 * Runs a PostgreSQL cluster of the tests' own through shell commands and talks to it with libpq.
 * Make and MakeStandby both begin with MakeFolder, which finds the server programs, creates the
 * temporary folder and sets the user prefix; later commands go through Run and need those three
 * members. A server is marked as started after pg_ctl has reported success, and the destructor
 * uses that mark and the folder's path to undo what was done. Shared keeps one server for the
 * process in a static, with the reason of a failure beside it. PgSession holds one connection and
 * turns errors into test failures instead of exceptions.
 */
#include "PgTestServer.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace qv {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// Value. Bytes are the last branch, taken when no other test matches; byte 0x0a prints its high
// half first, as 0a.
void PrintTo(const Value& value, std::ostream* out) {
    if (value.IsNull()) {
        *out << "NULL";
    } else if (value.IsInteger()) {
        *out << value.Integer();
    } else if (value.IsReal()) {
        *out << value.Real();
    } else if (value.IsText()) {
        *out << '"' << value.Text() << '"';
    } else {
        static constexpr char kHex[] = "0123456789abcdef";
        *out << "x'";
        for (const std::uint8_t byte : value.Bytes()) {
            *out << kHex[byte >> 4] << kHex[byte & 15];
        }
        *out << "'";
    }
}

}  // namespace qv

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A non-empty environment variable wins and is returned without looking into the folder. Otherwise
// the newest listed version that has both programs is taken, and an empty string means none was
// found.
std::string FindBinaries() {
    if (const char* set = std::getenv("QUELVAR_PG_BIN"); set != nullptr && *set != '\0') {
        return set;
    }
    // With an error code, exists answers false where it would otherwise throw, as for a folder
    // that cannot be read.
    std::error_code ec;
    for (const char* version : {"17", "16", "15", "14", "13"}) {
        const fs::path bin = fs::path("/usr/lib/postgresql") / version / "bin";
        if (fs::exists(bin / "initdb", ec) && fs::exists(bin / "pg_ctl", ec)) {
            return bin.string();
        }
    }
    return {};
}

// Built at its first use and destroyed at the end of the process, which stops the shared server
// and removes its folder.
std::unique_ptr<PgTestServer>& Slot() {
    static std::unique_ptr<PgTestServer> server;
    return server;
}

std::string& Why() {
    static std::string why;
    return why;
}

}  // namespace

// The static's initializer runs once, even with several threads calling. A failure is kept too:
// later calls return nullptr at once and WhyNot still has the first reason.
PgTestServer* PgTestServer::Shared() {
    static const bool tried = [] {
        Slot() = Make(Why());
        return true;
    }();
    static_cast<void>(tried);
    return Slot().get();
}

const std::string& PgTestServer::WhyNot() {
    return Why();
}

// The command is joined unquoted, so its paths must hold no blanks or shell characters. The prefix
// covers the command alone: the shell opens commands.log itself, as the calling user.
bool PgTestServer::Run(const std::string& command, std::string& why) const {
    const std::string full = "cd " + folder_.string() + " && " + asUser_ + command + " >>" +
                             (folder_ / "commands.log").string() + " 2>&1";
    if (std::system(full.c_str()) != 0) {
        // The log is appended to by each command, so the text told includes the output of earlier
        // ones. A server log that does not exist yet adds nothing.
        std::ifstream log(folder_ / "commands.log");
        std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        std::ifstream serverLog(folder_ / "server.log");
        text += std::string((std::istreambuf_iterator<char>(serverLog)),
                            std::istreambuf_iterator<char>());
        why = "the test server failed (" + command + "):\n" + text;
        return false;
    }
    return true;
}

// A failed start drops the object here, and its destructor removes whatever folder was made.
std::unique_ptr<PgTestServer> PgTestServer::Make(std::string& why) {
    std::unique_ptr<PgTestServer> server(new PgTestServer());
    if (!server->StartFirst(why)) {
        server.reset();
    }
    return server;
}

// pg_basebackup copies the running primary through its socket, and -R writes the standby mark and
// the primary's address into the copy. Both servers use port 5432, as the socket folder tells them
// apart.
std::unique_ptr<PgTestServer> PgTestServer::MakeStandby(const PgTestServer& primary,
                                                        std::string& why) {
    std::unique_ptr<PgTestServer> server(new PgTestServer());
    if (!server->MakeFolder(why) ||
        !server->Run(server->binaries_ + "/pg_basebackup -c fast -R -X stream -U postgres -h " +
                         primary.folder_.string() + " -p 5432 -D " +
                         (server->folder_ / "data").string(),
                     why)) {
        return nullptr;
    }
    // The copied settings still name the primary's folder for the socket.
    std::ofstream(server->folder_ / "data" / "postgresql.conf", std::ios::app)
        << "unix_socket_directories = '" << server->folder_.string() << "'\n";
    // The last entry of a name in a settings file wins, so the appended folder replaces the copied
    // one. The unnamed stream was closed with its statement, so the line is written before the
    // server reads it.
    if (!server->Run(server->binaries_ + "/pg_ctl -w -s -D " + (server->folder_ / "data").string() +
                         " -l " + (server->folder_ / "server.log").string() + " start",
                     why)) {
        return nullptr;
    }
    server->started_ = true;
    return server;
}

// Looks for the programs first, so that nothing is created where they are missing. Once folder_ is
// set, the destructor removes the folder even if a later step here fails.
bool PgTestServer::MakeFolder(std::string& why) {
    binaries_ = FindBinaries();
    if (binaries_.empty()) {
        why =
            "the PostgreSQL server programs (initdb, pg_ctl) are not installed; "
            "scripts/install-deps test installs them";
        return false;
    }
    std::string pattern = "/tmp/qv-pg-XXXXXX";  // short: a socket path has at most 107 bytes
    if (::mkdtemp(pattern.data()) == nullptr) {
        why = "cannot make a temporary folder for the test server";
        return false;
    }
    // mkdtemp writes the real name over the X's in place, so the string is read after the call.
    folder_ = pattern;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            why = "cannot give the test server's folder to the user \"nobody\"";
            return false;
        }
        // Run puts the prefix directly before the command, hence the blank at its end.
        asUser_ = "setpriv --reuid=nobody --regid=" + std::to_string(nobody->pw_gid) +
                  " --clear-groups env HOME=" + folder_.string() + " ";
    }
    return true;
}

bool PgTestServer::StartFirst(std::string& why) {
    if (!MakeFolder(why)) {
        return false;
    }
    const std::string data = (folder_ / "data").string();
    if (!Run(binaries_ + "/initdb --no-sync -A trust -U postgres -E UTF8 --locale=C -D " + data,
             why)) {
        return false;
    }
    {
        // The block closes both files before pg_ctl starts the server that reads them.
        std::ofstream config(folder_ / "data" / "postgresql.conf", std::ios::app);
        config << "listen_addresses = ''\nunix_socket_directories = '" << folder_.string()
               << "'\nfsync = off\nsynchronous_commit = off\nfull_page_writes = off\n"
               << "max_connections = 40\nshared_buffers = 32MB\n";
        // The first matching line of pg_hba.conf decides, so the file is replaced, not appended
        // to, and the pw_user line stands before the one that trusts everybody.
        std::ofstream hba(folder_ / "data" / "pg_hba.conf", std::ios::trunc);
        hba << "local all pw_user scram-sha-256\nlocal all all trust\n"
            << "local replication all trust\n";
    }
    if (!Run(binaries_ + "/pg_ctl -w -s -D " + data + " -l " + (folder_ / "server.log").string() +
                 " start",
             why)) {
        return false;
    }
    // Set before the role is made: from here on a server is running that the destructor must stop.
    started_ = true;
    PgSession admin(Conninfo());
    admin.Execute("CREATE ROLE pw_user LOGIN PASSWORD 'pw-secret'");
    return true;
}

// started_ stays set, so the destructor asks for a stop again; it ignores the answer, and a server
// already down does no harm.
void PgTestServer::Stop() {
    std::string why;
    ASSERT_TRUE(
        Run(binaries_ + "/pg_ctl -w -s -m fast -D " + (folder_ / "data").string() + " stop", why))
        << why;
}

void PgTestServer::Start() {
    std::string why;
    ASSERT_TRUE(Run(binaries_ + "/pg_ctl -w -s -D " + (folder_ / "data").string() + " -l " +
                        (folder_ / "server.log").string() + " start",
                    why))
        << why;
}

void PgTestServer::Promote() {
    std::string why;
    ASSERT_TRUE(
        Run(binaries_ + "/pg_ctl -w -s -D " + (folder_ / "data").string() + " promote", why))
        << why;
}

void PgTestServer::Restart() {
    std::string why;
    const std::string data = (folder_ / "data").string();
    ASSERT_TRUE(Run(binaries_ + "/pg_ctl -w -s -m fast -D " + data + " -l " +
                        (folder_ / "server.log").string() + " restart",
                    why))
        << why;
}

// The first line of the file is the process id; without a readable file the result is 0.
int PgTestServer::PostmasterPid() const {
    std::ifstream file(folder_ / "data" / "postmaster.pid");
    int pid = 0;
    file >> pid;
    return pid;
}

// An immediate stop writes no checkpoint, so the start recovers from the write-ahead log and loses
// commits that had not been written there.
void PgTestServer::RestartImmediate() {
    std::string why;
    const std::string data = (folder_ / "data").string();
    ASSERT_TRUE(Run(binaries_ + "/pg_ctl -w -s -m immediate -D " + data + " -l " +
                        (folder_ / "server.log").string() + " restart",
                    why))
        << why;
}

PgTestServer::~PgTestServer() {
    if (started_) {
        std::string why;
        Run(binaries_ + "/pg_ctl -w -s -m immediate -D " + (folder_ / "data").string() + " stop",
            why);
    }
    // The error code keeps a failed removal from throwing out of the destructor, which would end
    // the process.
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

// libpq takes a host that begins with a slash as a socket folder. Of a word given twice it uses
// the last, so `extra` can replace the user or the options.
std::string PgTestServer::Conninfo(const std::string& database, const std::string& extra) const {
    return "host=" + folder_.string() + " port=5432 user=postgres dbname=" + database +
           (extra.empty() ? "" : " " + extra);
}

PgSession::PgSession(const std::string& conninfo) : connection_(PQconnectdb(conninfo.c_str())) {
    if (PQstatus(connection_) != CONNECTION_OK) {
        ADD_FAILURE() << "cannot connect to the test server: " << PQerrorMessage(connection_);
    }
}

PgSession::~PgSession() {
    PQfinish(connection_);
}

// Several statements in one string run as one transaction unless the string holds its own BEGIN or
// COMMIT, and PQexec stops at the first that fails.
void PgSession::Execute(const std::string& sql) {
    PGresult* result = PQexec(connection_, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        << sql << ": " << PQerrorMessage(connection_);
    PQclear(result);
}

// Numbers come back as text, so a count is compared with "2" and a true boolean with "t". A failed
// query fails the test and returns no rows.
std::vector<std::vector<Value>> PgSession::Query(const std::string& sql) {
    PGresult* result = PQexec(connection_, sql.c_str());
    std::vector<std::vector<Value>> rows;
    EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK)
        << sql << ": " << PQerrorMessage(connection_);
    for (int r = 0; r < PQntuples(result); ++r) {
        std::vector<Value> row;
        for (int c = 0; c < PQnfields(result); ++c) {
            // PQgetvalue gives an empty string for NULL, so NULL has to be asked for separately.
            row.push_back(PQgetisnull(result, r, c) != 0 ? Value()
                                                         : Value(PQgetvalue(result, r, c)));
        }
        rows.push_back(std::move(row));
    }
    PQclear(result);
    return rows;
}

}  // namespace qv::test
