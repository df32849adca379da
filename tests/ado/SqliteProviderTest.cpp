// The SQLite provider through its seam: opening (and every way an open fails), the column
// mapping, fetching, and single-row writes with their conflicts and refusals.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

#include "FailingSyncVfs.h"
#include "TestDatabase.h"
#include "platform/ado/BusyTimeout.h"
#include "platform/ado/DatabaseSettings.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/ado/sqlite/SqliteErrors.h"
#include "platform/ado/sqlite/SqliteProvider.h"
#include "platform/core/Exceptions.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<Value>>;
using namespace std::string_literals;

// A lock is waited for this long in these cases.
constexpr int kBusyTimeoutMs = 100;

// Opens through the registry by provider name, as a program would, so a case reaches the SQLite
// code only through its seam. The braces fill the request in the order table name, read-only flag,
// busy timeout. The caller owns the table, and an open that fails passes its exception on.
std::unique_ptr<ProviderTable> OpenTable(const fs::path& file,
                                         const std::string& table = "Shippers",
                                         bool readOnly = false) {
    return ProviderRegistry::Instance()
        .Find("Microsoft.Jet.OLEDB.4.0")
        .OpenTable(ConnectionString::Parse(test::ConnectionFor(file)),
                   {table, readOnly, kBusyTimeoutMs});
}

// Turns a failed open into text, so a case can compare one string. A successful open gives
// "(opened)", which matches no expected message and shows up readably in a failed check. Only
// EProviderError is caught: an exception of another kind leaves the helper and fails the test.
std::string OpenError(const fs::path& file, const std::string& table = "Shippers") {
    try {
        static_cast<void>(OpenTable(file, table));
    } catch (const EProviderError& error) {
        return error.Message();
    }
    return "(opened)";
}

// The message an open of this data source raises, or "(opened)". `driveC`: the folder of drive
// C:, when one is mapped.
std::string OpenErrorFor(const std::string& dataSource, const std::string& table = "Shippers",
                         const fs::path& driveC = {}) {
    TableRequest request{table, false, kBusyTimeoutMs};
    // An empty path means that no drive is mapped and the request keeps its default drives. With a
    // folder given, "C:\Dados\NWIND.MDB" leads to Dados/NWIND.MDB inside that folder.
    if (!driveC.empty()) {
        request.drives.mapped['C'] = driveC;
    }
    try {
        // The connection string is put together by hand here, so that the data source arrives
        // exactly as the case wrote it. It goes between double quotes without escaping, so a
        // caller must not pass one that holds a double quote itself.
        static_cast<void>(ProviderRegistry::Instance()
                              .Find("Microsoft.Jet.OLEDB.4.0")
                              .OpenTable(ConnectionString::Parse(
                                             "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"" +
                                             dataSource + "\""),
                                         request));
    } catch (const EProviderError& error) {
        return error.Message();
    }
    return "(opened)";
}

// A listening Unix socket at a path, closed when the test ends.
class UnixSocket {
  public:
    explicit UnixSocket(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure was zeroed first and one byte less than its size is copied, so the name
        // ends in a zero byte even when the path is too long.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // A path too long for sun_path would have been cut by the copy and bound under another
        // name, so its length is checked before bind is called. The result is kept rather than
        // thrown: the test must ask Bound() before it relies on the socket.
        bound_ = fd_ >= 0 && path.string().size() < sizeof address.sun_path &&
                 ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~UnixSocket() {
        // Closing the descriptor does not remove the name that bind made in the folder; the socket
        // file stays there until something deletes it.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would close the same descriptor a second time, by then perhaps one that belongs to
    // something else.
    UnixSocket(const UnixSocket&) = delete;
    UnixSocket& operator=(const UnixSocket&) = delete;
    bool Bound() const noexcept { return bound_; }

  private:
    int fd_;
    bool bound_ = false;
};

// Lets the library read names starting with "file:" as URIs for one scope, whatever it was
// built with, then gives it back its own setting.
class UriNamesOn {
  public:
    // sqlite3_config is accepted only while the library is not initialized, hence the shutdown
    // first. That in turn requires that no connection is open, so make this object after the
    // databases are prepared and before a table is opened. The next open initializes the library
    // again by itself.
    UriNamesOn() {
        sqlite3_shutdown();
        ok_ = sqlite3_config(SQLITE_CONFIG_URI, 1) == SQLITE_OK;
    }
    ~UriNamesOn() {
        // The same order as in the constructor, with the same condition: connections opened during
        // the scope must be closed by now. sqlite3_compileoption_used gives 1 or 0, which is
        // passed straight on as the setting.
        sqlite3_shutdown();
        sqlite3_config(SQLITE_CONFIG_URI, sqlite3_compileoption_used("USE_URI"));
    }
    UriNamesOn(const UriNamesOn&) = delete;
    UriNamesOn& operator=(const UriNamesOn&) = delete;
    bool Ok() const noexcept { return ok_; }

  private:
    bool ok_ = false;
};

// The current folder for one scope.
class ScopedCurrentFolder {
  public:
    // The old folder is read in the initializer list, before the body changes it; the other way
    // round, the destructor would return to the new folder.
    explicit ScopedCurrentFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedCurrentFolder() {
        // The overload with an error code is used because a destructor must not throw. If the old
        // folder is gone, the program stays where it is.
        std::error_code ec;
        fs::current_path(previous_, ec);
    }
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

  private:
    fs::path previous_;
};

// GoogleTest builds a new fixture for each test, so each one starts with its own folder and a
// fresh ship.db, which it may change, lock or delete without touching the others.
class SqliteProviderTest : public ::testing::Test {
  protected:
    void SetUp() override { test::MakeDatabase(file_, test::kShippersSql); }

    // Must be declared before file_, whose initializer uses it: members are built in the order of
    // their declaration.
    test::TempFolder temp_;
    fs::path file_ = temp_ / "ship.db";
};

TEST(ProviderRegistry, UnknownProviderIsNamed) {
    try {
        static_cast<void>(ProviderRegistry::Instance().Find("Acme.Engine.9"));
        FAIL();
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message(),
                  "The provider \"Acme.Engine.9\" is not installed; the known providers are "
                  "\"Microsoft.Jet.OLEDB.4.0\", \"PostgreSQL\".");
    }
    // The registry finds a provider whatever the case of its name.
    EXPECT_NO_THROW(
        static_cast<void>(ProviderRegistry::Instance().Find("microsoft.jet.oledb.4.0")));
}

TEST_F(SqliteProviderTest, ShippersColumnsAndRows) {
    const auto table = OpenTable(file_);
    ASSERT_EQ(table->Columns().size(), 3u);
    const FieldDef& id = table->Columns()[0];
    EXPECT_EQ(id.name, "ShipperID");
    EXPECT_EQ(id.type, FieldType::AutoInc);
    // The key is not required although it is a primary key: the database generates it, so a new
    // row may leave it out. For the same reason it is read-only.
    EXPECT_TRUE(id.readOnly && id.key && !id.required && !id.hidden);
    const FieldDef& name = table->Columns()[1];
    EXPECT_EQ(name.type, FieldType::String);
    EXPECT_EQ(name.size, 40);
    EXPECT_TRUE(name.required && !name.readOnly && !name.key);
    EXPECT_FALSE(table->Columns()[2].required);
    EXPECT_TRUE(table->CanModify());
    // The third row has no phone. It must arrive as an empty Value, which is distinct from an
    // empty text.
    EXPECT_EQ(test::FetchRows(*table), (Rows{{1, "Cargas Lua Nova", "(11) 4000-1001"},
                                             {2, "Trilhos do Norte", "(92) 3300-2002"},
                                             {3, "Via Costeira", Value()}}));
}

TEST_F(SqliteProviderTest, TableNameMatchesAnyCase) {
    const auto table = OpenTable(file_, "shippers");
    // The table reports the name as the database spells it, not as the request did.
    EXPECT_EQ(table->TableName(), "Shippers");
}

TEST_F(SqliteProviderTest, DeclaredTypesMapToFieldTypes) {
    struct Case {
        const char* declared;
        FieldType type;
        int size;
    };
    // Each declared type with the field type and size it must give. A length counts only for text
    // types: VARCHAR(40) gives size 40, while DECIMAL(10,2) is a Float of size 0. Text without a
    // length becomes a Memo, and so do a column with no type and a type name that is not known.
    const std::vector<Case> cases = {
        {"INT", FieldType::Integer, 0},
        {"BIGINT", FieldType::Integer, 0},
        {"VARCHAR(40)", FieldType::String, 40},
        {"NCHAR( 8 )", FieldType::String, 8},
        {"TEXT(12)", FieldType::String, 12},
        {"TEXT", FieldType::Memo, 0},
        {"CLOB", FieldType::Memo, 0},
        {"REAL", FieldType::Float, 0},
        {"DOUBLE PRECISION", FieldType::Float, 0},
        {"DECIMAL(10,2)", FieldType::Float, 0},
        {"NUMERIC", FieldType::Float, 0},
        {"BOOLEAN", FieldType::Boolean, 0},
        {"DATETIME", FieldType::DateTime, 0},
        {"DATE", FieldType::DateTime, 0},
        {"TIMESTAMP", FieldType::DateTime, 0},
        {"BLOB", FieldType::Blob, 0},
        {"", FieldType::Memo, 0},
        {"MONEYISH", FieldType::Memo, 0},
    };
    std::string sql = "CREATE TABLE t (";
    // Builds one table with a column per case, named by position: "c0 INT, c1 BIGINT, c2
    // VARCHAR(40)" and so on. Column i of the opened table therefore belongs to case i. An empty
    // type just leaves the name alone, which SQLite accepts.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        sql += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
    }
    test::MakeDatabase(temp_ / "types.db", sql + ");");
    const auto table = OpenTable(temp_ / "types.db", "t");
    ASSERT_EQ(table->Columns().size(), cases.size() + 1);  // + the hidden row id
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].declared);
        EXPECT_EQ(table->Columns()[i].type, cases[i].type);
        EXPECT_EQ(table->Columns()[i].size, cases[i].size);
        EXPECT_FALSE(table->Columns()[i].key);
    }
}

