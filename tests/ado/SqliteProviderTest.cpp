// The SQLite provider through its seam: opening (and every way an open fails), the column
// mapping, fetching, and single-row writes with their conflicts and refusals.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "TestDatabase.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/ado/SqliteErrors.h"
#include "platform/ado/SqliteProvider.h"
#include "platform/core/Exceptions.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<Value>>;

std::unique_ptr<ProviderTable> OpenTable(const fs::path& file,
                                         const std::string& table = "Shippers",
                                         bool readOnly = false) {
    return ProviderRegistry::Instance()
        .Find("Microsoft.Jet.OLEDB.4.0")
        .OpenTable(ConnectionString::Parse(test::ConnectionFor(file)), {table, readOnly});
}

Rows Fetch(ProviderTable& table) {
    RowStore store(table.Columns().size());
    table.FetchAll(store);
    Rows rows;
    for (std::size_t i = 0; i < store.size(); ++i) {
        rows.push_back(store.Row(i));
    }
    return rows;
}

std::string OpenError(const fs::path& file, const std::string& table = "Shippers") {
    try {
        static_cast<void>(OpenTable(file, table));
    } catch (const EProviderError& error) {
        return error.Message();
    }
    return "(opened)";
}

class SqliteProviderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QUELVAR_BUSY_TIMEOUT_MS", "100", 1);
        test::MakeDatabase(file_, test::kShippersSql);
    }
    void TearDown() override { ::unsetenv("QUELVAR_BUSY_TIMEOUT_MS"); }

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
                  "\"Microsoft.Jet.OLEDB.4.0\".");
    }
    EXPECT_NO_THROW(
        static_cast<void>(ProviderRegistry::Instance().Find("microsoft.jet.oledb.4.0")));
}

TEST_F(SqliteProviderTest, ShippersColumnsAndRows) {
    const auto table = OpenTable(file_);
    ASSERT_EQ(table->Columns().size(), 3u);
    const FieldDef& id = table->Columns()[0];
    EXPECT_EQ(id.name, "ShipperID");
    EXPECT_EQ(id.type, FieldType::AutoInc);
    EXPECT_TRUE(id.readOnly && id.key && !id.required && !id.hidden);
    const FieldDef& name = table->Columns()[1];
    EXPECT_EQ(name.type, FieldType::String);
    EXPECT_EQ(name.size, 40);
    EXPECT_TRUE(name.required && !name.readOnly && !name.key);
    EXPECT_FALSE(table->Columns()[2].required);
    EXPECT_TRUE(table->CanModify());
    EXPECT_EQ(Fetch(*table), (Rows{{1, "Cargas Lua Nova", "(11) 4000-1001"},
                                   {2, "Trilhos do Norte", "(92) 3300-2002"},
                                   {3, "Via Costeira", Value()}}));
}

TEST_F(SqliteProviderTest, TableNameMatchesAnyCase) {
    const auto table = OpenTable(file_, "shippers");
    EXPECT_EQ(table->TableName(), "Shippers");
}

TEST_F(SqliteProviderTest, DeclaredTypesMapToFieldTypes) {
    struct Case {
        const char* declared;
        FieldType type;
        int size;
    };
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
        {"", FieldType::Blob, 0},
        {"MONEYISH", FieldType::Memo, 0},
    };
    std::string sql = "CREATE TABLE t (";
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

TEST_F(SqliteProviderTest, RequiredReadOnlyAndKeyFlags) {
    test::MakeDatabase(temp_ / "flags.db", R"sql(
        CREATE TABLE a (id INTEGER PRIMARY KEY, must TEXT NOT NULL, filled TEXT NOT NULL DEFAULT 'x',
                        twice INTEGER GENERATED ALWAYS AS (id * 2) VIRTUAL);
        CREATE TABLE b (code TEXT NOT NULL, part INTEGER, name TEXT, PRIMARY KEY (code, part))
            WITHOUT ROWID;
        CREATE TABLE c (rowid TEXT, v INT);
        CREATE TABLE e (id INT PRIMARY KEY, n INTEGER);)sql");
    const auto a = OpenTable(temp_ / "flags.db", "a");
    ASSERT_EQ(a->Columns().size(), 4u);
    EXPECT_EQ(a->Columns()[0].type, FieldType::AutoInc);
    EXPECT_TRUE(a->Columns()[1].required);
    EXPECT_FALSE(a->Columns()[2].required);  // the database fills in its default
    EXPECT_TRUE(a->Columns()[3].readOnly);
    EXPECT_FALSE(a->Columns()[3].required);

    const auto b = OpenTable(temp_ / "flags.db", "b");
    ASSERT_EQ(b->Columns().size(), 3u);  // no row id of its own
    EXPECT_TRUE(b->Columns()[0].key && b->Columns()[1].key && !b->Columns()[2].key);
    EXPECT_EQ(b->Columns()[1].type, FieldType::Integer);  // a key part, not a generated one
    EXPECT_TRUE(b->CanModify());

    const auto c = OpenTable(temp_ / "flags.db", "c");  // a column already named rowid
    ASSERT_EQ(c->Columns().size(), 3u);
    EXPECT_EQ(c->Columns()[2].name, "_rowid_");
    EXPECT_TRUE(c->Columns()[2].hidden && c->Columns()[2].key);

    const auto e = OpenTable(temp_ / "flags.db", "e");  // INT, not INTEGER: not the row id
    EXPECT_EQ(e->Columns()[0].type, FieldType::Integer);
    EXPECT_TRUE(e->Columns()[0].key && !e->Columns()[0].readOnly);
}

