// Temporary database files for the provider tests, made and inspected through a connection of
// their own (as another program would).
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ado/DatabaseSettings.h"
#include "platform/data/Value.h"

namespace qv {
class ProviderTable;
}

namespace qv::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const noexcept { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A folder shown read-only at another place, as a read-only medium shows its files: a bind
// mount of `source` at `target` (made), remounted read-only; unmounted when it goes. Needs the
// superuser and a system that lets it mount; otherwise Ready() is false and Why() says why.
class ReadOnlyMount {
  public:
    ReadOnlyMount(const std::filesystem::path& source, const std::filesystem::path& target);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;
    bool Ready() const noexcept { return ready_; }
    const std::string& Why() const noexcept { return why_; }

  private:
    std::filesystem::path target_;
    bool mounted_ = false;
    bool ready_ = false;
    std::string why_;
};

// Every row the table fetches, in the order it fetches them.
std::vector<std::vector<Value>> FetchRows(ProviderTable& table);

// Creates a database file and runs `sql` on it.
void MakeDatabase(const std::filesystem::path& file, const std::string& sql);
// Creates a database file with a Shippers table of `rows` generated rows ("Carrier <i>",
// "(11) <i>"), in WAL mode or, when `wal` is false, rollback-journal mode.
void MakeGeneratedShippers(const std::filesystem::path& file, int rows, bool wal);
// Runs `sql` on an existing file through a connection of its own; fails the test on error.
void Execute(const std::filesystem::path& file, const std::string& sql);
// Every row `sql` returns, through a connection of its own.
std::vector<std::vector<Value>> Query(const std::filesystem::path& file, const std::string& sql);
// Writes bytes as the whole content of a file.
void WriteFile(const std::filesystem::path& file, const std::string& bytes);
// The whole content of a file.
std::string ReadFile(const std::filesystem::path& file);

// The sample's Shippers table with three rows.
inline constexpr const char* kShippersSql = R"sql(
CREATE TABLE "Shippers" (
    "ShipperID"   INTEGER PRIMARY KEY AUTOINCREMENT,
    "CompanyName" VARCHAR(40) NOT NULL,
    "Phone"       VARCHAR(24)
);
INSERT INTO "Shippers" ("CompanyName", "Phone") VALUES
    ('Cargas Lua Nova', '(11) 4000-1001'),
    ('Trilhos do Norte', '(92) 3300-2002'),
    ('Via Costeira', NULL);
)sql";

// A connection of another program, held open for a test (to hold a lock, say).
class OtherConnection {
  public:
    explicit OtherConnection(const std::filesystem::path& file);
    ~OtherConnection();
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    void Execute(const std::string& sql);

  private:
    ::sqlite3* db_ = nullptr;
};

// "Provider=...;Data Source=<file>".
std::string ConnectionFor(const std::filesystem::path& file);

// The settings a test's table opens with (TADOTable::UseDatabaseSettings): the defaults with
// another busy timeout.
DatabaseSettings WithBusyTimeout(int busyTimeoutMs);

}  // namespace qv::test