// Four tables, each for one way a row can be identified: an INTEGER PRIMARY KEY that is the row
// id, a key of two columns without a row id, no declared key at all, and a primary key that is not
// the row id.
TEST_F(SqliteProviderTest, RequiredReadOnlyAndKeyFlags) {
    test::MakeDatabase(temp_ / "flags.db", R"sql(
        CREATE TABLE a (id INTEGER PRIMARY KEY, must TEXT NOT NULL, filled TEXT NOT NULL DEFAULT 'x',
                        twice INTEGER GENERATED ALWAYS AS (id * 2) VIRTUAL);
        CREATE TABLE b (code TEXT NOT NULL, part INTEGER, name TEXT, PRIMARY KEY (code, part))
            WITHOUT ROWID;
        CREATE TABLE c (rowid TEXT, v INT);
        CREATE TABLE e (id INT PRIMARY KEY, n INTEGER);)sql");
    const auto a = OpenTable(temp_ / "flags.db", "a");
    // Four columns and no hidden fifth: an INTEGER PRIMARY KEY is itself the row id, so none has
    // to be added.
    ASSERT_EQ(a->Columns().size(), 4u);
    EXPECT_EQ(a->Columns()[0].type, FieldType::AutoInc);
    EXPECT_TRUE(a->Columns()[1].required);
    EXPECT_FALSE(a->Columns()[2].required);  // the database fills in its default
    // The value of a generated column is computed by the database and cannot be assigned, so it is
    // read-only and can never be required of the user.
    EXPECT_TRUE(a->Columns()[3].readOnly);
    EXPECT_FALSE(a->Columns()[3].required);

    const auto b = OpenTable(temp_ / "flags.db", "b");
    ASSERT_EQ(b->Columns().size(), 3u);  // no row id of its own
    EXPECT_TRUE(b->Columns()[0].key && b->Columns()[1].key && !b->Columns()[2].key);
    EXPECT_EQ(b->Columns()[1].type, FieldType::Integer);  // a key part, not a generated one
    EXPECT_TRUE(b->CanModify());

    const auto c = OpenTable(temp_ / "flags.db", "c");  // a column already named rowid
    ASSERT_EQ(c->Columns().size(), 3u);
    // A column of the table already uses the name rowid, so asking for it would give that column's
    // text. The hidden key takes the next free alias of the row id, and it is added after the two
    // declared columns.
    EXPECT_EQ(c->Columns()[2].name, "_rowid_");
    EXPECT_TRUE(c->Columns()[2].hidden && c->Columns()[2].key);

    const auto e = OpenTable(temp_ / "flags.db", "e");  // INT, not INTEGER: not the row id
    // Only the exact type INTEGER makes a primary key the row id in SQLite. This INT key is an
    // ordinary column: it is a key but not generated, so the user can write it.
    EXPECT_EQ(e->Columns()[0].type, FieldType::Integer);
    EXPECT_TRUE(e->Columns()[0].key && !e->Columns()[0].readOnly);
}

TEST_F(SqliteProviderTest, EachOpenFailureHasItsOwnMessage) {
    test::WriteFile(temp_ / "empty.db", "");
    // The length is given because the bytes include zeros. Without it the text would end at the
    // first one, and the next two files, which begin with a zero byte, would be empty.
    test::WriteFile(temp_ / "random.db",
                    std::string("\x13\x9f\x02zq\x00\x81garbage bytes of no format", 32));
    test::WriteFile(temp_ / "other.mdb",
                    std::string("\x00\x01\x00\x00Standard Jet DB\x00\x01\x00\x00\x00", 24) +
                        std::string(100, '\0'));
    test::WriteFile(temp_ / "ace.accdb",
                    std::string("\x00\x01\x00\x00Standard ACE DB\x00\x01\x00\x00\x00", 24));
    fs::create_directory(temp_ / "folder.db");
    // A file with the engine's header but nothing usable behind it.
    test::WriteFile(temp_ / "damaged.db", std::string("SQLite format 3\0", 16) +
                                              std::string(84, '\xff') + std::string(4000, '\x5a'));
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"missing.db",
         "the file does not exist. To make the sample database there, run quelvar-sample-db."},
        {"folder.db", "it is a folder, not a database file."},
        {"empty.db", "the file is not a database file (it is empty)."},
        {"random.db", "the file is not a database file."},
        {"other.mdb", "the file is a database file of another format (not SQLite)."},
        {"ace.accdb", "the file is a database file of another format (not SQLite)."},
    };
    for (const auto& c : cases) {
        const fs::path file = temp_ / c.file;
        // The path stands twice in the message: first the data source as it was written, then the
        // file it led to. Here they are the same; with a mapped drive they differ.
        EXPECT_EQ(OpenError(file), "Cannot open the database \"" + file.string() + "\" (file " +
                                       file.string() + "): " + c.reason);
    }
    // The first 16 bytes of this file are a correct SQLite header, so its start does not give it
    // away. Only a part of the message is compared, and the whole of it is printed if the check
    // fails.
    EXPECT_NE(OpenError(temp_ / "damaged.db").find("the file is not a database file"),
              std::string::npos)
        << OpenError(temp_ / "damaged.db");
    // This file opens without trouble and fails only when the table is looked up, yet the message
    // has the same form as the others.
    EXPECT_EQ(OpenError(file_, "Orders"), "Cannot open the database \"" + file_.string() +
                                              "\" (file " + file_.string() +
                                              "): the database has no table named \"Orders\".");
}