TEST_F(SqliteProviderTest, EachOpenFailureHasItsOwnMessage) {
    test::WriteFile(temp_ / "empty.db", "");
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
        EXPECT_EQ(OpenError(file), "Cannot open the database \"" + file.string() + "\" (file " +
                                       file.string() + "): " + c.reason);
    }
    EXPECT_NE(OpenError(temp_ / "damaged.db").find("the file is not a database file"),
              std::string::npos)
        << OpenError(temp_ / "damaged.db");
    EXPECT_EQ(OpenError(file_, "Orders"), "Cannot open the database \"" + file_.string() +
                                              "\" (file " + file_.string() +
                                              "): the database has no table named \"Orders\".");
}

TEST_F(SqliteProviderTest, DriveDataSourceNamedAsWrittenAndAsMapped) {
    ::setenv("QUELVAR_DRIVE_C", temp_.Path().c_str(), 1);
    try {
        static_cast<void>(
            ProviderRegistry::Instance()
                .Find("Microsoft.Jet.OLEDB.4.0")
                .OpenTable(ConnectionString::Parse("Provider=Microsoft.Jet.OLEDB.4.0;"
                                                   "Data Source=C:\\Dados\\NWIND.MDB"),
                           {"Shippers"}));
        FAIL();
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message(),
                  "Cannot open the database \"C:\\Dados\\NWIND.MDB\" (file " +
                      (temp_ / "Dados" / "NWIND.MDB").string() +
                      "): the file does not exist. To make the sample database there, run "
                      "quelvar-sample-db.");
    }
    ::unsetenv("QUELVAR_DRIVE_C");
    EXPECT_FALSE(fs::exists(temp_ / "Dados"));  // nothing created
}

TEST_F(SqliteProviderTest, LockedFileFailsAfterTheBusyTimeout) {
    test::OtherConnection other(file_);
    other.Execute("PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;");
    const std::string message = OpenError(file_);
    EXPECT_NE(message.find("the file is locked by another program (waited 100 ms)"),
              std::string::npos)
        << message;
}

TEST_F(SqliteProviderTest, BusyTimeoutSettingIsCheckedBeforeOpening) {
    const struct {
        const char* setting;
        int timeoutMs;  // -1: refused
    } cases[] = {
        {"", SqliteProvider::kDefaultBusyTimeoutMs},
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
        ::setenv("QUELVAR_BUSY_TIMEOUT_MS", c.setting, 1);
        if (c.timeoutMs >= 0) {
            EXPECT_EQ(SqliteProvider::BusyTimeoutMs(), c.timeoutMs);
            EXPECT_EQ(OpenError(file_), "(opened)");
        } else {
            EXPECT_EQ(OpenError(file_), std::string("QUELVAR_BUSY_TIMEOUT_MS is \"") + c.setting +
                                            "\": a whole number of milliseconds from 0 to 600000 "
                                            "is expected.");
        }
    }
}

TEST_F(SqliteProviderTest, PermissionFailuresAndReadOnlyFiles) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not bind the superuser";
    }
    ::chmod(file_.c_str(), 0200);
    EXPECT_NE(OpenError(file_).find("permission denied"), std::string::npos) << OpenError(file_);
    ::chmod(file_.c_str(), 0444);
    const auto readOnly = OpenTable(file_);
    EXPECT_FALSE(readOnly->CanModify());
    EXPECT_EQ(Fetch(*readOnly).size(), 3u);
    ::chmod(file_.c_str(), 0644);
    ::chmod(temp_.Path().c_str(), 0500);  // the folder cannot take a journal
    EXPECT_FALSE(OpenTable(file_)->CanModify());
    ::chmod(temp_.Path().c_str(), 0700);
}