// Only a regular file is handed to the engine: a named pipe would block the open for good, a
// device would be read as if it were a file. A path that leads to no file says why.
TEST_F(SqliteProviderTest, PathsThatLeadToNoRegularFileSayWhy) {
    // An open that waits on the pipe ends the test program instead of stalling the suite.
    struct HangGuard {
        // SIGALRM ends the process by default, so the guard needs no handler. The destructor
        // cancels the alarm even when an ASSERT leaves the test early; otherwise it would go off
        // in a later test.
        HangGuard() { ::alarm(60); }
        ~HangGuard() { ::alarm(0); }
    } const hangGuard;
    // Nothing ever writes to this pipe, so a plain open for reading would wait for a writer
    // without end.
    ASSERT_EQ(::mkfifo((temp_ / "pipe.db").c_str(), 0600), 0);
    const UnixSocket socket(temp_ / "socket.db");
    // Fails here, with a clear cause, if the temporary folder's path is too long for a socket
    // address, rather than later with a wrong message about a missing file.
    ASSERT_TRUE(socket.Bound());
    // Each link points to the other, so following them never ends and the system reports a loop.
    // The targets are relative and are looked up in the folder that holds the links.
    fs::create_symlink("loop2.db", temp_ / "loop1.db");
    fs::create_symlink("loop1.db", temp_ / "loop2.db");
    fs::create_symlink("gone.db", temp_ / "dangling.db");
    fs::create_symlink("pipe.db", temp_ / "to-pipe.db");
    struct Case {
        fs::path file;
        std::string reason;
    };
    // Two of these paths are wrong before a file is even reached: inner.db lies under ship.db,
    // which is a file, and the name of 300 letters plus ".db" has 303 characters, above the usual
    // limit of 255 for a name. The link to the pipe must give the pipe's message, so links are
    // followed before the kind of file is judged.
    std::vector<Case> cases = {
        {temp_ / "pipe.db", "it is a named pipe (FIFO), not a database file."},
        {temp_ / "to-pipe.db", "it is a named pipe (FIFO), not a database file."},
        {temp_ / "socket.db", "it is a socket, not a database file."},
        {"/dev/null", "it is a character device, not a database file."},
        {temp_ / "loop1.db", "the path leads into a loop of symbolic links."},
        {file_ / "inner.db", "a part of the path is a file, not a folder."},
        {temp_ / (std::string(300, 'n') + ".db"),
         "the path, or a name in it, is longer than the system allows."},
        {temp_ / "dangling.db", "it is a symbolic link to a file that does not exist."},
    };
    // A block device is not present everywhere, for example in many containers, so the case is
    // added only if one is found; the first is enough. is_block_file follows links, hence the
    // second check that keeps to the device itself.
    for (const auto& entry : fs::directory_iterator("/dev")) {
        if (entry.is_block_file() && !entry.is_symlink()) {
            cases.push_back({entry.path(), "it is a block device, not a database file."});
            break;
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        EXPECT_EQ(OpenErrorFor(c.file.string()), "Cannot open the database \"" + c.file.string() +
                                                     "\" (file " + c.file.string() +
                                                     "): " + c.reason);
    }
}

// A NUL byte cannot be part of a file name: the engine would see only the part before it and
// open another file.
TEST_F(SqliteProviderTest, NulByteInDataSourceIsRefused) {
    // The fields are std::string and the literals carry the s suffix, so the text after the NUL is
    // kept. As plain C strings they would end before it, and the case would test an ordinary name.
    const struct {
        std::string dataSource;
        std::string shown;
    } cases[] = {
        {file_.string() + "\0.bak"s, file_.string() + "\\0.bak"},
        {"C:\\ship.db\0x"s, "C:\\ship.db\\0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // Both names, cut at the NUL, would lead to the fixture's real ship.db, the second through
        // drive C:. An open that passed the name on unchecked would therefore succeed and give
        // "(opened)". In the message the NUL is shown as the two characters \0.
        EXPECT_EQ(OpenErrorFor(c.dataSource, "Shippers", temp_.Path()),
                  "The data source \"" + c.shown +
                      "\" holds a NUL character (code 0), which no file name can hold.");
    }
}

// A data source is a file name, never an engine URI, even where the library reads names that
// start with "file:" as URIs by default (as the system's library often does).
TEST_F(SqliteProviderTest, DataSourceStartingWithFileIsAFileName) {
    // Both files are made by their full path, which starts with the folder and not with "file:",
    // so the name is taken literally here. They are made before the library is shut down and set
    // up again below.
    test::MakeDatabase(temp_ / "file:own.db", R"sql(
        CREATE TABLE "Shippers" ("ShipperID" INTEGER PRIMARY KEY, "CompanyName" TEXT);
        INSERT INTO "Shippers" VALUES (1, 'Own');)sql");
    test::MakeDatabase(temp_ / "file:memory.db?mode=memory", R"sql(
        CREATE TABLE "Shippers" ("ShipperID" INTEGER PRIMARY KEY, "CompanyName" TEXT);
        INSERT INTO "Shippers" VALUES (2, 'Not in memory');)sql");
    const UriNamesOn uriNames;
    ASSERT_TRUE(uriNames.Ok());
    // The data source has to begin with "file:", which only a relative name can do, so the test
    // moves into the folder that holds the files.
    const ScopedCurrentFolder here(temp_.Path());
    for (const auto& [name, rows] :
         {std::pair<std::string, Rows>{"file:own.db", {{1, "Own"}}},
          std::pair<std::string, Rows>{"file:memory.db?mode=memory", {{2, "Not in memory"}}}}) {
        // The rows prove which database was opened. Read as a URI, "?mode=memory" would give a new
        // database in memory, with no Shippers table; read as a file name, it gives the row with
        // key 2.
        SCOPED_TRACE(name);
        std::unique_ptr<ProviderTable> table;
        ASSERT_NO_THROW(table = OpenTable(name)) << OpenErrorFor(name);
        EXPECT_EQ(test::FetchRows(*table), rows);
        EXPECT_TRUE(table->CanModify());
    }
}

TEST_F(SqliteProviderTest, DriveDataSourceNamedAsWrittenAndAsMapped) {
    // The message names the data source as the user wrote it, with its backslashes, and then the
    // file it became: Dados/NWIND.MDB in the folder mapped as C:.
    EXPECT_EQ(OpenErrorFor("C:\\Dados\\NWIND.MDB", "Shippers", temp_.Path()),
              "Cannot open the database \"C:\\Dados\\NWIND.MDB\" (file " +
                  (temp_ / "Dados" / "NWIND.MDB").string() +
                  "): the file does not exist. To make the sample database there, run "
                  "quelvar-sample-db.");
    EXPECT_FALSE(fs::exists(temp_ / "Dados"));  // nothing created
}

TEST_F(SqliteProviderTest, LockedFileFailsAfterTheBusyTimeout) {
    test::OtherConnection other(file_);
    // BEGIN EXCLUSIVE keeps even readers out of a file in rollback-journal mode, so the open
    // cannot read the table's columns. The lock lasts as long as this connection, which lives to
    // the end of the test.
    other.Execute("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;");
    const std::string message = OpenError(file_);
    // The 100 ms are the kBusyTimeoutMs that the helper put into the request: the message reports
    // the wait that was actually asked for.
    EXPECT_NE(message.find("the file is locked by another program (waited 100 ms)"),
              std::string::npos)
        << message;
}

TEST_F(SqliteProviderTest, BusyTimeoutSettingIsCheckedBeforeOpening) {
    // Both ends of the range are covered: 0 and 600000 are accepted, while -1 and 600001 are
    // refused. An empty setting counts as not set and gives the default. Text after the digits is
    // refused, and so is a number too large for an integer, instead of being cut or wrapped.
    const struct {
        const char* setting;
        int timeoutMs;  // -1: refused
    } cases[] = {
        {"", kDefaultBusyTimeoutMs},
        {"0", 0},
        {"600000", 600'000},
        {"600001", -1},
        {"-1", -1},
        {"abc", -1},
        {"250ms", -1},
        {"99999999999999999999999", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        ProgramSettings found;
        found.busyTimeout =
            FoundSetting{c.setting, "the environment variable QUELVAR_BUSY_TIMEOUT_MS"};
        try {
            // The text is checked here, before a file is touched; the open that follows shows that
            // an accepted value is also usable.
            const int timeoutMs = DatabaseSettings::From(found).busyTimeoutMs;
            // Catches a value that should have been refused: its expected timeout is -1, which an
            // accepted setting never equals. The catch block below holds the opposite check, for a
            // valid value that was refused.
            EXPECT_EQ(timeoutMs, c.timeoutMs);
            EXPECT_NO_THROW(static_cast<void>(
                ProviderRegistry::Instance()
                    .Find("Microsoft.Jet.OLEDB.4.0")
                    .OpenTable(ConnectionString::Parse(test::ConnectionFor(file_)),
                               {"Shippers", false, timeoutMs})));
        } catch (const EProviderError& error) {
            EXPECT_LT(c.timeoutMs, 0) << error.Message();
            EXPECT_EQ(error.Message(), std::string("QUELVAR_BUSY_TIMEOUT_MS is \"") + c.setting +
                                           "\": a whole number of milliseconds from 0 to 600000 "
                                           "is expected.");
        }
    }
}

TEST_F(SqliteProviderTest, PermissionFailuresAndReadOnlyFiles) {
    // The superuser passes over the permission bits, so the files below would open normally and
    // the checks would fail for no fault of the provider.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    ::chmod(file_.c_str(), 0200);
    // Mode 0200 leaves the owner only the right to write, so the file cannot be read and the open
    // fails. Mode 0444, next, allows reading alone: the table opens, but cannot be modified.
    EXPECT_NE(OpenError(file_).find("permission denied"), std::string::npos) << OpenError(file_);
    ::chmod(file_.c_str(), 0444);
    const auto readOnly = OpenTable(file_);
    EXPECT_FALSE(readOnly->CanModify());
    EXPECT_EQ(test::FetchRows(*readOnly).size(), 3u);
    ::chmod(file_.c_str(), 0644);
    ::chmod(temp_.Path().c_str(), 0500);  // the folder cannot take a journal
    // The file itself can be written again, but a change needs a rollback journal beside it. A
    // folder that takes no new files therefore makes the table read-only too. The folder's mode is
    // restored afterwards so that its contents can be removed.
    EXPECT_FALSE(OpenTable(file_)->CanModify());
    ::chmod(temp_.Path().c_str(), 0700);
}

// Each cause of a table opening read-only has its own words, which a refused write repeats.
// File permissions bind only an unprivileged user and mounting needs the superuser, so the
// suite runs this once as each (see tests/run-unprivileged); rows that cannot run are named.
TEST_F(SqliteProviderTest, ReadOnlyTablesSayWhyIncludingPermissionCauses) {
    enum class Needs { Anyone, Unprivileged, Superuser };
    struct Case {
        const char* name;
        Needs needs;
        std::string sql;
        bool readOnlyRequest;
        std::string reason;  // "<folder>" stands for the case's folder
    };
    // The view takes the name Shippers, so every case opens the same table name and differs only
    // in what stands behind it.
    const std::string kView = R"sql(
        CREATE TABLE "Base" ("ShipperID" INTEGER PRIMARY KEY, "CompanyName" TEXT);
        INSERT INTO "Base" VALUES (1, 'Um');
        CREATE VIEW "Shippers" AS SELECT * FROM "Base";)sql";
    // The three columns use up all the names SQLite has for the row id: rowid, _rowid_ and oid.
    // None is left to ask for the real row id with, so the table has nothing to find a row by.
    const std::string kNoKey = R"sql(
        CREATE TABLE "Shippers" ("rowid" TEXT, "_rowid_" TEXT, "oid" TEXT);
        INSERT INTO "Shippers" VALUES ('a', 'b', 'c');)sql";
    const Case cases[] = {
        {"view", Needs::Anyone, kView, false, "\"Shippers\" is a view, not a table"},
        {"no-key", Needs::Anyone, kNoKey, false, "the table has no key"},
        {"asked", Needs::Anyone, test::kShippersSql, true, "it was opened for reading only"},
        {"file", Needs::Unprivileged, test::kShippersSql, false,
         "the database file cannot be written (permission denied)"},
        {"file-wal", Needs::Unprivileged,
         std::string("PRAGMA journal_mode = WAL;") + test::kShippersSql, false,
         "the database file cannot be written (permission denied)"},
        {"folder", Needs::Unprivileged, test::kShippersSql, false,
         "the folder \"<folder>\" cannot be written (permission denied)"},
        {"medium", Needs::Superuser, test::kShippersSql, false,
         "the database file is on a read-only medium"},
    };
    const bool superuser = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skips only this row of the table, not the test, and prints its name, so a run shows
        // which causes it did not cover.
        if ((c.needs == Needs::Unprivileged && superuser) ||
            (c.needs == Needs::Superuser && !superuser)) {
            std::cout << "[ SKIPPED  ] case " << c.name << ": needs "
                      << (superuser ? "an unprivileged user" : "the superuser") << "\n";
            continue;
        }
        // Each case has a folder of its own, so a permission taken away in one cannot affect the
        // next.
        const fs::path source = temp_ / c.name;
        fs::create_directory(source);
        test::MakeDatabase(source / "ship.db", c.sql);
        fs::path folder = source;
        std::unique_ptr<test::ReadOnlyMount> mount;
        if (c.needs == Needs::Superuser) {
            // The source folder is mounted a second time, read-only, under another name. The
            // database was made before that, through the source, and is opened through the mount.
            folder = temp_ / (std::string(c.name) + "-mounted");
            mount = std::make_unique<test::ReadOnlyMount>(source, folder);
            if (!mount->Ready()) {
                std::cout << "[ SKIPPED  ] case " << c.name << ": " << mount->Why() << "\n";
                continue;
            }
        }
        const fs::path file = folder / "ship.db";
        // The prefix matches both "file" and "file-wal". Permissions are taken away only after the
        // database was made, since making it needs them.
        if (std::string(c.name).starts_with("file")) {
            ::chmod(file.c_str(), 0444);
        } else if (std::string(c.name) == "folder") {
            ::chmod(folder.c_str(), 0500);
        }
        // Taken before the open, so the comparison at the end covers the open, the reading and the
        // refused delete together.
        const std::string before = test::ReadFile(file);
        std::string reason = c.reason;
        // The folder's path is known only at run time, so the case holds a mark of 8 characters
        // that is replaced here.
        if (const std::size_t at = reason.find("<folder>"); at != std::string::npos) {
            reason.replace(at, 8, folder.string());
        }
        std::unique_ptr<ProviderTable> table;
        ASSERT_NO_THROW(table = OpenTable(file, "Shippers", c.readOnlyRequest)) << OpenError(file);
        EXPECT_FALSE(table->CanModify());
        EXPECT_EQ(table->ReadOnlyReason(), reason);
        const Rows rows = test::FetchRows(*table);
        ASSERT_FALSE(rows.empty());
        try {
            // A row that was really read is used, so the refusal can only come from the table
            // being read-only and not from a row that does not match.
            table->Delete(rows[0]);
            ADD_FAILURE() << "deleted";
        } catch (const EDatabaseError& error) {
            EXPECT_EQ(error.Message(), "Table \"Shippers\" cannot be changed: " + reason + ".");
        }
        EXPECT_EQ(test::ReadFile(file), before);
        ::chmod(folder.c_str(), 0700);
    }
    // A table that can be changed has no reason.
    EXPECT_EQ(OpenTable(file_)->ReadOnlyReason(), "");
}

// A file in WAL mode on a read-only medium opens read-only although the engine cannot make its
// shared-memory file there; a log that still holds changes is read, not passed over.
TEST_F(SqliteProviderTest, WalFileOnReadOnlyMediumOpensReadOnly) {
    const std::string walSql = std::string("PRAGMA journal_mode = WAL;") + test::kShippersSql;
    // Folder names with what a URI would read as its own: space, '%', '#', '?', non-ASCII.
    const fs::path clean = temp_ / "mídia 50% #1?a=b";
    const fs::path live = temp_ / "live";
    const fs::path copied = temp_ / "copied";
    for (const fs::path& folder : {clean, live, copied}) {
        fs::create_directory(folder);
    }
    test::MakeDatabase(clean / "ship.db", walSql);
    // When the last connection to a WAL file closes, SQLite moves the log into the file and
    // removes both companion files. This check makes sure that the medium holds the database file
    // alone.
    ASSERT_FALSE(fs::exists(clean / "ship.db-shm"));
    test::MakeDatabase(live / "ship.db", walSql);
    // Another program's change still in the log, with its shared-memory file beside it...
    test::OtherConnection writer(live / "ship.db");
    // Automatic checkpoints are off, so the new row stays in the log. The writer must also stay
    // open until the end: closing the last connection would move the row into the file and leave
    // nothing to test.
    writer.Execute(
        "PRAGMA wal_autocheckpoint = 0; INSERT INTO Shippers (CompanyName) VALUES ('Quarta');");
    ASSERT_GT(fs::file_size(live / "ship.db-wal"), 0u);
    // ... and a copy of the file and its log without it.
    fs::copy_file(live / "ship.db", copied / "ship.db");
    // The log is copied but not the shared-memory file, so a reader would have to make one, which
    // the read-only mount prevents.
    fs::copy_file(live / "ship.db-wal", copied / "ship.db-wal");

    // Holds the mounts until the test ends. It is declared after the writer, so the mounts are
    // undone first, while the writer's files still exist.
    std::vector<std::unique_ptr<test::ReadOnlyMount>> mounts;
    for (const fs::path& folder : {clean, live, copied}) {
        mounts.push_back(std::make_unique<test::ReadOnlyMount>(
            folder, temp_ / ("ro-" + folder.filename().string())));
        if (!mounts.back()->Ready()) {
            GTEST_SKIP() << "no read-only medium to test on: " << mounts.back()->Why();
        }
    }
    const fs::path onMedium = temp_ / ("ro-" + clean.filename().string()) / "ship.db";
    const std::string before = test::ReadFile(onMedium);
    std::unique_ptr<ProviderTable> table;
    ASSERT_NO_THROW(table = OpenTable(onMedium)) << OpenError(onMedium);
    EXPECT_EQ(test::FetchRows(*table).size(), 3u);
    EXPECT_EQ(table->ReadOnlyReason(), "the database file is on a read-only medium");
    EXPECT_EQ(test::ReadFile(onMedium), before);

    const fs::path liveOnMedium = temp_ / "ro-live" / "ship.db";
    ASSERT_NO_THROW(table = OpenTable(liveOnMedium)) << OpenError(liveOnMedium);
    // Three rows from the file and one from the log. With 3, the open would have ignored changes
    // that were already committed.
    EXPECT_EQ(test::FetchRows(*table).size(), 4u);  // the change in the log is seen
    EXPECT_EQ(table->ReadOnlyReason(), "the database file is on a read-only medium");

    const fs::path copiedOnMedium = temp_ / "ro-copied" / "ship.db";
    // Opening this file without its log would show three rows as if they were all, so the open
    // must fail and name the log instead of reading old data.
    EXPECT_EQ(OpenError(copiedOnMedium),
              "Cannot open the database \"" + copiedOnMedium.string() + "\" (file " +
                  copiedOnMedium.string() +
                  "): it is on a read-only medium, and the changes still waiting in "
                  "\"ship.db-wal\" beside it cannot be read there.");
}

// Where the medium can be written but the folder cannot, the engine cannot make the
// shared-memory file a WAL-mode file needs even for reading: the open says so.
TEST_F(SqliteProviderTest, PermissionWalFileInFolderThatCannotBeWritten) {
    // The superuser could create the shared-memory file in spite of the folder's mode, and the
    // open would succeed.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    const fs::path folder = temp_ / "locked";
    fs::create_directory(folder);
    test::MakeDatabase(folder / "ship.db",
                       std::string("PRAGMA journal_mode = WAL;") + test::kShippersSql);
    ::chmod(folder.c_str(), 0500);
    const fs::path file = folder / "ship.db";
    EXPECT_EQ(OpenError(file), "Cannot open the database \"" + file.string() + "\" (file " +
                                   file.string() + "): it is in WAL mode, and its folder \"" +
                                   folder.string() +
                                   "\" cannot be written (permission denied), so the file "
                                   "\"ship.db-shm\" that reading it needs cannot be made.");
    ::chmod(folder.c_str(), 0700);
}

TEST_F(SqliteProviderTest, ReadOnlyRequestRefusesWrites) {
    const auto table = OpenTable(file_, "Shippers", true);
    EXPECT_FALSE(table->CanModify());
    // The second argument of Insert marks, column by column, which values were assigned. Here only
    // the company name is, as in a valid insert, so the read-only request is the only reason for
    // the refusal.
    EXPECT_THROW(static_cast<void>(table->Insert({Value(), "X", Value()}, {false, true, false})),
                 EDatabaseError);
    EXPECT_EQ(test::Query(file_, "SELECT count(*) FROM Shippers"), (Rows{{3}}));
}

// Insert gives back the row as the database stored it, not as it was passed in. That is how the
// caller learns the generated key and the defaults.
TEST_F(SqliteProviderTest, InsertReturnsGeneratedKeyAndDefaults) {
    test::MakeDatabase(temp_ / "def.db", R"sql(
        CREATE TABLE "Shippers" ("ShipperID" INTEGER PRIMARY KEY AUTOINCREMENT,
            "CompanyName" VARCHAR(40) NOT NULL, "Phone" VARCHAR(24) DEFAULT '(00) 0000-0000');
        INSERT INTO "Shippers" VALUES (7, 'Sete', NULL);)sql");
    const auto table = OpenTable(temp_ / "def.db");
    const std::vector<Value> stored =
        table->Insert({Value(), "Novo", Value()}, {false, true, false});
    // Neither the key nor the phone was assigned, so the database supplies both: the highest key
    // so far is 7, which gives 8, and the phone takes its declared default.
    EXPECT_EQ(stored, (std::vector<Value>{8, "Novo", "(00) 0000-0000"}));
    // An assigned NULL is written as NULL, not replaced by the default.
    EXPECT_EQ(table->Insert({Value(), "Outro", Value()}, {false, true, true}),
              (std::vector<Value>{9, "Outro", Value()}));
    EXPECT_EQ(test::Query(temp_ / "def.db", "SELECT * FROM Shippers WHERE ShipperID >= 8"),
              (Rows{{8, "Novo", "(00) 0000-0000"}, {9, "Outro", Value()}}));
}

// For a table with a declared key, the update compares the original values of the columns it
// changes, not of the whole row. Two users can thus change different columns of one row without a
// conflict.
TEST_F(SqliteProviderTest, UpdateWritesOnlyChangedColumnsAndChecksThem) {
    const auto table = OpenTable(file_);
    const Rows rows = test::FetchRows(*table);
    // Another program changes the phone of row 1: a change of the name alone still applies.
    test::Execute(file_, "UPDATE Shippers SET Phone = 'outro' WHERE ShipperID = 1");
    std::vector<Value> edited = rows[0];
    edited[1] = "Lua Cheia";
    // Only the name is marked as changed, so the phone in the edited row, which is out of date, is
    // neither compared nor written. The returned row carries the other program's "outro", which
    // shows that it was read back from the file.
    EXPECT_EQ(table->Update(rows[0], edited, {false, true, false}),
              (std::vector<Value>{1, "Lua Cheia", "outro"}));
    // Changing the phone too now conflicts: the stored phone is not the one that was read.
    edited[2] = "(11) 0000-0000";
    try {
        // The original phone in rows[0] is "(11) 4000-1001" while the file now holds "outro", so
        // no row matches and the update is refused.
        static_cast<void>(table->Update(rows[0], edited, {false, false, true}));
        FAIL();
    } catch (const EUpdateConflict& error) {
        EXPECT_EQ(error.Message(),
                  "The row was changed or deleted by another user since it was read; nothing was "
                  "written.");
    }
    EXPECT_EQ(test::Query(file_, "SELECT * FROM Shippers WHERE ShipperID = 1"),
              (Rows{{1, "Lua Cheia", "outro"}}));
}

TEST_F(SqliteProviderTest, TwoTablesOnOneFileConflict) {
    const auto first = OpenTable(file_);
    const auto second = OpenTable(file_);
    // Both tables read their rows before either writes, so the second one holds originals that the
    // first is about to make out of date.
    const Rows seenByFirst = test::FetchRows(*first);
    const Rows seenBySecond = test::FetchRows(*second);
    std::vector<Value> edited = seenByFirst[1];
    edited[1] = "Primeiro";
    static_cast<void>(first->Update(seenByFirst[1], edited, {false, true, false}));
    edited = seenBySecond[1];
    edited[1] = "Segundo";
    // The second table still expects the name "Trilhos do Norte", but the file already has
    // "Primeiro". Without this check the later write would silently replace the earlier one.
    EXPECT_THROW(static_cast<void>(second->Update(seenBySecond[1], edited, {false, true, false})),
                 EUpdateConflict);
    EXPECT_THROW(second->Delete(seenBySecond[1]), EUpdateConflict);  // changed since read
    // The first table reads its rows again to pass current values. Index 2 is the row with key 3.
    first->Delete(test::FetchRows(*first)[2]);
    EXPECT_THROW(second->Delete(seenBySecond[2]), EUpdateConflict);  // deleted since read
    EXPECT_EQ(test::Query(file_, "SELECT ShipperID, CompanyName FROM Shippers"),
              (Rows{{1, "Cargas Lua Nova"}, {2, "Primeiro"}}));
    // Read again by the key alone: the row as the first one left it, or none.
    EXPECT_EQ(second->ReadRow(seenBySecond[1]),
              (std::optional<std::vector<Value>>{{2, "Primeiro", "(92) 3300-2002"}}));
    // A deleted row is not an error when it is read again: the result is simply empty, which lets
    // a caller tell "changed" from "deleted".
    EXPECT_EQ(second->ReadRow(seenBySecond[2]), std::nullopt);
    // What was read again is what a second write is checked against.
    edited = *second->ReadRow(seenBySecond[1]);
    const std::vector<Value> reread = edited;
    edited[1] = "Segundo";
    EXPECT_EQ(second->Update(reread, edited, {false, true, false}), edited);
}

TEST_F(SqliteProviderTest, ReadRowFindsTheRowByItsKey) {
    test::MakeDatabase(temp_ / "keys.db", R"sql(
        CREATE TABLE "Notes" ("Text" TEXT, "Seen" INTEGER);
        INSERT INTO "Notes" VALUES ('um', 0), ('dois', 0);
        CREATE TABLE "Odd ""Table""" ("Part A" TEXT, "b""2" INTEGER, "v" TEXT,
            PRIMARY KEY ("Part A", "b""2")) WITHOUT ROWID;
        INSERT INTO "Odd ""Table""" VALUES ('x', 1, 'one'), ('x', 2, 'two');)sql");
    // Each case reads the rows, lets another connection apply the change, and reads one row again.
    // The field row is an index from 0, so index 1 is the second row.
    const struct {
        const char* table;
        std::size_t row;
        const char* change;
        std::optional<std::vector<Value>> expected;
    } cases[] = {
        // Without a declared key, by the hidden row id (the last value of a row).
        {"Notes", 1, "UPDATE Notes SET Text = 'outro', Seen = 1 WHERE rowid = 2",
         std::vector<Value>{"outro", 1, 2}},
        {"Notes", 0, "DELETE FROM Notes WHERE rowid = 1", std::nullopt},
        {"Odd \"Table\"", 1, "UPDATE \"Odd \"\"Table\"\"\" SET v = 'dois' WHERE \"b\"\"2\" = 2",
         std::vector<Value>{"x", 2, "dois"}},
        {"Odd \"Table\"", 0, "DELETE FROM \"Odd \"\"Table\"\"\" WHERE \"b\"\"2\" = 1",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Opened read-only on purpose: reading a row again must not depend on being allowed to
        // write. The name is given with its plain quote, and only the SQL text doubles it.
        const auto table = OpenTable(temp_ / "keys.db", c.table, /*readOnly=*/true);
        const Rows rows = test::FetchRows(*table);
        test::Execute(temp_ / "keys.db", c.change);
        EXPECT_EQ(table->ReadRow(rows.at(c.row)), c.expected);
    }
    const auto notes = OpenTable(temp_ / "keys.db", "Notes");
    // A row of this table has three values, the last of them the hidden row id. One value alone
    // holds no key, so it is refused instead of being used to search.
    EXPECT_THROW(static_cast<void>(notes->ReadRow({Value()})), EDatabaseError);
    {
        test::OtherConnection other(temp_ / "keys.db");
        other.Execute("BEGIN EXCLUSIVE");
        try {
            // Only the key, here row id 2 in the last place, is used to find the row; the other
            // values may be empty or out of date.
            static_cast<void>(notes->ReadRow({Value(), Value(), 2}));
            ADD_FAILURE() << "read";
        } catch (const EProviderError& error) {
            EXPECT_EQ(error.Message(),
                      "Cannot read the row of table \"Notes\" from the database \"" +
                          (temp_ / "keys.db").string() + "\" (file " +
                          (temp_ / "keys.db").string() +
                          "): the file is locked by another program (waited 100 "
                          "ms); try again when it is free.");
        }
    }
    // The lock went with the other connection at the end of the block. The same table object reads
    // on, so the failed attempt left nothing behind.
    EXPECT_EQ(notes->ReadRow({Value(), Value(), 2}),
              (std::optional<std::vector<Value>>{{"outro", 1, 2}}));
    test::Execute(temp_ / "keys.db", "CREATE VIEW \"Seen\" AS SELECT \"Text\" FROM \"Notes\"");
    const auto view = OpenTable(temp_ / "keys.db", "Seen");
    // A view has no row id and no declared key. The call must fail with a reason: an empty result
    // would wrongly mean that the row was deleted.
    try {
        static_cast<void>(view->ReadRow({Value("outro")}));
        ADD_FAILURE() << "read";
    } catch (const EDatabaseError& error) {
        EXPECT_EQ(error.Message(),
                  "The table \"Seen\" has no key to find a row by, so a row cannot be read again.");
    }
}

TEST_F(SqliteProviderTest, ConstraintRefusalsWriteNothing) {
    test::MakeDatabase(temp_ / "rules.db", R"sql(
        CREATE TABLE "Shippers" ("ShipperID" INTEGER PRIMARY KEY, "CompanyName" TEXT NOT NULL UNIQUE,
            "Phone" TEXT CONSTRAINT phone_long CHECK (length("Phone") > 3));
        INSERT INTO "Shippers" VALUES (1, 'Um', '1111'), (2, 'Dois', '2222');)sql");
    const auto table = OpenTable(temp_ / "rules.db");
    const Rows rows = test::FetchRows(*table);
    // Each edit starts from the first row and breaks exactly one rule: NOT NULL, UNIQUE, and the
    // named CHECK, whose length must be above 3 while the new phone has 1 character.
    const struct {
        const char* name;
        std::vector<Value> edited;
        std::vector<bool> changed;
        std::string message;
    } cases[] = {
        {"null",
         {1, Value(), "1111"},
         {false, true, false},
         "Field 'CompanyName' must have a value"},
        {"duplicate",
         {1, "Dois", "1111"},
         {false, true, false},
         "Field 'CompanyName' must be unique: another row already has this value; nothing was "
         "written."},
        {"check",
         {1, "Um", "1"},
         {false, false, true},
         "The row breaks the rule \"phone_long\" of table \"Shippers\"; nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            static_cast<void>(table->Update(rows[0], c.edited, c.changed));
            ADD_FAILURE() << "written";
        } catch (const EProviderError& error) {
            EXPECT_EQ(error.Message(), c.message);
            // SQLite keeps the general code in the lowest byte and the detail above it. A unique
            // violation is 2067, and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
            EXPECT_EQ(SqliteCode(error) & 0xff, SQLITE_CONSTRAINT);
            EXPECT_FALSE(error.Statement().empty());
        }
    }
    EXPECT_THROW(static_cast<void>(table->Insert({Value(), "Um", "3333"}, {false, true, true})),
                 EProviderError);
    EXPECT_EQ(test::Query(temp_ / "rules.db", "SELECT * FROM Shippers"),
              (Rows{{1, "Um", "1111"}, {2, "Dois", "2222"}}));
    // The table stays usable: no transaction was left open.
    std::vector<Value> edited = rows[0];
    // If a refused write had left its transaction open, this one could not begin a new
    // transaction.
    edited[1] = "Uno";
    EXPECT_EQ(table->Update(rows[0], edited, {false, true, false}),
              (std::vector<Value>{1, "Uno", "1111"}));
}

TEST_F(SqliteProviderTest, BusyFileRefusesWriteAfterTimeout) {
    const auto table = OpenTable(file_);
    const Rows rows = test::FetchRows(*table);
    {
        test::OtherConnection other(file_);
        // BEGIN IMMEDIATE takes the write lock but still lets others read, so it is the delete
        // that has to wait, and it gives up after the 100 ms of the request.
        other.Execute("BEGIN IMMEDIATE; UPDATE Shippers SET Phone = 'x' WHERE ShipperID = 3;");
        try {
            table->Delete(rows[0]);
            FAIL();
        } catch (const EProviderError& error) {
            EXPECT_EQ(error.Message(),
                      "The database file is locked by another program (waited 100 ms); nothing "
                      "was written. Try again when it is free.");
            EXPECT_EQ(SqliteCode(error) & 0xff, SQLITE_BUSY);
        }
    }  // the other program ends without committing
    EXPECT_EQ(test::Query(file_, "SELECT count(*) FROM Shippers"), (Rows{{3}}));
    // The same originals still match: the other program changed only row 3, and that change was
    // rolled back when its connection closed.
    table->Delete(rows[0]);
    EXPECT_EQ(test::Query(file_, "SELECT count(*) FROM Shippers"), (Rows{{2}}));
}

// The table and its columns have names that hold quotes and spaces or are SQL keywords. They work
// only if each statement the provider builds puts names in double quotes and doubles the quotes
// inside them.
TEST_F(SqliteProviderTest, QuotesAndKeywordsInNames) {
    test::MakeDatabase(temp_ / "odd.db", R"sql(
        CREATE TABLE "Order ""Items"" Select" ("from" INTEGER PRIMARY KEY, "a b" TEXT,
            "x""y" TEXT, "Where" INT);
        INSERT INTO "Order ""Items"" Select" VALUES (1, 'one', 'q"uote', 5);)sql");
    const auto table = OpenTable(temp_ / "odd.db", "Order \"Items\" Select");
    Rows rows = test::FetchRows(*table);
    ASSERT_EQ(rows, (Rows{{1, "one", "q\"uote", 5}}));
    EXPECT_EQ(table->Columns()[2].name, "x\"y");
    const std::vector<Value> inserted =
        table->Insert({Value(), "two'; DROP TABLE x; --", Value(), 6}, {false, true, false, true});
    // The text comes back letter for letter and the table is still there, so the value was stored
    // as data and never read as SQL. The column that was not assigned stays NULL, and the key
    // generated after 1 is 2.
    EXPECT_EQ(inserted, (std::vector<Value>{2, "two'; DROP TABLE x; --", Value(), 6}));
    EXPECT_EQ(table->Update(rows[0], {1, "one", "changed", 5}, {false, false, true, false}),
              (std::vector<Value>{1, "one", "changed", 5}));
    table->Delete(inserted);
    EXPECT_EQ(test::Query(temp_ / "odd.db", "SELECT * FROM \"Order \"\"Items\"\" Select\""),
              (Rows{{1, "one", "changed", 5}}));
}

TEST_F(SqliteProviderTest, TableWithoutKeyUsesRowId) {
    test::MakeDatabase(temp_ / "nokey.db", R"sql(
        CREATE TABLE t (name TEXT, n INTEGER);
        INSERT INTO t VALUES ('same', 1), ('same', 1);)sql");
    const auto table = OpenTable(temp_ / "nokey.db", "t");
    const Rows rows = test::FetchRows(*table);
    ASSERT_EQ(rows, (Rows{{"same", 1, 1}, {"same", 1, 2}}));  // the row id rides along
    // The two rows differ only in their row ids, 1 and 2. The update must change the second alone,
    // so the row id has to be part of the search.
    EXPECT_EQ(table->Update(rows[1], {"other", 1, 2}, {true, false, false}),
              (std::vector<Value>{"other", 1, 2}));
    // The last value is the hidden row id. It is not assigned, and the new row returns with 3, so
    // it can be updated or deleted without reading the table again.
    EXPECT_EQ(table->Insert({"new", 3, Value()}, {true, true, false}),
              (std::vector<Value>{"new", 3, 3}));
    table->Delete(rows[0]);
    EXPECT_EQ(test::Query(temp_ / "nokey.db", "SELECT rowid, * FROM t"),
              (Rows{{2, "other", 1}, {3, "new", 3}}));
}

// Each kind of value is read, used as an original to find its row, and written. A value that
// changed slightly on the way, such as a rounded real, would look like another user's change and
// cause a conflict that is not there.
TEST_F(SqliteProviderTest, EveryValueKindRoundTripsWithoutFalseConflicts) {
    test::MakeDatabase(temp_ / "kinds.db", R"sql(
        CREATE TABLE k (id INTEGER PRIMARY KEY, r REAL, b BLOB, t TEXT, n INT, d DATETIME);
        INSERT INTO k VALUES (1, 0.1, x'00ff10', '', NULL, '2024-02-29 23:59:59');)sql");
    const auto table = OpenTable(temp_ / "kinds.db", "k");
    const Rows rows = test::FetchRows(*table);
    const std::vector<Value> read = {1,  0.1,     Blob{0x00, 0xff, 0x10},
                                     "", Value(), "2024-02-29 23:59:59"};
    ASSERT_EQ(rows, (Rows{read}));  // the empty text stays a text, NULL stays NULL
    // The originals of a real, a blob and an empty text still match what is stored.
    const std::vector<Value> edited = {1, 2.5, Blob{0x01}, "x", 7, "2025-01-01"};
    // All columns but the key are marked as changed, so each original is compared, including the
    // NULL in n. In SQL "n = NULL" is never true, so NULL needs a comparison that treats two NULLs
    // as equal.
    EXPECT_EQ(table->Update(read, edited, {false, true, true, true, true, true}), edited);
    // The values just written serve as originals now, so they have to survive the same comparison.
    table->Delete(edited);
    EXPECT_TRUE(test::Query(temp_ / "kinds.db", "SELECT * FROM k").empty());
}

// Shared with the test of the error messages below, so the text is checked both as the result of a
// real move and for the engine's code alone.
constexpr const char* kMoved =
    "The database file was moved, replaced or deleted since it was opened; nothing was written. "
    "Open the database again to make changes.";

// On POSIX systems an open file stays usable after its name is moved or deleted. A write through
// the old handle would seem to succeed and be lost with the old file, so each write must first
// find that the path still leads to the file that was opened.
TEST_F(SqliteProviderTest, FileMovedReplacedOrDeletedSinceOpenRefusesEveryWrite) {
    enum class Change { ReplacedByMove, Deleted, MovedAwayAndBack };
    const struct {
        const char* name;
        const char* journalMode;
        Change change;
    } cases[] = {
        {"WAL, replaced by mv", "WAL", Change::ReplacedByMove},
        {"rollback journal, replaced by mv", "DELETE", Change::ReplacedByMove},
        {"WAL, deleted", "WAL", Change::Deleted},
        {"rollback journal, deleted", "DELETE", Change::Deleted},
        {"WAL, moved away and back", "WAL", Change::MovedAwayAndBack},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = temp_ / ("moved" + std::to_string(++n) + ".db");
        const fs::path other = temp_ / ("other" + std::to_string(n) + ".db");
        const fs::path away = temp_ / ("away" + std::to_string(n) + ".db");
        test::MakeDatabase(
            file, std::string("PRAGMA journal_mode = ") + c.journalMode + ";" + test::kShippersSql);
        // The replacement has the same tables and keys but other names, "Outra 1" for row 1, so a
        // write or a read that reached the wrong file would show.
        test::MakeDatabase(other, std::string("PRAGMA journal_mode = ") + c.journalMode + ";" +
                                      test::kShippersSql +
                                      "UPDATE Shippers SET CompanyName = 'Outra ' || ShipperID;");
        const std::string otherBytes = test::ReadFile(other);
        auto table = OpenTable(file);
        const Rows rows = test::FetchRows(*table);
        switch (c.change) {
            case Change::ReplacedByMove:
                fs::rename(other, file);
                break;
            case Change::Deleted:
                fs::remove(file);
                break;
            case Change::MovedAwayAndBack:
                fs::rename(file, away);
                break;
        }
        std::vector<Value> edited = rows[0];
        edited[1] = "Escrita perdida";
        // Takes one write as a function and expects the same message each time, so that Update,
        // Insert and Delete are held to one rule.
        auto expectRefused = [&](auto write) {
            try {
                write();
                ADD_FAILURE() << "written";
            } catch (const EProviderError& error) {
                EXPECT_EQ(error.Message(), kMoved);
            }
        };
        expectRefused([&] {
            static_cast<void>(table->Update(rows[0], edited, {false, true, false}));
        });
        if (c.change == Change::MovedAwayAndBack) {
            // From here on the path leads to the right file again, yet the next two writes must
            // still be refused. The table therefore has to remember what it saw; checking the path
            // afresh each time would let them through.
            fs::rename(away, file);  // the very file that was opened is back at its place
        }
        // Once seen, the handle is never written through again.
        expectRefused([&] {
            static_cast<void>(table->Insert({Value(), "Nova", Value()}, {false, true, false}));
        });
        expectRefused([&] { table->Delete(rows[1]); });
        // Closed before the files are compared, because closing a WAL connection may write the log
        // back. The checks below thus cover the close as well.
        table.reset();  // the program's connection closes
        switch (c.change) {
            case Change::ReplacedByMove:
                EXPECT_EQ(test::ReadFile(file), otherBytes);
                EXPECT_EQ(test::Query(file, "SELECT CompanyName FROM Shippers WHERE ShipperID = 1"),
                          (Rows{{"Outra 1"}}));
                break;
            case Change::Deleted:
                // Neither the refused writes nor the close may create the file again at its old
                // path.
                EXPECT_FALSE(fs::exists(file));
                break;
            case Change::MovedAwayAndBack:
                // The file that came back holds exactly the rows read at the start, so none of the
                // three attempts reached it.
                EXPECT_EQ(test::Query(file, "SELECT * FROM Shippers"), rows);
                break;
        }
    }
}

// Reading the rows again opens another connection to the path: a file moved over it or a
// deletion since the table opened is refused, never read as the table's rows.
TEST_F(SqliteProviderTest, RowsAreNotReadAgainFromAFileReplacedSinceOpen) {
    const struct {
        const char* name;
        const char* journalMode;
        bool deleted;
    } cases[] = {
        {"WAL, replaced by mv", "WAL", false},
        {"rollback journal, replaced by mv", "DELETE", false},
        {"rollback journal, deleted", "DELETE", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = temp_ / ("reread" + std::to_string(++n) + ".db");
        const fs::path other = temp_ / ("reread-other" + std::to_string(n) + ".db");
        const std::string mode = std::string("PRAGMA journal_mode = ") + c.journalMode + ";";
        test::MakeDatabase(file, mode + test::kShippersSql);
        // The replacement has the same table with no rows. Read without a check, it would look as
        // if all the rows had been deleted.
        test::MakeDatabase(other, mode + test::kShippersSql + "DELETE FROM Shippers;");
        auto table = OpenTable(file);
        ASSERT_EQ(test::FetchRows(*table).size(), 3u);
        if (c.deleted) {
            fs::remove(file);
        } else {
            fs::rename(other, file);
        }
        try {
            // The error must come from starting the read, before a single row is handed out.
            static_cast<void>(table->StartReading());
            ADD_FAILURE() << "read again";
        } catch (const EProviderError& error) {
            EXPECT_EQ(error.Message(), "Cannot open the database \"" + file.string() + "\" (file " +
                                           file.string() +
                                           "): the file was replaced by another one while it was "
                                           "being opened.");
        }
    }
}

TEST_F(SqliteProviderTest, WalFileReplacedAfterAWriteNeverGetsThatWrite) {
    // A post leaves nothing in the log beside the file: when another database is moved over
    // it later (a backup restored), the next program to open the path must not find the old
    // file's pages there and apply them to the new one.
    const fs::path file = temp_ / "wal.db";
    const fs::path other = temp_ / "restored.db";
    test::MakeDatabase(file, std::string("PRAGMA journal_mode = WAL;") + test::kShippersSql);
    test::MakeDatabase(other, std::string("PRAGMA journal_mode = WAL;") + test::kShippersSql +
                                  "UPDATE Shippers SET CompanyName = 'Restaurada ' || ShipperID;");
    const std::string restored = test::ReadFile(other);
    auto table = OpenTable(file);
    const Rows rows = test::FetchRows(*table);
    std::vector<Value> edited = rows[0];
    edited[1] = "Antes da troca";
    // Succeeds while the file is still in place. The point is what this write leaves behind in the
    // log once another file has the name.
    EXPECT_EQ(table->Update(rows[0], edited, {false, true, false}), edited);
    fs::rename(other, file);
    const Rows expected = {{1, "Restaurada 1"}, {2, "Restaurada 2"}, {3, "Restaurada 3"}};
    {
        test::OtherConnection next(file);  // a program that can write, and so checkpoint
        next.Execute("SELECT count(*) FROM Shippers");
    }
    EXPECT_EQ(test::Query(file, "SELECT ShipperID, CompanyName FROM Shippers"), expected);
    // The old connection closes only now, after the new file has been opened by others. The rows
    // are checked again because this close could also bring old pages into the new file.
    table.reset();
    EXPECT_EQ(test::Query(file, "SELECT ShipperID, CompanyName FROM Shippers"), expected);
    // The rows alone could hide a changed page, so the file is compared byte for byte with the
    // backup as it was before the move.
    EXPECT_EQ(test::ReadFile(file), restored);
}

TEST_F(SqliteProviderTest, TableWithoutKeyRenumberedByVacuumConflicts) {
    test::MakeDatabase(temp_ / "renumbered.db", R"sql(
        CREATE TABLE t (name TEXT, n INTEGER);
        INSERT INTO t VALUES ('a', 1), ('b', 1), ('c', 1);)sql");
    const auto table = OpenTable(temp_ / "renumbered.db", "t");
    const Rows rows = test::FetchRows(*table);
    ASSERT_EQ(rows, (Rows{{"a", 1, 1}, {"b", 1, 2}, {"c", 1, 3}}));
    // Another program deletes the first row and compacts the file: 'c' now has row id 2.
    test::Execute(temp_ / "renumbered.db", "DELETE FROM t WHERE name = 'a'; VACUUM;");
    ASSERT_EQ(test::Query(temp_ / "renumbered.db", "SELECT rowid, * FROM t"),
              (Rows{{1, "b", 1}, {2, "c", 1}}));
    // The original row is {"b", 1, 2}, but row id 2 now belongs to 'c', whose n is also 1.
    // Comparing only the row id and the changed column n would match and overwrite the wrong row.
    // With a hidden row id the unchanged columns, here the name, have to be compared too.
    EXPECT_THROW(static_cast<void>(table->Update(rows[1], {"b", 5, 2}, {false, true, false})),
                 EUpdateConflict);
    EXPECT_THROW(table->Delete(rows[1]), EUpdateConflict);
    EXPECT_EQ(test::Query(temp_ / "renumbered.db", "SELECT rowid, * FROM t"),
              (Rows{{1, "b", 1}, {2, "c", 1}}));
}

TEST_F(SqliteProviderTest, OriginalsAreComparedExactlyNotByCollationOrAffinity) {
    const fs::path file = temp_ / "exact.db";
    test::MakeDatabase(file, R"sql(
        CREATE TABLE t (id INTEGER PRIMARY KEY, nc TEXT COLLATE NOCASE, rt TEXT COLLATE RTRIM, v);
        INSERT INTO t VALUES (1, 'Lua', 'Sol', 1), (2, 'Lua', 'Sol', 1), (3, 'Lua', 'Sol', 1),
                             (4, 'Lua', 'Sol', 1), (5, 'Lua', 'Sol', '1'), (6, 'Lua', 'Sol', 1);
        CREATE TABLE u (k TEXT PRIMARY KEY COLLATE NOCASE, n INTEGER) WITHOUT ROWID;
        INSERT INTO u VALUES ('abc', 1);)sql");
    const auto t = OpenTable(file, "t");
    const auto u = OpenTable(file, "u");
    const Rows tRows = test::FetchRows(*t);
    const Rows uRows = test::FetchRows(*u);
    const struct {
        const char* name;
        const char* change;  // by another program, after the rows were read
        // Borrowed from the two tables opened above, which own the objects and outlive the cases.
        ProviderTable* table;
        std::vector<Value> original;
        std::size_t edit;  // the column the update changes
    } cases[] = {
        {"NOCASE column, case changed", "UPDATE t SET nc = 'LUA' WHERE id = 1", t.get(), tRows[0],
         1},
        {"RTRIM column, trailing space added", "UPDATE t SET rt = 'Sol ' WHERE id = 2", t.get(),
         tRows[1], 2},
        {"integer 1 became text '1'", "UPDATE t SET v = '1' WHERE id = 3", t.get(), tRows[2], 3},
        {"integer 1 became real 1.0", "UPDATE t SET v = 1.0 WHERE id = 4", t.get(), tRows[3], 3},
        {"text '1' became integer 1", "UPDATE t SET v = 1 WHERE id = 5", t.get(), tRows[4], 3},
        {"NOCASE key, case changed", "UPDATE u SET k = 'ABC'", u.get(), uRows[0], 1},
    };
    // All the changes are made before the first check, after all the rows were read, so each
    // original is out of date in exactly one value.
    for (const auto& c : cases) {
        test::Execute(file, c.change);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Value> edited = c.original;
        edited[c.edit] = "x";
        // Starts with false for each column; only the edited one is then set.
        std::vector<bool> changed(edited.size());
        changed[c.edit] = true;
        // In each case SQL's own "=" could call the old and new values equal: 'Lua' and 'LUA'
        // under NOCASE, 'Sol' and 'Sol ' under RTRIM, 1 and 1.0 as numbers. In the last case the
        // edited column n is unchanged and only the key differs in case, so the key must be
        // compared exactly as well.
        EXPECT_THROW(static_cast<void>(c.table->Update(c.original, edited, changed)),
                     EUpdateConflict);
        EXPECT_THROW(c.table->Delete(c.original), EUpdateConflict);
    }
    // typeof is selected because column v has no declared type and keeps each value as it was
    // stored; it makes the difference between 1, '1' and 1.0 visible in the result.
    EXPECT_EQ(test::Query(file, "SELECT id, nc, rt, v, typeof(v) FROM t"),
              (Rows{{1, "LUA", "Sol", 1, "integer"},
                    {2, "Lua", "Sol ", 1, "integer"},
                    {3, "Lua", "Sol", "1", "text"},
                    {4, "Lua", "Sol", 1.0, "real"},
                    {5, "Lua", "Sol", 1, "integer"},
                    {6, "Lua", "Sol", 1, "integer"}}));
    EXPECT_EQ(test::Query(file, "SELECT * FROM u"), (Rows{{"ABC", 1}}));
    // An untouched row still matches its originals exactly.
    EXPECT_EQ(t->Update(tRows[5], {6, "lua", "Sol", 1}, {false, true, false, false}),
              (std::vector<Value>{6, "lua", "Sol", 1}));
    // The name is given in its new case, "lua", which is what the update stored; the original
    // "Lua" would no longer match.
    t->Delete({6, "lua", "Sol", 1});
}

// SQLite returns a null pointer for the contents of a blob of length zero, just as for NULL, so
// only the type of the column tells the two apart. Reading, comparing and writing each have to
// keep the difference.
TEST_F(SqliteProviderTest, EmptyBlobIsNotNull) {
    const fs::path file = temp_ / "empty-blob.db";
    test::MakeDatabase(file, R"sql(
        CREATE TABLE b (id INTEGER PRIMARY KEY, data BLOB);
        INSERT INTO b VALUES (1, x''), (2, NULL);)sql");
    const auto table = OpenTable(file, "b");
    const Rows rows = test::FetchRows(*table);
    ASSERT_EQ(rows, (Rows{{1, Blob{}}, {2, Value()}}));
    // The empty blob matches as itself, and an empty blob is written as one.
    EXPECT_EQ(table->Update(rows[0], {1, Blob{0x01}}, {false, true}),
              (std::vector<Value>{1, Blob{0x01}}));
    EXPECT_EQ(table->Update(rows[1], {2, Blob{}}, {false, true}), (std::vector<Value>{2, Blob{}}));
    EXPECT_EQ(table->Insert({Value(), Blob{}}, {false, true}), (std::vector<Value>{3, Blob{}}));
    // typeof shows "blob" and not "null" for rows 2 and 3, although their length is 0. Row 1 went
    // the other way, from empty to one byte.
    EXPECT_EQ(test::Query(file, "SELECT id, typeof(data), length(data) FROM b"),
              (Rows{{1, "blob", 1}, {2, "blob", 0}, {3, "blob", 0}}));
    table->Delete({2, Blob{}});
    EXPECT_EQ(test::Query(file, "SELECT id FROM b"), (Rows{{1}, {3}}));
}

// SQLite does not enforce foreign keys by default; it has to be switched on for each connection.
// The three links cover the ways a delete can end: refused at once, carried on to the linked rows,
// and refused only at the commit.
TEST_F(SqliteProviderTest, ForeignKeysDeclaredInTheFileAreEnforced) {
    const fs::path file = temp_ / "links.db";
    test::MakeDatabase(file, R"sql(
        CREATE TABLE "Shippers" ("ShipperID" INTEGER PRIMARY KEY, "CompanyName" TEXT NOT NULL);
        CREATE TABLE "Orders" (id INTEGER PRIMARY KEY,
            "ShipVia" INTEGER REFERENCES "Shippers" ON DELETE RESTRICT);
        CREATE TABLE "Routes" (id INTEGER PRIMARY KEY,
            shipper INTEGER REFERENCES "Shippers" ON DELETE CASCADE);
        CREATE TABLE "Invoices" (id INTEGER PRIMARY KEY,
            shipper INTEGER REFERENCES "Shippers" DEFERRABLE INITIALLY DEFERRED);
        INSERT INTO "Shippers" VALUES (1, 'Restrito'), (2, 'Em cascata'), (3, 'Adiado');
        INSERT INTO "Orders" VALUES (10, 1);
        INSERT INTO "Routes" VALUES (20, 2), (21, 2);
        INSERT INTO "Invoices" VALUES (30, 3);)sql");
    const auto table = OpenTable(file);
    const Rows rows = test::FetchRows(*table);
    const std::string refused =
        "The change would break a link between tables (FOREIGN KEY constraint failed); nothing "
        "was written.";
    for (const std::size_t row : {0u, 2u}) {  // checked at the statement, and at COMMIT
        SCOPED_TRACE(row);
        try {
            // Row 3 is harder than row 1. Its delete runs without an error and the deferred link
            // fails only at COMMIT, after which SQLite keeps the transaction open. It must then be
            // rolled back explicitly.
            table->Delete(rows[row]);
            ADD_FAILURE() << "deleted";
        } catch (const EProviderError& error) {
            EXPECT_EQ(error.Message(), refused);
            EXPECT_EQ(SqliteCode(error) & 0xff, SQLITE_CONSTRAINT);
        }
    }
    // The two routes that point to shipper 2 are deleted with it, while the order that points to
    // shipper 1 stays.
    table->Delete(rows[1]);
    EXPECT_EQ(test::Query(file, "SELECT ShipperID FROM Shippers"), (Rows{{1}, {3}}));
    EXPECT_TRUE(test::Query(file, "SELECT * FROM Routes").empty());
    EXPECT_EQ(test::Query(file, "SELECT count(*) FROM Orders"), (Rows{{1}}));
    // The refused delete was rolled back whole: the table goes on writing.
    EXPECT_EQ(table->Update(rows[2], {3, "Adiado, mas firme"}, {false, true}),
              (std::vector<Value>{3, "Adiado, mas firme"}));
}

TEST_F(SqliteProviderTest, FailedSyncNamesAFullDiskOrQuota) {
    test::FailingSyncVfs vfs;  // installed before the table opens its connection
    const auto table = OpenTable(file_);
    const Rows rows = test::FetchRows(*table);
    // The engine reports each of these as an I/O error, as the check of the code below shows, so
    // only the system's own error number can tell a full disk from a used-up quota.
    const struct {
        int error;
        const char* message;
    } cases[] = {
        {ENOSPC, "The disk is full; nothing was written."},
        {EDQUOT, "The disk quota is exhausted; nothing was written."},
        {EIO, "The database file could not be written (disk I/O error); nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        vfs.FailSyncsWith(c.error);
        // The counter runs on over the cases, so its value is noted first; a rise shows that this
        // write really met a failing sync and was not refused for another reason.
        const int before = vfs.FailedSyncs();
        std::vector<Value> edited = rows[0];
        edited[1] = "Nunca escrito";
        try {
            static_cast<void>(table->Update(rows[0], edited, {false, true, false}));
            ADD_FAILURE() << "written";
        } catch (const EProviderError& error) {
            EXPECT_EQ(error.Message(), c.message);
            EXPECT_EQ(SqliteCode(error) & 0xff, SQLITE_IOERR);
        }
        EXPECT_GT(vfs.FailedSyncs(), before);
        // Syncs work again before the file is read, so the comparison shows what the failed write
        // left behind and nothing else.
        vfs.FailSyncsWith(0);
        EXPECT_EQ(test::Query(file_, "SELECT * FROM Shippers"), rows);
    }
    // With room again, the same change goes through.
    std::vector<Value> edited = rows[0];
    edited[1] = "Enfim escrito";
    EXPECT_EQ(table->Update(rows[0], edited, {false, true, false}), edited);
}

// Calls the translation of engine errors directly, without a database, for codes and texts that
// would be hard to produce on demand.
TEST(SqliteWriteErrors, MessagesPerEngineCode) {
    // The names in the engine's text, such as "Shippers.CompanyName", are matched against this
    // table and these columns to name fields in the message. "Other.Thing" matches neither, so
    // that case falls back to the engine's own words.
    const std::vector<FieldDef> columns = {{"ShipperID", FieldType::AutoInc},
                                           {"CompanyName", FieldType::String, 40},
                                           {"Phone", FieldType::String, 24}};
    // The two read-only cases carry the same engine text and differ only in the code, so the code
    // has to choose the message. With two columns in a unique violation the message names both and
    // says "together".
    const struct {
        int code;
        const char* text;
        const char* message;
    } cases[] = {
        {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: Shippers.CompanyName",
         "Field 'CompanyName' must have a value"},
        {SQLITE_CONSTRAINT_UNIQUE, "UNIQUE constraint failed: Shippers.CompanyName, Shippers.Phone",
         "Fields 'CompanyName' and 'Phone' must be unique together: another row already has these "
         "values; nothing was written."},
        {SQLITE_CONSTRAINT_NOTNULL, "NOT NULL constraint failed: Other.Thing",
         "The database refused the change: NOT NULL constraint failed: Other.Thing; nothing was "
         "written."},
        {SQLITE_CONSTRAINT_TRIGGER, "no carriers on Sunday",
         "The database refused the change: no carriers on Sunday; nothing was written."},
        {SQLITE_READONLY, "attempt to write a readonly database",
         "The database file cannot be written (it is read-only); nothing was written."},
        {SQLITE_READONLY_DBMOVED, "attempt to write a readonly database", kMoved},
        {SQLITE_FULL, "database or disk is full", "The disk is full; nothing was written."},
        {SQLITE_IOERR_WRITE, "disk I/O error",
         "The database file could not be written (disk I/O error); nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            RaiseSqliteWriteError(c.code, c.text, "UPDATE ...", "Shippers", columns, 5000);
        } catch (const EProviderError& error) {
            EXPECT_EQ(error.Message(), c.message);
            // The full code is kept, detail included: a unique violation gives "2067" and not the
            // general "19". The engine's text and the statement are kept beside it, so nothing is
            // lost by the friendlier message.
            EXPECT_EQ(error.EngineCode(), std::to_string(c.code));
            EXPECT_EQ(error.EngineText(), c.text);
            EXPECT_EQ(error.Statement(), "UPDATE ...");
        }
    }
}

}  // namespace
}  // namespace qv