TEST_F(SqliteProviderTest, ReadOnlyRequestRefusesWrites) {
    const auto table = OpenTable(file_, "Shippers", true);
    EXPECT_FALSE(table->CanModify());
    EXPECT_THROW(static_cast<void>(table->Insert({Value(), "X", Value()}, {false, true, false})),
                 EDatabaseError);
    EXPECT_EQ(test::Query(file_, "SELECT count(*) FROM Shippers"), (Rows{{3}}));
}

TEST_F(SqliteProviderTest, InsertReturnsGeneratedKeyAndDefaults) {
    test::MakeDatabase(temp_ / "def.db", R"sql(
        CREATE TABLE "Shippers" ("ShipperID" INTEGER PRIMARY KEY AUTOINCREMENT,
            "CompanyName" VARCHAR(40) NOT NULL, "Phone" VARCHAR(24) DEFAULT '(00) 0000-0000');
        INSERT INTO "Shippers" VALUES (7, 'Sete', NULL);)sql");
    const auto table = OpenTable(temp_ / "def.db");
    const std::vector<Value> stored =
        table->Insert({Value(), "Novo", Value()}, {false, true, false});
    EXPECT_EQ(stored, (std::vector<Value>{8, "Novo", "(00) 0000-0000"}));
    // An assigned NULL is written as NULL, not replaced by the default.
    EXPECT_EQ(table->Insert({Value(), "Outro", Value()}, {false, true, true}),
              (std::vector<Value>{9, "Outro", Value()}));
    EXPECT_EQ(test::Query(temp_ / "def.db", "SELECT * FROM Shippers WHERE ShipperID >= 8"),
              (Rows{{8, "Novo", "(00) 0000-0000"}, {9, "Outro", Value()}}));
}

TEST_F(SqliteProviderTest, UpdateWritesOnlyChangedColumnsAndChecksThem) {
    const auto table = OpenTable(file_);
    const Rows rows = Fetch(*table);
    // Another program changes the phone of row 1: a change of the name alone still applies.
    test::Execute(file_, "UPDATE Shippers SET Phone = 'outro' WHERE ShipperID = 1");
    std::vector<Value> edited = rows[0];
    edited[1] = "Lua Cheia";
    EXPECT_EQ(table->Update(rows[0], edited, {false, true, false}),
              (std::vector<Value>{1, "Lua Cheia", "outro"}));
    // Changing the phone too now conflicts: the stored phone is not the one that was read.
    edited[2] = "(11) 0000-0000";
    try {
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
    const Rows seenByFirst = Fetch(*first);
    const Rows seenBySecond = Fetch(*second);
    std::vector<Value> edited = seenByFirst[1];
    edited[1] = "Primeiro";
    static_cast<void>(first->Update(seenByFirst[1], edited, {false, true, false}));
    edited = seenBySecond[1];
    edited[1] = "Segundo";
    EXPECT_THROW(static_cast<void>(second->Update(seenBySecond[1], edited, {false, true, false})),
                 EUpdateConflict);
    EXPECT_THROW(second->Delete(seenBySecond[1]), EUpdateConflict);  // changed since read
    first->Delete(Fetch(*first)[2]);
    EXPECT_THROW(second->Delete(seenBySecond[2]), EUpdateConflict);  // deleted since read
    EXPECT_EQ(test::Query(file_, "SELECT ShipperID, CompanyName FROM Shippers"),
              (Rows{{1, "Cargas Lua Nova"}, {2, "Primeiro"}}));
}

TEST_F(SqliteProviderTest, ConstraintRefusalsWriteNothing) {
    test::MakeDatabase(temp_ / "rules.db", R"sql(
        CREATE TABLE "Shippers" ("ShipperID" INTEGER PRIMARY KEY, "CompanyName" TEXT NOT NULL UNIQUE,
            "Phone" TEXT CONSTRAINT phone_long CHECK (length("Phone") > 3));
        INSERT INTO "Shippers" VALUES (1, 'Um', '1111'), (2, 'Dois', '2222');)sql");
    const auto table = OpenTable(temp_ / "rules.db");
    const Rows rows = Fetch(*table);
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
            EXPECT_EQ(error.EngineCode() & 0xff, SQLITE_CONSTRAINT);
            EXPECT_FALSE(error.Statement().empty());
        }
    }
    EXPECT_THROW(static_cast<void>(table->Insert({Value(), "Um", "3333"}, {false, true, true})),
                 EProviderError);
    EXPECT_EQ(test::Query(temp_ / "rules.db", "SELECT * FROM Shippers"),
              (Rows{{1, "Um", "1111"}, {2, "Dois", "2222"}}));
    // The table stays usable: no transaction was left open.
    std::vector<Value> edited = rows[0];
    edited[1] = "Uno";
    EXPECT_EQ(table->Update(rows[0], edited, {false, true, false}),
              (std::vector<Value>{1, "Uno", "1111"}));
}

TEST_F(SqliteProviderTest, BusyFileRefusesWriteAfterTimeout) {
    const auto table = OpenTable(file_);
    const Rows rows = Fetch(*table);
    {
        test::OtherConnection other(file_);
        other.Execute("BEGIN IMMEDIATE; UPDATE Shippers SET Phone = 'x' WHERE ShipperID = 3;");
        try {
            table->Delete(rows[0]);
            FAIL();
        } catch (const EProviderError& error) {
            EXPECT_EQ(error.Message(),
                      "The database file is locked by another program (waited 100 ms); nothing "
                      "was written. Try again when it is free.");
            EXPECT_EQ(error.EngineCode() & 0xff, SQLITE_BUSY);
        }
    }  // the other program ends without committing
    EXPECT_EQ(test::Query(file_, "SELECT count(*) FROM Shippers"), (Rows{{3}}));
    table->Delete(rows[0]);
    EXPECT_EQ(test::Query(file_, "SELECT count(*) FROM Shippers"), (Rows{{2}}));
}

TEST_F(SqliteProviderTest, QuotesAndKeywordsInNames) {
    test::MakeDatabase(temp_ / "odd.db", R"sql(
        CREATE TABLE "Order ""Items"" Select" ("from" INTEGER PRIMARY KEY, "a b" TEXT,
            "x""y" TEXT, "Where" INT);
        INSERT INTO "Order ""Items"" Select" VALUES (1, 'one', 'q"uote', 5);)sql");
    const auto table = OpenTable(temp_ / "odd.db", "Order \"Items\" Select");
    Rows rows = Fetch(*table);
    ASSERT_EQ(rows, (Rows{{1, "one", "q\"uote", 5}}));
    EXPECT_EQ(table->Columns()[2].name, "x\"y");
    const std::vector<Value> inserted =
        table->Insert({Value(), "two'; DROP TABLE x; --", Value(), 6}, {false, true, false, true});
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
    const Rows rows = Fetch(*table);
    ASSERT_EQ(rows, (Rows{{"same", 1, 1}, {"same", 1, 2}}));  // the row id rides along
    EXPECT_EQ(table->Update(rows[1], {"other", 1, 2}, {true, false, false}),
              (std::vector<Value>{"other", 1, 2}));
    EXPECT_EQ(table->Insert({"new", 3, Value()}, {true, true, false}),
              (std::vector<Value>{"new", 3, 3}));
    table->Delete(rows[0]);
    EXPECT_EQ(test::Query(temp_ / "nokey.db", "SELECT rowid, * FROM t"),
              (Rows{{2, "other", 1}, {3, "new", 3}}));
}

TEST_F(SqliteProviderTest, EveryValueKindRoundTripsWithoutFalseConflicts) {
    test::MakeDatabase(temp_ / "kinds.db", R"sql(
        CREATE TABLE k (id INTEGER PRIMARY KEY, r REAL, b BLOB, t TEXT, n INT, d DATETIME);
        INSERT INTO k VALUES (1, 0.1, x'00ff10', '', NULL, '2024-02-29 23:59:59');)sql");
    const auto table = OpenTable(temp_ / "kinds.db", "k");
    const Rows rows = Fetch(*table);
    const std::vector<Value> read = {1,  0.1,     Blob{0x00, 0xff, 0x10},
                                     "", Value(), "2024-02-29 23:59:59"};
    ASSERT_EQ(rows, (Rows{read}));  // the empty text stays a text, NULL stays NULL
    // The originals of a real, a blob and an empty text still match what is stored.
    const std::vector<Value> edited = {1, 2.5, Blob{0x01}, "x", 7, "2025-01-01"};
    EXPECT_EQ(table->Update(read, edited, {false, true, true, true, true, true}), edited);
    table->Delete(edited);
    EXPECT_TRUE(test::Query(temp_ / "kinds.db", "SELECT * FROM k").empty());
}

TEST(SqliteWriteErrors, MessagesPerEngineCode) {
    const std::vector<FieldDef> columns = {{"ShipperID", FieldType::AutoInc},
                                           {"CompanyName", FieldType::String, 40},
                                           {"Phone", FieldType::String, 24}};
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
            EXPECT_EQ(error.EngineCode(), c.code);
            EXPECT_EQ(error.EngineText(), c.text);
            EXPECT_EQ(error.Statement(), "UPDATE ...");
        }
    }
}

}  // namespace
}  // namespace qv
