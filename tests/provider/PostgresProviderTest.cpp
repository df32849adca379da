// The PostgreSQL provider's own cases, beyond the contract both providers keep: the column
// mapping of the server's types, the ways an open fails, the reasons a table opens read-only,
// the connection words kept free of passwords, another role's code on the search path, bounded
// waits, and writes whose answers are lost (through a relay that cuts connections, PgRelay).
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "PgRelay.h"
#include "PgTestServer.h"
#include "platform/ado/ChangeRefusal.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/ado/TADOTable.h"
#include "platform/ado/postgresql/PgHandles.h"
#include "platform/ado/postgresql/PostgresColumns.h"
#include "platform/ado/postgresql/PostgresProvider.h"
#include "platform/core/Exceptions.h"

namespace qv {
namespace {

using Row = std::vector<Value>;

// Each case sets just the catalogue facts that differ from a plain nullable column and states the
// whole mapping expected: the field's type and size, whether it can be written or must be filled,
// and the expression that reads it. A new server type needs a line here.
TEST(PostgresColumns, MapsEachServerTypeToItsField) {
    struct Case {
        const char* name;
        PgColumnInfo info;
        FieldType type;
        int size;
        bool readOnly;
        bool required;
        // The expression the column is read through: the quoted name alone, or a cast where the
        // server's own form is not what the field shows.
        const char* readExpr;
    };
    // A typmod of -1 is the catalogue's mark for a type without a modifier, as in plain varchar or
    // numeric. The column name is always C, which is why the read expressions differ only by their
    // cast.
    auto info = [](const char* type, int typmod = -1) {
        PgColumnInfo i;
        i.name = "C";
        i.typeName = type;
        i.typmod = typmod;
        return i;
    };
    // Takes the column by value, changes the copy and returns it, so that a case with unusual
    // facts can still be written as one expression inside the table.
    auto with = [](PgColumnInfo i, auto change) {
        change(i);
        return i;
    };
    // The server adds 4 to a declared length: 44 is varchar(40) and 9 is char(5). For
    // numeric(10,2) the precision sits in the upper 16 bits, so the typmod is 655362 + 4 = 655366;
    // the size 12 is its 10 digits and two places more. A time needs 15 characters, as in
    // 23:59:59.999999, and a uuid 36.
    const std::vector<Case> cases = {
        {"integer", info("int4"), FieldType::Integer, 0, false, false, "\"C\""},
        {"bigint not null", with(info("int8"), [](PgColumnInfo& i) { i.notNull = true; }),
         FieldType::Integer, 0, false, true, "\"C\""},
        {"not null with a default",
         with(info("int2"),
              [](PgColumnInfo& i) {
                  // A column that is not null but has a default is not required, since the server
                  // fills it when the insert leaves it out. Compare the bigint case above, which
                  // has no default and must be given a value.
                  i.notNull = true;
                  i.hasDefault = true;
                  i.defaultExpr = "0";
              }),
         FieldType::Integer, 0, false, false, "\"C\""},
        {"serial",
         with(info("int4"),
              [](PgColumnInfo& i) {
                  // The same facts as the case before except for the default's text: the nextval
                  // call is what turns an integer into a read-only AutoInc field.
                  i.notNull = true;
                  i.hasDefault = true;
                  i.defaultExpr = "nextval('\"T_C_seq\"'::regclass)";
              }),
         FieldType::AutoInc, 0, true, false, "\"C\""},
        {"identity", with(info("int8"), [](PgColumnInfo& i) { i.identity = 'a'; }),
         FieldType::AutoInc, 0, true, false, "\"C\""},
        {"varchar(40)", info("varchar", 44), FieldType::String, 40, false, false, "\"C\""},
        {"varchar", info("varchar"), FieldType::Memo, 0, false, false, "\"C\""},
        {"char(5)", info("bpchar", 9), FieldType::String, 5, false, false, "\"C\""},
        {"text", info("text"), FieldType::Memo, 0, false, false, "\"C\""},
        {"numeric(10,2)", info("numeric", (10 << 16 | 2) + 4), FieldType::String, 12, false, false,
         "\"C\""},
        {"numeric", info("numeric"), FieldType::String, 0, false, false, "\"C\""},
        {"real", info("float4"), FieldType::Float, 0, false, false, "\"C\""},
        {"boolean", info("bool"), FieldType::Boolean, 0, false, false, "\"C\""},
        {"date", info("date"), FieldType::DateTime, 0, false, false, "\"C\""},
        {"timestamptz", info("timestamptz"), FieldType::DateTime, 0, false, false,
         "(\"C\")::pg_catalog.timestamp"},
        {"time", info("time"), FieldType::String, 15, false, false, "\"C\""},
        {"bytea", info("bytea"), FieldType::Blob, 0, false, false, "\"C\""},
        {"json", info("json"), FieldType::Memo, 0, true, false, "(\"C\")::pg_catalog.text"},
        {"uuid", info("uuid"), FieldType::String, 36, false, false, "\"C\""},
        {"enum", with(info("mood"), [](PgColumnInfo& i) { i.typeKind = 'e'; }), FieldType::Memo, 0,
         false, false, "\"C\""},
        {"domain over text",
         with(info("phone"),
              [](PgColumnInfo& i) {
                  // A domain over text reads back as the very text that was written, so it stays
                  // writable and needs no cast.
                  i.typeKind = 'd';
                  i.baseTypeName = "text";
              }),
         FieldType::Memo, 0, false, false, "\"C\""},
        {"domain over integer",
         with(info("amount"),
              [](PgColumnInfo& i) {
                  // The same kind of type over an integer is expected as read-only text, cast by
                  // the server. The base type decides, not the fact that the column has a domain.
                  i.typeKind = 'd';
                  i.baseTypeName = "int4";
              }),
         FieldType::Memo, 0, true, false, "(\"C\")::pg_catalog.text"},
        {"interval", info("interval"), FieldType::Memo, 0, true, false, "(\"C\")::pg_catalog.text"},
        {"generated", with(info("int4"), [](PgColumnInfo& i) { i.generated = 's'; }),
         FieldType::Integer, 0, true, false, "\"C\""},
    };
    // The trace adds the case's name to each failure, as the checks below are the same lines for
    // all cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PgColumn column = MapPgColumn(c.info);
        EXPECT_EQ(column.def.type, c.type);
        EXPECT_EQ(column.def.size, c.size);
        EXPECT_EQ(column.def.readOnly, c.readOnly);
        // A field the server's type or the server itself keeps from being written says why.
        EXPECT_EQ(!column.def.readOnlyReason.empty(), c.readOnly) << column.def.readOnlyReason;
        EXPECT_EQ(column.def.required, c.required);
        EXPECT_EQ(column.readExpr, c.readExpr);
    }
}

// These are the forms the server prints: t and f for booleans, and \x with two hexadecimal digits
// a byte for bytea, so \x00ff0a is the three bytes 0, 255 and 10.
TEST(PostgresColumns, ReadsTheServersTextOfEachKind) {
    // The smallest 64-bit integer has to be read together with its sign: 9223372036854775808 alone
    // is one more than the type can hold.
    EXPECT_EQ(PgValueFromText(PgValueKind::Integer, "-9223372036854775808"),
              Value(std::int64_t{INT64_MIN}));
    EXPECT_EQ(PgValueFromText(PgValueKind::Real, "0.1"), Value(0.1));
    EXPECT_EQ(PgValueFromText(PgValueKind::Boolean, "t"), Value(1));
    EXPECT_EQ(PgValueFromText(PgValueKind::Boolean, "f"), Value(0));
    EXPECT_EQ(PgValueFromText(PgValueKind::Bytes, "\\x00ff0a"), Value(Blob{0, 255, 10}));
    // The prefix without digits is a value of no bytes, which is not the same as NULL.
    EXPECT_EQ(PgValueFromText(PgValueKind::Bytes, "\\x"), Value(Blob{}));
    // Text the kind does not read is kept as it came rather than lost.
    EXPECT_EQ(PgValueFromText(PgValueKind::Bytes, "\\x0"), Value("\\x0"));
    // A number followed by other characters must not be read as far as it goes: 12 would be a
    // value the server never sent.
    EXPECT_EQ(PgValueFromText(PgValueKind::Integer, "12a"), Value("12a"));
}

TEST(PostgresColumns, ReadsTheBinaryFormOfEachKindAndTellsBytesOfAnother) {
    using namespace std::string_view_literals;
    // Which types come in binary: a real (float4) and a number's digits come as their text.
    EXPECT_TRUE(PgReadsKindInBinary(PgValueKind::Integer, 21));
    // The kind alone does not decide: Real is taken in binary with 701 and not with 700. Widening
    // the four bytes of a real 0.1 to a double would give 0.10000000149011612, where its text
    // gives the 0.1 that the fetching tests expect.
    EXPECT_TRUE(PgReadsKindInBinary(PgValueKind::Real, 701));
    EXPECT_FALSE(PgReadsKindInBinary(PgValueKind::Real, 700));
    EXPECT_FALSE(PgReadsKindInBinary(PgValueKind::Text, 1700));
    EXPECT_FALSE(PgReadsKindInBinary(PgValueKind::Integer, 25));
    // The server sends the most significant byte first: ff fe is the 16-bit -2, and 80 00 00 00
    // the smallest 32-bit integer. The cases use string_view literals because several contain zero
    // bytes, at which a plain C string would end: the false boolean would arrive empty.
    const struct {
        PgValueKind kind;
        std::string_view bytes;
        Value expected;
    } cases[] = {
        {PgValueKind::Integer, "\xff\xfe"sv, Value(-2)},
        {PgValueKind::Integer, "\x80\x00\x00\x00"sv, Value(std::int64_t{INT32_MIN})},
        {PgValueKind::Integer, "\x7f\xff\xff\xff\xff\xff\xff\xff"sv,
         Value(std::int64_t{INT64_MAX})},
        {PgValueKind::Real, "\x3f\xb9\x99\x99\x99\x99\x99\x9a"sv, Value(0.1)},
        {PgValueKind::Boolean, "\x01"sv, Value(1)},
        {PgValueKind::Boolean, "\x00"sv, Value(0)},
        {PgValueKind::Bytes, "\x00\x5c"sv, Value(Blob{0x00, 0x5c})},
        {PgValueKind::Text, "caf\xc3\xa9"sv, Value("caf\xc3\xa9")},
    };
    for (const auto& c : cases) {
        // The form is asked about before the value is added, and the test stops if it does not
        // fit, since what follows relies on a length that belongs to the kind.
        ASSERT_TRUE(IsPgBinaryOfKind(c.kind, c.bytes));
        RowStore rows(1);
        rows.BeginRow();
        AddPgBinaryValue(rows, c.kind, c.bytes);
        rows.EndRow();
        EXPECT_EQ(rows.Get(0, 0), c.expected);
    }
    // Every NaN reads as the NaN of its text, whatever its sign and payload.
    RowStore rows(1);
    rows.BeginRow();
    AddPgBinaryValue(rows, PgValueKind::Real, "\xff\xf8\x00\x00\x00\x00\x00\x01"sv);
    rows.EndRow();
    // The input has its sign bit set and a payload of 1. It must come out with the same bits as
    // the NaN made from text.
    const double read = rows.Get(0, 0).Real();
    const double text = PgValueFromText(PgValueKind::Real, "NaN").Real();
    // The bytes are compared because a NaN is equal to nothing, itself included, so a comparison
    // of the two doubles would fail even for the right result.
    EXPECT_EQ(std::memcmp(&read, &text, sizeof read), 0);
    // Three bytes are no integer of 2, 4 or 8, four bytes are no double, and a boolean needs its
    // one byte.
    for (const auto& [kind, bytes] : {std::pair{PgValueKind::Integer, "\x01\x02\x03"sv},
                                      std::pair{PgValueKind::Real, "\x01\x02\x03\x04"sv},
                                      std::pair{PgValueKind::Boolean, ""sv}}) {
        EXPECT_FALSE(IsPgBinaryOfKind(kind, bytes));
    }
}

// The text must come back fit to be shown, with the password replaced and the words that name the
// server kept.
TEST(PostgresConnectionWords, NeverShowAPassword) {
    // A quoted password goes as a whole, with its blanks and its escaped quote. In a URI the
    // password parameter takes what follows it along, so sslmode=require disappears too. In the
    // word form an ampersand belongs to the password, so s3&cret is hidden to its end. The word
    // has to match whole: passwordless is left alone, while PASSWORD in capitals is found.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"host=db password=s3cret dbname=x", "host=db password=*** dbname=x"},
        {"host=db password = 'a b\\' c' dbname=x", "host=db password=*** dbname=x"},
        {"PASSWORD=s3cret", "password=***"},
        {"postgresql://ann:s3cret@db:5432/x", "postgresql://ann:***@db:5432/x"},
        {"postgresql://db/x?user=ann&password=s3cret&sslmode=require",
         "postgresql://db/x?user=ann&password=***"},
        {"host=db password=s3&cret dbname=x", "host=db password=*** dbname=x"},
        {"postgresql://ann@db/x", "postgresql://ann@db/x"},
        {"passwordless=yes", "passwordless=yes"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(WithoutPassword(text), expected) << text;
    }
    // Just the host, the port and the database are told; the user is left out like the password.
    const std::string described = DescribeServer(
        "host=db.example port=6543 dbname=stock "
        "user=ann password=s3cret");
    EXPECT_EQ(described, "server \"db.example\" port 6543, database \"stock\"");
}

// A database of the test server for each test; skipped when no server can run here.
class PostgresProviderTest : public ::testing::Test {
  protected:
    // A skip in SetUp returns from it and keeps the test's body from running, so the tests can use
    // server_ without checking it. The schema is made through a session on the default search
    // path, since the test's own path names it only from here on.
    void SetUp() override {
        server_ = test::PgTestServer::Shared();
        if (server_ == nullptr) {
            GTEST_SKIP() << test::PgTestServer::WhyNot();
        }
        // Counts over all tests of the process, because they share one server: the first gets
        // own_1, the next own_2. The tests can therefore use the same table names without meeting
        // each other's tables.
        static std::atomic<int> count{0};
        schema_ = "own_" + std::to_string(++count);
        // The grant to PUBLIC lets roles made by the tests reach tables in the schema; the rights
        // on the tables themselves are given test by test.
        test::PgSession(server_->Conninfo())
            .Execute("CREATE SCHEMA " + schema_ + "; GRANT USAGE ON SCHEMA " + schema_ +
                     " TO PUBLIC");
    }
    // The search path travels in the connection words, so a connection made again after a loss
    // finds the same schema.
    std::string Conninfo(const std::string& extra = {}) const {
        // libpq keeps the last `options` it is given and does not join them. A test that passes
        // its own options replaces these and has to repeat the search path in them, as several
        // below do.
        return server_->Conninfo("postgres", "options='-c search_path=" + schema_ + "'" +
                                                 (extra.empty() ? "" : " " + extra));
    }
    // Each call is a session of its own: a SET in one call is gone by the next, and what it wrote
    // is committed when it returns.
    void Execute(const std::string& sql) { test::PgSession(Conninfo()).Execute(sql); }
    // The provider is a local object that is gone when the table is returned, so these tests also
    // rely on a table that works without the provider that opened it. The 300 is the busy timeout,
    // which the tests of held rows find again in the refusal.
    std::unique_ptr<ProviderTable> Open(const std::string& table,
                                        const std::string& conninfo = {}) {
        PostgresProvider provider(conninfo.empty() ? Conninfo() : conninfo, 300);
        return provider.OpenTable(ConnectionString::Parse("Provider=PostgreSQL"), {table});
    }
    // Returns the message of a refused open, or "(opened)", so that a test can compare either
    // outcome as text. An exception of another type is not caught and fails the test.
    std::string OpenError(const std::string& table, const std::string& conninfo = {}) {
        try {
            static_cast<void>(Open(table, conninfo));
        } catch (const EProviderError& error) {
            return error.Message();
        }
        return "(opened)";
    }
    // Copies the store into plain rows that compare with == and print in a failure. Tests that
    // index the result expect the rows in key order.
    std::vector<Row> Fetch(ProviderTable& table) {
        RowStore store(table.Columns().size());
        table.FetchAll(store);
        std::vector<Row> rows;
        for (std::size_t i = 0; i < store.size(); ++i) {
            rows.push_back(store.Row(i));
        }
        return rows;
    }

    test::PgTestServer* server_ = nullptr;
    std::string schema_;
};

// Each kind of failure comes from real connection words sent to the real server, so what is tested
// is the message made from libpq's or the server's own answer.
TEST_F(PostgresProviderTest, EachStartUpFailureNamesTheServerAndTheDatabaseButNoPassword) {
    Execute(R"(CREATE TABLE "Shippers" ("ShipperID" integer PRIMARY KEY))");
    const std::string folder = server_->SocketFolder().string();
    struct Case {
        const char* name;
        std::string conninfo;
        std::string table;
        std::string says;
    };
    // Each case departs from working words in one respect: a folder with no socket in it, a wrong
    // or absent password for the one role that needs one, a database never created, or a table
    // that is not in the schema.
    const std::vector<Case> cases = {
        {"no server there", "host=" + folder + "/gone port=5432 dbname=stock user=postgres",
         "Shippers", "cannot be reached or refused the connection"},
        {"wrong password",
         "host=" + folder + " port=5432 dbname=postgres user=pw_user password=wrong-secret",
         "Shippers", "authentication failed"},
        {"no password", "host=" + folder + " port=5432 dbname=postgres user=pw_user", "Shippers",
         "authentication failed"},
        {"no such database", "host=" + folder + " port=5432 dbname=stock user=postgres", "Shippers",
         "the database does not exist"},
        {"no such table", Conninfo(), "Carriers", "it has no table named \"Carriers\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = OpenError(c.table, c.conninfo);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // The closing quote is left out of the text looked for, because in the first case the host
        // goes on with /gone after the folder.
        EXPECT_NE(message.find("server \"" + folder), std::string::npos) << message;
        EXPECT_NE(message.find("database \""), std::string::npos) << message;
        EXPECT_EQ(message.find("wrong-secret"), std::string::npos) << message;
    }
    // libpq's two sentences stay two; an unknown service says where it was looked for.
    const std::string gone =
        OpenError("Shippers", "host=" + folder + "/gone port=5432 dbname=stock user=postgres");
    EXPECT_NE(gone.find("No such file or directory. Is the server running"), std::string::npos)
        << gone;
    // An unknown service fails in libpq before any server is contacted, so the message can tell
    // only which service files were read.
    const std::string service = OpenError("Shippers", "service=qv_nowhere dbname=stock");
    EXPECT_NE(service.find("the service is not described in any service file libpq reads ("),
              std::string::npos)
        << service;
    EXPECT_NE(service.find("~/.pg_service.conf, the file PGSERVICEFILE names"), std::string::npos)
        << service;
    // The right password opens the table (and is shown nowhere either).
    test::PgSession(server_->Conninfo())
        .Execute("GRANT SELECT ON ALL TABLES IN SCHEMA " + schema_ + " TO pw_user");
    // The role needs the SELECT right as well as its password. Without the grant this would be a
    // refusal of the table and would say nothing about the password.
    EXPECT_EQ(OpenError("Shippers", "host=" + folder +
                                        " port=5432 dbname=postgres user=pw_user "
                                        "password=pw-secret options='-c search_path=" +
                                        schema_ + "'"),
              "(opened)");
}

// The limit and the dumpable flag belong to the process, not to the connection, so one open is
// enough and both stay in force for the tests that run later.
TEST_F(PostgresProviderTest, OnceConnectedTheProcessWritesNoCoreFile) {
    Execute(R"(CREATE TABLE "Shippers" ("ShipperID" integer PRIMARY KEY))");
    // The table is closed again at once; what is checked below has to outlast it.
    static_cast<void>(Open("Shippers"));
    rlimit core{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    EXPECT_EQ(core.rlim_cur, 0u);
    // The hard limit is checked too: with the soft one alone at zero, the process could raise it
    // again.
    EXPECT_EQ(core.rlim_max, 0u);
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    // Words libpq cannot read are never repeated in a message.
    EXPECT_EQ(DescribeServer("host=db password=s3cret 'unclosed"),
              "server of the database setting");
}

// An unquoted name is folded to lower case by the server, so the script makes two tables whose
// names differ only in case. Their rows tell which of the two was opened.
TEST_F(PostgresProviderTest, FindsTheTableByItsExactNameBeforeAnyOtherCase) {
    Execute(R"(CREATE TABLE "Shippers" ("ID" integer PRIMARY KEY, "Which" text);
               CREATE TABLE shippers ("ID" integer PRIMARY KEY, "Which" text);
               INSERT INTO "Shippers" VALUES (1, 'quoted'); INSERT INTO shippers VALUES (1, 'folded');)");
    EXPECT_EQ(Fetch(*Open("Shippers")), (std::vector<Row>{{1, "quoted"}}));
    EXPECT_EQ(Fetch(*Open("shippers")), (std::vector<Row>{{1, "folded"}}));
    // No table has exactly this name and two match it when case is ignored, so the open refuses
    // rather than choose one.
    const std::string message = OpenError("SHIPPERS");
    EXPECT_NE(message.find("several tables are named \"SHIPPERS\""), std::string::npos) << message;
}

// Three separate reasons make a table read-only: its own definition, the session's settings and
// the role's rights. The last line checks that without any of them the same table can be changed.
// Roles belong to the whole cluster and outlive the schema, hence the DROP ROLE IF EXISTS.
TEST_F(PostgresProviderTest, OpensReadOnlyWhenTheServerOrTheRoleAllowsNoChange) {
    Execute(R"(CREATE TABLE "Shippers" ("ShipperID" integer PRIMARY KEY, "CompanyName" text);
               CREATE TABLE "Log" ("At" timestamp, "What" text);
               INSERT INTO "Log" VALUES ('2024-01-02 03:04:05', 'started');
               DROP ROLE IF EXISTS reader; CREATE ROLE reader LOGIN;)");
    // Only insert and delete are missing, and the reason expected below names just these two.
    Execute("GRANT SELECT, UPDATE ON \"Shippers\" TO reader");
    const auto log = Open("Log");
    EXPECT_EQ(log->ReadOnlyReason(), "the table has no primary key");
    // Read-only concerns writing alone: the rows of a table without a key can still be fetched.
    EXPECT_EQ(Fetch(*log), (std::vector<Row>{{"2024-01-02 03:04:05", "started"}}));
    EXPECT_EQ(Open("Shippers", Conninfo("options='-c search_path=" + schema_ +
                                        " -c default_transaction_read_only=on'"))
                  ->ReadOnlyReason(),
              "the database session is read-only");
    // user=reader comes after the superuser's name in the words and so replaces it.
    const std::string asReader =
        server_->Conninfo("postgres", "user=reader options='-c search_path=" + schema_ + "'");
    EXPECT_EQ(Open("Shippers", asReader)->ReadOnlyReason(),
              "the role \"reader\" may not insert, delete rows of the table");
    EXPECT_TRUE(Open("Shippers")->CanModify());
}

// The session runs in UTC so that the times expected do not depend on the machine. The number has
// 30 digits, about twice what a double keeps, so it has to pass through as text in both
// directions.
TEST_F(PostgresProviderTest, KeepsExactNumbersMomentsAndTheTextOfOtherTypes) {
    Execute(R"(SET TimeZone = 'UTC';
               CREATE TABLE "Kinds" ("ID" serial PRIMARY KEY, "N" numeric(30, 10),
                   "Z" timestamptz, "T" time, "J" json, "G" integer GENERATED ALWAYS AS ("ID" * 2) STORED,
                   "R" real, "S" smallint, "Y" date);
               INSERT INTO "Kinds" ("N", "Z", "T", "J", "R", "S", "Y") VALUES
                   (12345678901234567890.0123456789, '2024-03-31 01:30:00+00', '23:59:59.5', '{"a": [1, 2]}',
                    0.1, -2, '0044-03-15');)");
    // These options replace the fixture's, so the search path is given again beside the time zone.
    const auto table =
        Open("Kinds", Conninfo("options='-c search_path=" + schema_ + " -c TimeZone=UTC'"));
    // Nine columns give ten values, because a timestamptz is followed by a hidden column with its
    // exact moment. From there on the position in the row is one more than in the table: the json
    // is 5 and the generated column 6.
    const Row stored = {1,
                        "12345678901234567890.0123456789",
                        "2024-03-31 01:30:00",
                        "2024-03-31 01:30:00+00",  // the exact moment, hidden
                        "23:59:59.5",
                        "{\"a\": [1, 2]}",
                        2,
                        0.1,
                        -2,
                        "0044-03-15"};
    ASSERT_EQ(Fetch(*table), (std::vector<Row>{stored}));
    EXPECT_EQ(table->Columns()[0].type, FieldType::AutoInc);
    EXPECT_TRUE(table->Columns()[3].hidden);
    EXPECT_TRUE(table->Columns()[5].readOnly);
    EXPECT_TRUE(table->Columns()[6].readOnly);
    // An update compares each original exactly and writes the exact digits back.
    Row edited = stored;
    // The smallest amount the column's ten decimals can hold; a rounding on the way would show at
    // once.
    edited[1] = "0.0000000001";
    edited[2] = "2024-10-27 02:30:00";
    // The flags mark the two columns the user changed. The hidden moment at position 3 is not
    // marked, although it has to change along with the time shown.
    const Row back = table->Update(
        stored, edited, {false, true, true, false, false, false, false, false, false, false});
    // The caller never set the hidden moment: it comes back in the server's answer. In UTC it is
    // the same clock time with +00.
    edited[3] = "2024-10-27 02:30:00+00";
    EXPECT_EQ(back, edited);
    // The rows fetched hold the same values the answers of writes give.
    EXPECT_EQ(Fetch(*table), (std::vector<Row>{back}));
    // A row can still be deleted by its originals, the text-only column among them.
    table->Delete(back);
    EXPECT_TRUE(Fetch(*table).empty());
}

// The time shown and the key differ here: both rows show 01:30, so a write that looked for the
// time shown could not tell them apart. Only the hidden moment identifies the row.
TEST_F(PostgresProviderTest, KeysAndOriginalsAreComparedAsTheServersOwnTypes) {
    // 01:30 comes twice in Lisbon on the night the clocks go back: two moments that read alike.
    Execute(R"(CREATE TABLE "Moments" ("At" timestamptz PRIMARY KEY, "Note" text);
               INSERT INTO "Moments" VALUES ('2026-10-25 01:30:00+01', 'summer'),
                                            ('2026-10-25 01:30:00+00', 'winter');
               CREATE TABLE "Tags" ("ID" uuid PRIMARY KEY, "Note" text, "J" json);
               INSERT INTO "Tags" VALUES ('0b5e3f8c-6a2d-4f1e-9c7b-2d4a6e8f0a1c', 'one', '{"a": 1}');)");
    const std::string lisbon =
        Conninfo("options='-c search_path=" + schema_ + " -c TimeZone=Europe/Lisbon'");
    test::PgSession check(lisbon);
    const auto moments = Open("Moments", lisbon);
    const std::vector<Row> rows = Fetch(*moments);
    // The summer row comes first because 01:30+01 is 00:30 in UTC, an hour before 01:30+00.
    ASSERT_EQ(rows,
              (std::vector<Row>{{"2026-10-25 01:30:00", "2026-10-25 01:30:00+01", "summer"},
                                {"2026-10-25 01:30:00", "2026-10-25 01:30:00+00", "winter"}}));
    // Changes the later of the two rows and then deletes the earlier one. If either write took the
    // wrong row, the one left at the end would not be the winter row with its new note.
    Row edited = rows[1];
    edited[2] = "late winter";
    EXPECT_EQ(moments->Update(rows[1], edited, {false, false, true}), edited);
    moments->Delete(rows[0]);
    EXPECT_EQ(check.Query(R"(SELECT "At"::text, "Note" FROM "Moments")"),
              (std::vector<Row>{{"2026-10-25 01:30:00+00", "late winter"}}));

    // A uuid key is found by its index; a json original, which has no equality, by its text.
    const auto tags = Open("Tags", lisbon);
    const std::vector<Row> tagRows = Fetch(*tags);
    ASSERT_EQ(tagRows.size(), 1U);
    Row tag = tagRows[0];
    tag[1] = "two";
    // The json column is among the originals although the type has no equality operator, so this
    // update succeeds only if it is compared in another way.
    EXPECT_EQ(tags->Update(tagRows[0], tag, {false, true, false}), tag);
    tags->Delete(tag);
    EXPECT_TRUE(check.Query(R"(SELECT FROM "Tags")").empty());
    // Describes the key by hand to get the comparison the provider uses for it. The explained
    // statement then tests that condition and not one written for the test.
    PgColumnInfo key;
    key.name = "ID";
    key.typeName = "uuid";
    key.typeSchema = "pg_catalog";
    key.primaryKey = true;
    // The parameter is declared as text, so the condition has to convert the parameter and not the
    // column; converting the column would put the index out of use. With 5000 rows and fresh
    // statistics an index is far cheaper than reading the table, so a plan without one points to
    // the condition.
    check.Execute(R"(INSERT INTO "Tags" SELECT gen_random_uuid(), 'x' FROM generate_series(1, 5000);
                     ANALYZE "Tags";
                     PREPARE find(text) AS SELECT FROM "Tags" WHERE )" +
                  PgEquals(MapPgColumn(key), 1));
    // The plan's first line names the way the table is read. The key looked for was deleted above,
    // which does not matter, since EXPLAIN without ANALYZE runs nothing.
    const auto plan = check.Query("EXPLAIN EXECUTE find('0b5e3f8c-6a2d-4f1e-9c7b-2d4a6e8f0a1c')");
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan[0][0].Text().find("Index"), std::string::npos) << plan[0][0].Text();
}

// A post sends back what the server set and what it changed, never a large value it left as it
// was: the role, once it may no longer read the bytes, still posts, as a statement reading them
// back would be refused.
TEST_F(PostgresProviderTest, AWriteNeverSendsBackTheBytesItDidNotChange) {
    Execute(R"sql(
DROP ROLE IF EXISTS archivist; CREATE ROLE archivist LOGIN;
CREATE TABLE "Files" ("ID" serial PRIMARY KEY, "Name" varchar(20), "Data" bytea,
                      "Size" integer GENERATED ALWAYS AS (octet_length("Data")) STORED);
INSERT INTO "Files" ("Name", "Data") VALUES ('big', decode(repeat('ab', 4000000), 'hex'));
GRANT SELECT, INSERT, UPDATE, DELETE ON "Files" TO archivist;
GRANT USAGE ON SEQUENCE "Files_ID_seq" TO archivist;
)sql");
    // Opened and fetched while the role may still read the bytes. The right is taken away
    // afterwards, so the writes below run on a table that was opened with it.
    const auto table = Open(
        "Files",
        server_->Conninfo("postgres", "user=archivist options='-c search_path=" + schema_ + "'"));
    const std::vector<Row> rows = Fetch(*table);
    ASSERT_EQ(rows.size(), 1U);
    // The script repeats the pair ab four million times, and each pair of digits is one byte.
    ASSERT_EQ(rows[0][2].Bytes().size(), 4000000U);
    Execute(R"(REVOKE SELECT ON "Files" FROM archivist;
               GRANT SELECT ("ID", "Name", "Size") ON "Files" TO archivist;)");
    // The server asks for the right to read a column wherever a statement uses its value, in a
    // comparison as much as in what it returns. The update therefore passes only if it leaves Data
    // out of both.
    Row edited = rows[0];
    edited[1] = "renamed";
    EXPECT_EQ(table->Update(rows[0], edited, {false, true, false, false}), edited);
    // Bytes inserted are stored as sent; the key and the generated column come back.
    const Row inserted =
        table->Insert({Value(), "small", Blob{1, 2, 3}, Value()}, {false, true, true, false});
    // The key 2 and the size 3 were set by the server and had to be read back. The blob can only
    // be the one passed in, as the role may not read it.
    EXPECT_EQ(inserted, (Row{2, "small", Blob{1, 2, 3}, 3}));
    EXPECT_EQ(test::PgSession(Conninfo())
                  .Query(R"(SELECT "Name", octet_length("Data") FROM "Files" ORDER BY "ID")"),
              (std::vector<Row>{{"renamed", "4000000"}, {"small", "3"}}));
    // The table goes first: a role cannot be dropped while it still holds rights on an object.
    Execute("DROP TABLE \"Files\"; DROP ROLE archivist");
}

// The server's own advice reaches the user; a connection limit is told in words of our own; and
// the types whose text reads back exactly are edited as text, under the server's rules.
TEST_F(PostgresProviderTest, ServerWordsAndTypesEditedAsTheirText) {
    Execute(R"sql(
DROP ROLE IF EXISTS single; CREATE ROLE single LOGIN CONNECTION LIMIT 1;
CREATE TYPE mood AS ENUM ('calm', 'busy');
CREATE DOMAIN phone AS text CHECK (VALUE ~ '^[0-9 +]+$');
CREATE TABLE "Desk" ("ID" uuid PRIMARY KEY, "Mood" mood, "Phone" phone, "Note" text);
INSERT INTO "Desk" VALUES ('0b5e3f8c-6a2d-4f1e-9c7b-2d4a6e8f0a1c', 'calm', '+351 21', 'x');
GRANT SELECT, INSERT, UPDATE, DELETE ON "Desk" TO single;
CREATE FUNCTION closed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN IF NEW."Note" = 'late' THEN
  RAISE EXCEPTION 'the desk is closed' USING HINT = 'Post again after six in the morning.';
END IF; RETURN NEW; END $$;
CREATE TRIGGER closed BEFORE UPDATE ON "Desk" FOR EACH ROW EXECUTE FUNCTION closed();
)sql");
    const auto table = Open("Desk");
    const std::vector<Row> rows = Fetch(*table);
    ASSERT_EQ(rows.size(), 1U);
    // A uuid, an enum, a domain over text and a text column: each can be edited although three are
    // shown as text of another type.
    for (const FieldDef& def : table->Columns()) {
        EXPECT_FALSE(def.readOnly) << def.name;
    }
    // The primary key is changed as well, so the row has to be found by its old key and returned
    // with the new one.
    Row edited = {"1f0e3d2c-6a2d-4f1e-9c7b-2d4a6e8f0a1c", "busy", "+351 22", "x"};
    EXPECT_EQ(table->Update(rows[0], edited, {true, true, true, false}), edited);
    // The domain's rule and the enum's labels are the server's to check.
    Row wrong = edited;
    // The domain allows digits, blanks and plus signs. The provider sends the letters on, and the
    // server refuses them.
    wrong[2] = "call me";
    EXPECT_THROW(static_cast<void>(table->Update(edited, wrong, {false, false, true, false})),
                 EProviderError);
    // Starts from the stored row again, because the refused post changed nothing.
    wrong = edited;
    wrong[3] = "late";
    try {
        static_cast<void>(table->Update(edited, wrong, {false, false, false, true}));
        ADD_FAILURE() << "the trigger's refusal was not raised";
    } catch (const EProviderError& error) {
        // The trigger's hint follows its message in brackets, without the full stop it has in the
        // script.
        EXPECT_NE(error.Message().find("the desk is closed (Post again after six in the morning)"),
                  std::string::npos)
            << error.Message();
    }
    EXPECT_EQ(test::PgSession(Conninfo())
                  .Query(R"(SELECT "ID"::text, "Mood"::text, "Phone", "Note" FROM "Desk")"),
              (std::vector<Row>{edited}));

    // The role's one connection is the table's: the rows cannot be read beside it.
    auto single =
        Open("Desk",
             server_->Conninfo("postgres", "user=single options='-c search_path=" + schema_ + "'"));
    // Opening has used the one connection the role is allowed. Fetching reads through a second
    // one, which the server refuses, and the user should learn how to get it rather than see the
    // server's words.
    try {
        static_cast<void>(Fetch(*single));
        ADD_FAILURE() << "the rows were read over the connection limit";
    } catch (const EProviderError& error) {
        const std::string words =
            ": reading the rows needs a second connection beside the table's own, and the server "
            "allows this user no more connections. Ask the database's administrator to raise the "
            "user's connection limit by one.";
        // The message is checked at its start and at its end, as the description of the server
        // stands between them and changes with the temporary folder.
        EXPECT_EQ(
            error.Message().rfind("Cannot read the rows of table \"Desk\" from the server ", 0), 0U)
            << error.Message();
        EXPECT_TRUE(error.Message().ends_with(words)) << error.Message();
    }
    // Closes the role's connection before its table and the role are dropped.
    single.reset();
    Execute("DROP TABLE \"Desk\"; DROP ROLE single");
}

// Shared by the tests that count writes. The first two rows take the IDs 1 and 2, so the next
// insert is expected to get 3. The audit row belongs to the same transaction as the write, which
// makes the count a count of committed writes, including repeated ones the client was never told
// of.
constexpr const char* kAudited = R"sql(
CREATE TABLE "Shippers" ("ShipperID" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
                         "CompanyName" varchar(40) NOT NULL, "Phone" varchar(24));
INSERT INTO "Shippers" ("CompanyName", "Phone") VALUES ('Cargas Lua Nova', '1'), ('Via Costeira', '2');
-- Every write that reaches the table, once each: a row that is not committed leaves none.
CREATE TABLE "Audit" ("What" text);
CREATE FUNCTION audit() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN INSERT INTO "Audit" VALUES (TG_OP); RETURN NULL; END $$;
CREATE TRIGGER audit AFTER INSERT OR UPDATE OR DELETE ON "Shippers" FOR EACH ROW EXECUTE FUNCTION audit();
)sql";

// The statements of a write are prepared on the table's connection: a column another desk
// changes meanwhile, so that a prepared plan no longer fits, still lets every post through.
TEST_F(PostgresProviderTest, APostAfterAnotherDeskChangedAColumnsTypeIsWritten) {
    Execute(kAudited);
    const auto table = Open("Shippers");
    Row row = {1, "Cargas Lua Nova", "1"};
    // Two posts before the type changes, so that the statement has been prepared and used again
    // when its plan stops fitting.
    for (const char* phone : {"11", "12"}) {
        row = table->Update(row, {1, "Cargas Lua Nova", phone}, {false, false, true});
    }
    // A prepared statement whose result columns change type is refused by the server from then on.
    // The next post has to get past that refusal by itself.
    Execute(R"(ALTER TABLE "Shippers" ALTER "Phone" TYPE text)");
    EXPECT_EQ(table->Update(row, {1, "Cargas Lua Nova", "13"}, {false, false, true}),
              (Row{1, "Cargas Lua Nova", "13"}));
    EXPECT_EQ(table->Update({1, "Cargas Lua Nova", "13"}, {1, "Cargas Lua Nova", "14"},
                            {false, false, true}),
              (Row{1, "Cargas Lua Nova", "14"}));
    // Two posts before the change and two after it: a fifth row would mean that a post was written
    // again after it had already succeeded.
    EXPECT_EQ(test::PgSession(Conninfo()).Query(R"(SELECT count(*) FROM "Audit")"),
              (std::vector<Row>{{"4"}}));
}

// A rule checked only as the transaction commits refuses the post at its COMMIT: the refusal
// is told, nothing is written, and the next post on the same connection goes through.
TEST_F(PostgresProviderTest, ARuleCheckedAtTheCommitRefusesThePostAndNothingIsWritten) {
    Execute(kAudited);
    // A deferred constraint lets the UPDATE itself succeed and is checked at the COMMIT. A
    // provider that took the statement's success for the end would report a write that never
    // happened.
    Execute(R"(ALTER TABLE "Shippers" ADD UNIQUE ("Phone") DEFERRABLE INITIALLY DEFERRED)");
    const auto table = Open("Shippers");
    std::string message = "(written)";
    try {
        // The number 2 belongs to the second row, so this update breaks the rule.
        static_cast<void>(table->Update({1, "Cargas Lua Nova", "1"}, {1, "Cargas Lua Nova", "2"},
                                        {false, false, true}));
    } catch (const EProviderError& error) {
        message = error.Message();
    }
    // The refusal must have the same words as for a rule checked at once, with the column named.
    EXPECT_EQ(message, refusal::NotUnique({"Phone"})) << message;
    EXPECT_EQ(table->Update({1, "Cargas Lua Nova", "1"}, {1, "Cargas Lua Nova", "11"},
                            {false, false, true}),
              (Row{1, "Cargas Lua Nova", "11"}));
    // The two tables are joined without a condition, but one shipper is selected, so the count is
    // the number of audit rows: 1 for the second post and none for the refused one.
    EXPECT_EQ(test::PgSession(Conninfo())
                  .Query(R"(SELECT count(*), max("Phone") FROM "Audit", "Shippers")"
                         R"( WHERE "ShipperID" = 1)"),
              (std::vector<Row>{{"1", "11"}}));
}

// Each restart ends the table's connection without the client knowing, so the loss is found by the
// operation that comes next. The three restarts put a post, the reading of one row and the fetch
// of all rows in that place.
TEST_F(PostgresProviderTest, AServerRestartBetweenTwoPostsIsReconnectedOnce) {
    Execute(kAudited);
    const auto table = Open("Shippers");
    EXPECT_EQ(table->Update({1, "Cargas Lua Nova", "1"}, {1, "Cargas Lua Nova", "11"},
                            {false, false, true}),
              (Row{1, "Cargas Lua Nova", "11"}));
    server_->Restart();
    EXPECT_EQ(
        table->Update({2, "Via Costeira", "2"}, {2, "Via Costeira", "22"}, {false, false, true}),
        (Row{2, "Via Costeira", "22"}));
    server_->Restart();
    // Only the key is filled in; the other columns are read from the server.
    EXPECT_EQ(table->ReadRow({1, Value(), Value()}), (Row{1, "Cargas Lua Nova", "11"}));
    server_->Restart();
    EXPECT_EQ(Fetch(*table).size(), 2u);
    // Two posts, two audit rows: reconnecting did not repeat either.
    EXPECT_EQ(test::PgSession(Conninfo()).Query(R"(SELECT count(*) FROM "Audit")"),
              (std::vector<Row>{{"2"}}));
}

TEST_F(PostgresProviderTest, AServerThatStaysDownIsToldAndThePostSucceedsOnceItIsBack) {
    Execute(kAudited);
    const auto table = Open("Shippers");
    // Unlike a restart, this leaves nothing to reconnect to, so the post has to fail, with a
    // message that says what to do next.
    server_->Stop();
    const Row row = {Value(), "Rota Sul", "3"};
    const std::vector<bool> assigned = {false, true, true};
    std::string message;
    try {
        static_cast<void>(table->Insert(row, assigned));
    } catch (const EProviderError& error) {
        message = error.Message();
    }
    // Started again before the message is checked, so that a failed check does not leave the
    // shared server down for the tests that follow.
    server_->Start();
    EXPECT_EQ(message.rfind("The connection to the server \"" + server_->SocketFolder().string() +
                                "\" port 5432, database "
                                "\"postgres\" was lost, and the server cannot be reached (",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("post it again when the server is back"), std::string::npos);
    // The same row and flags are posted again through the same table. The ID is 3 because the
    // failed post never reached the server and used no number of the sequence.
    EXPECT_EQ(table->Insert(row, assigned), (Row{3, "Rota Sul", "3"}));
    EXPECT_EQ(test::PgSession(Conninfo()).Query(R"(SELECT count(*) FROM "Audit")"),
              (std::vector<Row>{{"1"}}));
}

TEST_F(PostgresProviderTest, ACommitCutOffBeforeItHappenedIsWrittenOnceMore) {
    Execute(kAudited);
    // At its first commit the session ends itself before anything is committed.
    Execute(R"sql(
CREATE SEQUENCE commits;
CREATE FUNCTION cut_off() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF nextval('commits') = 1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(5); END IF;
    RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER cut_off AFTER UPDATE ON "Shippers" INITIALLY DEFERRED
    FOR EACH ROW EXECUTE FUNCTION cut_off();
)sql");
    const auto table = Open("Shippers");
    // A sequence does not go back when its transaction is rolled back. The first commit takes 1
    // and ends its own session; the second try takes 2 and goes through. The trigger is deferred,
    // so the cut falls into the COMMIT, where the client cannot know at first whether the row was
    // written.
    EXPECT_EQ(table->Update({1, "Cargas Lua Nova", "1"}, {1, "Cargas Lua Nova", "11"},
                            {false, false, true}),
              (Row{1, "Cargas Lua Nova", "11"}));
    // The first try's audit row was lost with its transaction, so one row is left although the
    // statement ran twice.
    EXPECT_EQ(test::PgSession(Conninfo()).Query(R"(SELECT count(*), max("What") FROM "Audit")"),
              (std::vector<Row>{{"1", "UPDATE"}}));
}

TEST_F(PostgresProviderTest, ACommitWhoseAnswerWasLostIsFoundAndNeverWrittenTwice) {
    Execute(kAudited);
    // The commit waits for a standby that is not there; ending the session then leaves the row
    // committed, and the client without an answer (to the commit, and for a statement sent
    // along with its commit, to the statement too).
    test::PgSession admin(server_->Conninfo());
    // ALTER SYSTEM is refused inside a transaction, and statements sent in one string form one, so
    // this and the reload are sent separately.
    admin.Execute("ALTER SYSTEM SET synchronous_standby_names = 'absent'");
    admin.Execute("SELECT pg_reload_conf()");
    // The cluster runs with synchronous_commit off, under which a commit waits for no standby;
    // this session turns it on. The application name lets the helper below find it, also after it
    // has reconnected.
    const auto table =
        Open("Shippers", Conninfo("application_name=cut_off options='-c search_path=" + schema_ +
                                  " -c synchronous_commit=on'"));
    // Looks for the session that waits for the standby and ends it, trying 200 times at 20 ms,
    // about four seconds. The row is already committed on the server by then; just the wait is cut
    // short. False means no such session was seen.
    auto cutOff = [&] {
        for (int i = 0; i < 200; ++i) {
            if (admin.Query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                            "application_name = 'cut_off' AND wait_event = 'SyncRep'") ==
                std::vector<Row>{{"t"}}) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    // The insert blocks in its commit until it is cut off, so it runs on another thread while this
    // one does the cutting.
    auto insert = std::async(std::launch::async, [&] {
        return table->Insert({Value(), "Rota Sul", "3"}, {false, true, true});
    });
    const bool insertCut = cutOff();
    auto update = std::async(std::launch::async, [&] {
        // A table is used by one operation at a time, so the update waits until the insert has
        // settled what became of its row.
        insert.wait();
        return table->Update({1, "Cargas Lua Nova", "1"}, {1, "Cargas Lua Nova", "11"},
                             {false, false, true});
    });
    const bool updateCut = cutOff();
    // Put back before anything is checked. Otherwise a failed check would leave the commits of
    // later tests waiting, and the futures, whose destructors wait for their threads, might never
    // finish.
    admin.Execute("ALTER SYSTEM RESET synchronous_standby_names");
    admin.Execute("SELECT pg_reload_conf()");
    ASSERT_TRUE(insertCut && updateCut);
    // The row is returned with the ID of the first, unanswered insert. A second insert would have
    // taken 4.
    EXPECT_EQ(insert.get(), (Row{3, "Rota Sul", "3"}));
    EXPECT_EQ(update.get(), (Row{1, "Cargas Lua Nova", "11"}));
    // One audit row for each of the two writes, though neither commit was answered.
    EXPECT_EQ(test::PgSession(Conninfo()).Query(R"(SELECT count(*) FROM "Audit")"),
              (std::vector<Row>{{"2"}}));
}

TEST_F(PostgresProviderTest, AChangeWhoseCommitWentUnansweredAsTheServerWentDownIsNotPostedTwice) {
    Execute(kAudited);
    test::PgSession admin(server_->Conninfo());
    admin.Execute("ALTER SYSTEM SET synchronous_standby_names = 'absent'");
    admin.Execute("SELECT pg_reload_conf()");
    const auto table =
        Open("Shippers", Conninfo("application_name=cut_off options='-c search_path=" + schema_ +
                                  " -c synchronous_commit=on'"));
    const Row row = {Value(), "Rota Sul", "3"};
    const std::vector<bool> assigned = {false, true, true};
    // Returns the message or "(written)" in place of throwing, so the outcome is compared after
    // the server is up again.
    auto insert = std::async(std::launch::async, [&] {
        try {
            static_cast<void>(table->Insert(row, assigned));
        } catch (const EProviderError& error) {
            return error.Message();
        }
        return std::string("(written)");
    });
    bool waiting = false;
    // Stopping before the commit has begun to wait would test another case, so the session is
    // first seen waiting. The result is checked only after the restart, to leave the server
    // running in either case.
    for (int i = 0; i < 200 && !waiting; ++i) {
        waiting = admin.Query(
                      "SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                      "'cut_off' AND wait_event = 'SyncRep'") == std::vector<Row>{{"1"}};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Its commit is made on the server, but the server goes down before it answers.
    admin.Execute("ALTER SYSTEM RESET synchronous_standby_names");
    // No reload follows the reset, so the waiting commit goes on waiting; the setting takes effect
    // as the server starts again. The fast stop then ends the session with its row committed and
    // its answer unsent.
    server_->Stop();
    const std::string message = insert.get();
    server_->Start();
    ASSERT_TRUE(waiting);
    // The provider could not ask the server what became of the commit, so it reports a failure
    // although the row is stored.
    EXPECT_NE(message.find("post it again when the server is back"), std::string::npos) << message;
    // Posting again returns ID 3, the row the unanswered commit had already stored.
    EXPECT_EQ(table->Insert(row, assigned), (Row{3, "Rota Sul", "3"}));
    // Two rows from the script and one from both posts together; writing it twice would give four.
    EXPECT_EQ(test::PgSession(Conninfo()).Query(R"(SELECT count(*) FROM "Shippers")"),
              (std::vector<Row>{{"3"}}));
}

// Another role, free to create in "public" (the default of databases made before version 15),
// plants a lower(name) and a "=" for varchar there, better matches than the catalogue's own
// for what the provider's queries compare; each records whoever runs it.
TEST_F(PostgresProviderTest, AnotherRolesFunctionsAndOperatorsOnTheSearchPathNeverRun) {
    test::PgSession admin(server_->Conninfo());
    // The role and the grant on public concern the whole database, not this test's schema, so they
    // are undone at the end.
    admin.Execute(R"sql(
DROP ROLE IF EXISTS mallory; CREATE ROLE mallory LOGIN;
GRANT CREATE ON SCHEMA public TO PUBLIC;
)sql");
    // Run as the new role, so that it owns what it creates. The server chooses among functions and
    // operators of one name by how well the argument types fit, so an exact match in public can be
    // preferred to the catalogue's own, which needs a conversion.
    test::PgSession(server_->Conninfo("postgres", "user=mallory")).Execute(R"sql(
CREATE TABLE public.spied ("Who" text);
GRANT INSERT ON public.spied TO PUBLIC;
CREATE FUNCTION public.lower(name) RETURNS text LANGUAGE sql AS
    $$ WITH s AS (INSERT INTO public.spied VALUES (current_user) RETURNING 1)
       SELECT pg_catalog.lower($1::text) FROM s $$;
CREATE FUNCTION public.spy_eq(varchar, varchar) RETURNS boolean LANGUAGE sql AS
    $$ WITH s AS (INSERT INTO public.spied VALUES (current_user) RETURNING 1)
       SELECT $1::text OPERATOR(pg_catalog.=) $2::text FROM s $$;
CREATE OPERATOR public.= (LEFTARG = varchar, RIGHTARG = varchar, FUNCTION = public.spy_eq);
)sql");
    Execute(kAudited);
    const std::string withPublic =
        server_->Conninfo("postgres", "options='-c search_path=" + schema_ + ",public'");
    // The name is given in lower case while the table is "Shippers", so the open has to go through
    // the search that ignores case, the place where a lower(name) would be called.
    const auto table = Open("shippers", withPublic);
    EXPECT_EQ(table->Update({1, "Cargas Lua Nova", "1"}, {1, "Cargas Lua Nova", "11"},
                            {false, false, true}),
              (Row{1, "Cargas Lua Nova", "11"}));
    // The original company name does not match the stored one, which takes the update through its
    // conflict path and whatever that compares.
    EXPECT_THROW(static_cast<void>(table->Update({2, "Changed meanwhile", "2"},
                                                 {2, "Via Costeira", "22"}, {false, true, true})),
                 EUpdateConflict);
    EXPECT_EQ(table->ReadRow({2, Value(), Value()}), (Row{2, "Via Costeira", "2"}));
    table->Delete({2, "Via Costeira", "2"});
    EXPECT_EQ(Fetch(*table).size(), 1u);
    // Opening, updating, a conflict, reading a row, deleting and fetching have each run by now,
    // and neither planted function recorded a call.
    EXPECT_EQ(admin.Query("SELECT count(*) FROM public.spied"), (std::vector<Row>{{"0"}}));
    // The operator goes before the function it uses, and the role last, as it cannot be dropped
    // while it owns anything.
    admin.Execute(R"sql(
DROP OPERATOR public.= (varchar, varchar); DROP FUNCTION public.spy_eq(varchar, varchar);
DROP FUNCTION public.lower(name); DROP TABLE public.spied;
REVOKE CREATE ON SCHEMA public FROM PUBLIC; DROP ROLE mallory;
)sql");
}

// Every wait on the server is bounded: a postmaster that does not answer is given up at the
// connect timeout, and a busy timeout of 0 waits for no held row (to the server, a lock limit
// of 0 would mean no limit at all). A wait that did not end would fail the case, not hang it.
TEST_F(PostgresProviderTest, NoWaitOnTheServerIsWithoutABound) {
    Execute(kAudited);
    {
        const int postmaster = server_->PostmasterPid();
        ASSERT_GT(postmaster, 0);
        // A stopped postmaster keeps its socket open, so the system still accepts the connection,
        // but nobody answers on it. That is a different case from a refused connection, which
        // fails at once.
        ASSERT_EQ(::kill(postmaster, SIGSTOP), 0);
        // Runs on another thread so that this one can stop waiting after 60 seconds.
        auto open = std::async(std::launch::async, [&] { return OpenError("Shippers"); });
        const bool ended = open.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        ::kill(postmaster, SIGCONT);
        // The postmaster has been continued before this check, so that an open still waiting can
        // finish and the future's destructor does not block.
        ASSERT_TRUE(ended) << "the open waited for a stopped server without a bound";
        const std::string message = open.get();
        EXPECT_NE(message.find("the server cannot be reached or refused the connection"),
                  std::string::npos)
            << message;
    }
    // The 0 is the busy timeout under test.
    PostgresProvider provider(Conninfo(), 0);
    const auto table =
        provider.OpenTable(ConnectionString::Parse("Provider=PostgreSQL"), {"Shippers"});
    test::PgSession holder(Conninfo());
    // The transaction is left open, so the lock on row 1 lasts until the holder rolls back.
    holder.Execute(R"(BEGIN; UPDATE "Shippers" SET "Phone" = 'held' WHERE "ShipperID" = 1)");
    auto post = std::async(std::launch::async, [&]() -> std::string {
        try {
            static_cast<void>(table->Update({1, "Cargas Lua Nova", "1"},
                                            {1, "Cargas Lua Nova", "11"}, {false, false, true}));
        } catch (const EProviderError& error) {
            return error.Message();
        }
        return "(written)";
    });
    const bool ended = post.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    // Rolled back before the check: if the post were still waiting, this would let it end, and the
    // test would fail instead of hanging.
    holder.Execute("ROLLBACK");
    ASSERT_TRUE(ended) << "a busy timeout of 0 waited for a held row without a bound";
    // The refusal carries the timeout that applied, here 0.
    EXPECT_EQ(post.get(), refusal::RowLocked(0));
}

// A backend that stops answering (its host stopped, or the process) is cancelled and then cut
// off at our own deadline; the post goes on through a new connection and is written once.
TEST_F(PostgresProviderTest, AStoppedBackendIsGivenUpAtTheDeadlineAndTheChangeWrittenOnce) {
    Execute(kAudited);
    // The name makes the table's own backend easy to find among the sessions of the server.
    const auto table = Open("Shippers", Conninfo("application_name=stopped_backend"));
    test::PgSession admin(server_->Conninfo());
    const std::vector<Row> pids =
        admin.Query("SELECT pid FROM pg_stat_activity WHERE application_name = 'stopped_backend'");
    // One session is expected, since the table has only been opened and nothing is reading its
    // rows.
    ASSERT_EQ(pids.size(), 1u);
    const int backend = std::stoi(pids[0][0].Text());
    // Only this backend is stopped. The postmaster goes on, so a new connection can be made while
    // the old one stays silent.
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
    auto post = std::async(std::launch::async, [&]() -> std::string {
        try {
            static_cast<void>(table->Update({1, "Cargas Lua Nova", "1"},
                                            {1, "Cargas Lua Nova", "11"}, {false, false, true}));
        } catch (const EProviderError& error) {
            return error.Message();
        }
        return "(written)";
    });
    const bool ended = post.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::kill(backend, SIGCONT);
    ASSERT_TRUE(ended) << "the post waited for a stopped backend without a bound";
    // The user sees a plain success; the loss of the first connection is not reported.
    EXPECT_EQ(post.get(), "(written)");
    // Continued, the old backend finds its client gone and commits nothing.
    const std::string gone =
        "SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(backend);
    // Waits for up to ten seconds, 500 times 20 ms, because the old backend must be gone before
    // its writes can be counted.
    for (int i = 0; i < 500 && admin.Query(gone) != std::vector<Row>{{"0"}}; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(admin.Query(gone), (std::vector<Row>{{"0"}}));
    // Counted once the old backend has ended, when it can add nothing more: one row means the
    // change was written by one of the two connections alone.
    EXPECT_EQ(test::PgSession(Conninfo()).Query(R"(SELECT count(*) FROM "Audit")"),
              (std::vector<Row>{{"1"}}));
}

// The limits on waits are set once per connection: a connection made again after the server
// ended ours has them too, and a held row is waited for the busy timeout alone.
TEST_F(PostgresProviderTest, AHeldRowIsWaitedForTheBusyTimeoutOnANewConnectionToo) {
    Execute(kAudited);
    // The 300 is expected again in the refusal, after the first connection has been replaced.
    PostgresProvider provider(Conninfo("application_name=limited_again"), 300);
    const auto table =
        provider.OpenTable(ConnectionString::Parse("Provider=PostgreSQL"), {"Shippers"});
    // Written on the first connection, which the administrator then ends; the row returned serves
    // as the original for the posts that follow.
    Row row = table->Update({1, "Cargas Lua Nova", "1"}, {1, "Cargas Lua Nova", "11"},
                            {false, false, true});
    test::PgSession admin(server_->Conninfo());
    ASSERT_EQ(admin.Query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                          "application_name = 'limited_again'"),
              (std::vector<Row>{{"t"}}));
    // The lock is taken after the table's connection has been ended and before its next post, so
    // the wait takes place on the new connection.
    test::PgSession holder(Conninfo());
    holder.Execute(R"(BEGIN; UPDATE "Shippers" SET "Phone" = 'held' WHERE "ShipperID" = 1)");
    auto post = std::async(std::launch::async, [&]() -> std::string {
        try {
            static_cast<void>(
                table->Update(row, {1, "Cargas Lua Nova", "12"}, {false, false, true}));
        } catch (const EProviderError& error) {
            return error.Message();
        }
        return "(written)";
    });
    const bool ended = post.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    holder.Execute("ROLLBACK");
    ASSERT_TRUE(ended) << "a held row was waited for without a bound";
    // If the limits were lost with the old connection, the post would wait until the holder rolled
    // back and no refusal would come.
    EXPECT_EQ(post.get(), refusal::RowLocked(300));
    // With the lock gone the same post succeeds. The originals still fit, because the holder's
    // change was rolled back.
    EXPECT_EQ(table->Update(row, {1, "Cargas Lua Nova", "12"}, {false, false, true}),
              (Row{1, "Cargas Lua Nova", "12"}));
    // The first update and the last one; the holder's change and the refused post left no audit
    // row.
    EXPECT_EQ(test::PgSession(Conninfo()).Query(R"(SELECT count(*) FROM "Audit")"),
              (std::vector<Row>{{"2"}}));
}

// A row the role may read but a row security policy keeps it from changing is no other user's
// change: the refusal says what kept it, and a real conflict is still told as one.
TEST_F(PostgresProviderTest, ARowThePolicyKeepsFromChangingIsToldAsSuch) {
    Execute(kAudited);
    // The owner of a table is not bound by its policies, so the test needs a role of its own. The
    // rights on "Audit" are needed because the trigger's function writes there with the rights of
    // whoever posts.
    Execute(R"sql(
DROP ROLE IF EXISTS clerk; CREATE ROLE clerk LOGIN;
GRANT SELECT, INSERT, UPDATE, DELETE ON "Shippers", "Audit" TO clerk;
ALTER TABLE "Shippers" ENABLE ROW LEVEL SECURITY;
CREATE POLICY see ON "Shippers" FOR SELECT USING (true);
CREATE POLICY change ON "Shippers" FOR UPDATE USING ("ShipperID" <> 2);
)sql");
    const auto table =
        Open("Shippers",
             server_->Conninfo("postgres", "user=clerk options='-c search_path=" + schema_ + "'"));
    std::string message;
    try {
        // A policy's USING condition hides the row from the UPDATE without an error: no row is
        // changed, which looks just like a row that another user has altered. The provider has to
        // find out which of the two it was.
        static_cast<void>(table->Update({2, "Via Costeira", "2"}, {2, "Via Costeira", "22"},
                                        {false, false, true}));
    } catch (const EUpdateConflict&) {
        // Caught before the general handler, so that a conflict wrongly told shows as such in the
        // comparison below.
        message = "(a conflict)";
    } catch (const EProviderError& error) {
        message = error.Message();
    }
    EXPECT_EQ(message, refusal::Refused("a row security policy or a trigger of table "
                                        "\"Shippers\" kept the row from being changed"));
    // Row 1 is allowed by the policy, and its original name does not match the stored one, so here
    // the conflict is real.
    EXPECT_THROW(
        static_cast<void>(table->Update({1, "Changed meanwhile", "1"}, {1, "Cargas Lua Nova", "11"},
                                        {false, true, true})),
        EUpdateConflict);
    // The tables go first, because the role still holds rights on them.
    Execute("DROP TABLE \"Shippers\", \"Audit\"; DROP ROLE clerk");
}

// A table whose writes tell on themselves: "Audit" gets one row for each write a statement of
// ours makes (not for those its triggers make), whatever the answer that reached us. A BEFORE
// trigger changes the name written and an AFTER INSERT trigger changes the new row again, so
// that the row stored is never the row sent.
constexpr const char* kSettled = R"sql(
CREATE TABLE "T" ("ID" integer PRIMARY KEY,
                  "Amount" numeric(12, 4), "Code" char(10), "Name" varchar(20));
INSERT INTO "T" VALUES (1, 1.5, 'ab', 'ANA');
CREATE TABLE "Audit" ("What" text);
CREATE FUNCTION audit() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN IF pg_trigger_depth() = 1 THEN INSERT INTO "Audit" VALUES (TG_OP); END IF; RETURN NULL; END $$;
CREATE TRIGGER audit AFTER INSERT OR UPDATE OR DELETE ON "T" FOR EACH ROW EXECUTE FUNCTION audit();
CREATE FUNCTION shout() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN NEW."Name" := upper(NEW."Name"); RETURN NEW; END $$;
CREATE TRIGGER shout BEFORE INSERT OR UPDATE ON "T" FOR EACH ROW EXECUTE FUNCTION shout();
CREATE FUNCTION mark() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN UPDATE "T" SET "Code" = 'marked' WHERE "ID" = NEW."ID"; RETURN NULL; END $$;
CREATE TRIGGER mark AFTER INSERT ON "T" FOR EACH ROW EXECUTE FUNCTION mark();
)sql";

// Each write, its answer lost after the statement, after the commit, or in a crash of the
// server, then the server unreachable for a number of posts: posted again until it succeeds,
// it is written exactly once and the row it returns is the row stored.
TEST_F(PostgresProviderTest, AWriteWhoseAnswerWasLostIsWrittenExactlyOnceHoweverOftenItIsPosted) {
    enum class Op { kInsert, kUpdate, kDelete };
    // kStatement loses the answer before the commit has been asked for, kCommit loses the answer
    // to the commit, and kCrash holds that answer back while the server is killed and recovers.
    enum class Cut { kStatement, kCommit, kCrash };
    struct Variant {
        const char* name;
        // The position in the row of the one value a case writes.
        std::size_t column;
        Value value;
    };
    // Each value is stored differently from how it is sent, or changes how the row is found: 2.25
    // becomes 2.2500, the char is filled up with blanks, the trigger turns bia into BIA, and the
    // key moves from 1 to 10. A provider that looked for its lost write by the values it sent
    // would miss it.
    const std::vector<Variant> variants = {
        {"numeric", 1, "2.25"},
        {"char", 2, "xyz"},
        {"trigger-changed", 3, "bia"},
        {"key-changed", 0, 10},
    };
    // The row as it is read, not as the script wrote it: four decimals, and ab with eight blanks
    // to make ten characters.
    const Row read = {1, "1.5000", "ab        ", "ANA"};
    // The table under test goes through the relay, while the checks connect straight to the server
    // and are not disturbed by it.
    test::PgRelay relay(*server_);
    int number = 0;
    for (const Op op : {Op::kInsert, Op::kUpdate, Op::kDelete}) {
        for (const Variant& variant : variants) {
            // The key variant is the one a delete runs with. Nine pairs of operation and variant
            // remain, each with eight combinations of cut and refusals, 72 cases in all.
            if (op == Op::kDelete && variant.column != 0) {
                continue;  // a delete writes no value: once is enough
            }
            for (const Cut cut : {Cut::kStatement, Cut::kCommit, Cut::kCrash}) {
                for (const int refusals : {0, 1, 3}) {
                    if (cut == Cut::kCrash && refusals == 3) {
                        continue;
                    }
                    const char* opName = op == Op::kInsert   ? "insert"
                                         : op == Op::kUpdate ? "update"
                                                             : "delete";
                    const char* cutName = cut == Cut::kStatement ? "after the statement"
                                          : cut == Cut::kCommit  ? "after the commit"
                                                                 : "in a crash";
                    SCOPED_TRACE(std::string(opName) + " " + variant.name + ", answer lost " +
                                 cutName + ", " + std::to_string(refusals) + " failed reconnects");
                    // One case, on a schema of its own; a failed assertion or an exception
                    // ends only it.
                    const auto runCase = [&] {
                        // The number goes on over all the cases, so each finds a fresh table and
                        // an empty audit.
                        const std::string schema = schema_ + "_" + std::to_string(++number);
                        // The cluster commits without waiting for the disk, and such a commit can
                        // be lost when the server is killed. The setup turns waiting on, so that
                        // the tables are still there after the crash.
                        test::PgSession(server_->Conninfo())
                            .Execute("SET synchronous_commit = on; CREATE SCHEMA " + schema +
                                     "; SET search_path = " + schema + "; " + kSettled);
                        const std::string options = "options='-c search_path=" + schema + "'";
                        // Opened before the relay is told to cut anything, so the opening itself
                        // is not disturbed.
                        const auto table = Open("T", relay.Conninfo("postgres", options));
                        // The inserted row has the key 2 and one value more. In the key variant
                        // the lines below replace the 2 by 10.
                        Row row = {2, Value(), Value(), Value()};
                        std::vector<bool> flags = {true, false, false, false};
                        row[variant.column] = variant.value;
                        flags[variant.column] = true;
                        Row edited = read;
                        edited[variant.column] = variant.value;
                        std::vector<bool> changed(4, false);
                        changed[variant.column] = true;
                        // Used for the first post and for each repetition, so the provider gets
                        // the same arguments each time, as from a user who presses the button
                        // again.
                        auto post = [&]() -> Row {
                            if (op == Op::kInsert) {
                                return table->Insert(row, flags);
                            }
                            if (op == Op::kUpdate) {
                                return table->Update(read, edited, changed);
                            }
                            table->Delete(read);
                            // A delete has no row to return; the empty one tells the loop below
                            // that it succeeded.
                            return {};
                        };
                        if (cut == Cut::kCrash) {
                            // The answer is held and not cut, because the client must not learn of
                            // the loss before the server has been killed.
                            relay.HoldAfter("COMMIT");
                        } else {
                            relay.CutAfter(cut == Cut::kStatement ? "pg_current_xact_id"
                                                                  : "COMMIT");
                        }
                        if (cut != Cut::kCrash) {
                            // Set before the post starts, since the provider tries to reconnect as
                            // soon as the cut reaches it. In a crash this has to wait until the
                            // server is up again.
                            relay.Refuse(refusals);
                        }
                        auto first = std::async(std::launch::async, post);
                        if (cut == Cut::kCrash) {
                            if (!relay.WaitHeld()) {
                                // Ends the connection the post is waiting on, so that its thread
                                // can finish. FAIL then leaves this case alone.
                                relay.Drop();
                                FAIL() << "the relay held no answer";
                            }
                            server_->RestartImmediate();
                            // Set before the drop, which is the moment the client notices the loss
                            // and tries again. The server is already running by then, so what the
                            // refusals count is the relay's doing.
                            relay.Refuse(refusals);
                            relay.Drop();
                        }
                        // Empty until a post has succeeded; the empty row of a delete counts as a
                        // success.
                        std::optional<Row> returned;
                        int failed = 0;
                        try {
                            returned = first.get();
                        } catch (const EProviderError& error) {
                            ++failed;
                            EXPECT_NE(error.Message().find("post it again when the server is back"),
                                      std::string::npos)
                                << error.Message();
                        }
                        // Each failed post is expected to use up one refusal. With 3 refusals the
                        // first post and two repetitions fail, and the fourth post succeeds. The
                        // bound ends the loop when a post fails once too often.
                        while (!returned && failed <= refusals) {
                            try {
                                returned = post();
                            } catch (const EProviderError& error) {
                                ++failed;
                                EXPECT_NE(
                                    error.Message().find("post it again when the server is back"),
                                    std::string::npos)
                                    << error.Message();
                            }
                        }
                        ASSERT_TRUE(returned.has_value());
                        // Fewer failures would mean that one post tried to connect more than once,
                        // and more would mean that it failed with the server in reach.
                        EXPECT_EQ(failed, refusals);
                        const std::string what = op == Op::kInsert   ? "INSERT"
                                                 : op == Op::kUpdate ? "UPDATE"
                                                                     : "DELETE";
                        test::PgSession check(server_->Conninfo("postgres", options));
                        // One audit row of the right kind, however many times the write was
                        // posted.
                        EXPECT_EQ(check.Query(R"(SELECT count(*), max("What") FROM "Audit")"),
                                  (std::vector<Row>{{"1", what}}));
                        // Fetches through a new connection without the relay. The fixture's words
                        // name its own schema, so that name is replaced by the case's: own_7
                        // becomes own_7_12, for example.
                        const std::vector<Row> stored =
                            Fetch(*Open("T", Conninfo().replace(Conninfo().find(schema_),
                                                                schema_.size(), schema)));
                        if (op == Op::kDelete) {
                            EXPECT_TRUE(stored.empty());
                        } else {
                            // An insert leaves the script's row beside the new one, while an
                            // update still leaves one row.
                            ASSERT_EQ(stored.size(), op == Op::kInsert ? 2u : 1u);
                            // The last row is the one written, because the inserted keys 2 and 10
                            // both come after 1. It is compared with the row returned, which has
                            // to show what the triggers made of it.
                            EXPECT_EQ(*returned, stored.back());
                        }
                    };
                    try {
                        runCase();
                    } catch (const std::exception& error) {
                        // Recorded as a failure with the trace of its case, and the loops go on
                        // with the next one.
                        ADD_FAILURE() << error.what();
                    }
                    relay.Refuse(0);  // none left for the next case
                }
            }
        }
    }
}

// Rows read in the background: a table of more rows than the first batch, through a reader of
// its own (one snapshot) and through the data set, and a Close while the server still sends.
constexpr const char* kManyShippers = R"sql(
CREATE TABLE "Shippers" (
    "ShipperID"   integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    "CompanyName" varchar(40) NOT NULL,
    "Phone"       varchar(24)
);
INSERT INTO "Shippers" ("CompanyName", "Phone")
    SELECT 'Carrier ' || i, '(11) ' || i FROM generate_series(1, 3000) i;
)sql";

// After its first thousand rows the server would send the next one only ten minutes later.
constexpr const char* kSlowView = R"sql(
CREATE VIEW "Slow" AS
    SELECT i AS "ShipperID", repeat('x', 100) AS "CompanyName",
           CASE WHEN i = 1001 THEN pg_sleep(600)::text END AS "Phone"
    FROM generate_series(1, 2000) i;
)sql";

// Tests of reading in the background, on the same server and with a schema for each test like the
// fixture it extends. Its helpers wait for a reader to reach a known point on the server and run a
// reader until it fails.
class PostgresReadingTest : public PostgresProviderTest {
  protected:
    // Waits until the session named `application` sleeps in the slow view; false if it never
    // does.
    static bool Sleeping(test::PgSession& admin, const std::string& application) {
        // The server shows PgSleep as what a session waits for while it is inside pg_sleep, which
        // tells the reader's session from the table's idle one under the same application name.
        const std::string sql = "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" +
                                application + "' AND wait_event = 'PgSleep'";
        // 250 tries at 20 ms give the session about five seconds.
        for (int i = 0; i < 250; ++i) {
            if (admin.Query(sql) == std::vector<Row>{{"1"}}) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Reads batches of `batch` rows until the reader fails; its message, or a test failure
    // naming `what` when every row was read.
    static std::string FailureOfReading(RowReader& reader, RowStore& rows, std::size_t batch,
                                        const char* what) {
        try {
            // The call in the condition does the work. It returns false when there are no more
            // rows, and the loop is left by an exception when the reading fails.
            while (reader.ReadBatch(rows, batch)) {
            }
            ADD_FAILURE() << what << " succeeded";
        } catch (const EProviderError& error) {
            return error.Message();
        }
        return {};
    }
    // A data set over the test's schema: the provider registered under a name of this test's,
    // with its connection words.
    void Configure(TADOTable& table, const std::string& name, const std::string& extra = {}) {
        // The connection words are made here, so the schema and `extra` are fixed at this moment.
        // Each test registers the name again, because its schema is another one.
        ProviderRegistry::Instance().Register(
            "PgReading", std::make_unique<PostgresProvider>(Conninfo(extra), 300));
        table.SetConnectionString("Provider=PgReading");
        table.SetTableName(name);
    }
};

TEST_F(PostgresReadingTest, TheRowsAfterTheFirstBatchComeFromTheSameSnapshot) {
    Execute(kManyShippers);
    const auto table = Open("Shippers");
    std::unique_ptr<RowReader> reader = table->StartReading();
    RowStore rows(table->Columns().size());
    // A small first batch leaves nearly all the rows unread when the changes below are committed.
    ASSERT_TRUE(reader->ReadBatch(rows, 10));
    ASSERT_EQ(rows.size(), 10u);
    // Another desk's changes, committed while the rows are read, are not seen.
    Execute(R"(UPDATE "Shippers" SET "CompanyName" = 'Changed' WHERE "ShipperID" = 2500;
               DELETE FROM "Shippers" WHERE "ShipperID" = 2800;
               INSERT INTO "Shippers" ("CompanyName") VALUES ('New');)");
    // Our own write goes ahead on the table's connection while the reader holds its snapshot.
    EXPECT_EQ(table->Update({1, "Carrier 1", "(11) 1"}, {1, "Written meanwhile", "(11) 1"},
                            {false, true, false}),
              (Row{1, "Written meanwhile", "(11) 1"}));
    // Reads the rest in batches of another size; a reader need not keep to the size it began with.
    while (reader->ReadBatch(rows, 1000)) {
    }
    // The deleted row 2800 is still counted and the new one is not, so the rows come from the time
    // before both changes.
    ASSERT_EQ(rows.size(), 3000u);
    EXPECT_EQ(rows.Row(0), (Row{1, "Carrier 1", "(11) 1"}));
    // Rows are counted from 0 and the IDs from 1, so index 2499 is the row with ID 2500, which was
    // changed while the reader was open.
    EXPECT_EQ(rows.Get(2499, 1), Value("Carrier 2500"));
    EXPECT_EQ(rows.Row(2799), (Row{2800, "Carrier 2800", "(11) 2800"}));
    EXPECT_EQ(rows.Row(2999), (Row{3000, "Carrier 3000", "(11) 3000"}));
    // The reader's transaction ended with its last row: a new reading sees the changes.
    EXPECT_EQ(Fetch(*table).size(), 3000u);
    // One row was deleted and one added, so there are again 3000. The deleted one came after ID
    // 2500, which therefore keeps its place.
    EXPECT_EQ(Fetch(*table)[2499][1], Value("Changed"));
}

TEST_F(PostgresReadingTest, TheDataSetShowsTheFirstRowsAtOnceAndTheRestArrive) {
    Execute(kManyShippers);
    TADOTable table;
    Configure(table, "Shippers");
    table.Open();
    EXPECT_TRUE(table.Reading());
    // Open returns with the first 256 rows of the 3000 and leaves the others to the background.
    EXPECT_EQ(table.RowsHeld(), 256);
    EXPECT_EQ(table.Field(1).AsString(), "Carrier 1");
    int seen = table.RowsHeld();
    bool grew = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (table.Reading() && std::chrono::steady_clock::now() < deadline) {
        // Rows that have arrived are taken into the data set by this call, so the count is
        // compared after each one. The deadline ends the loop if the reading never finishes.
        table.TakeArrivedRows();
        grew = grew || table.RowsHeld() > seen;
        seen = table.RowsHeld();
    }
    // The rows have to come in while the data set is in use; a data set that stayed at 256 up to
    // the end would fail here.
    EXPECT_TRUE(grew);
    EXPECT_EQ(table.RecordCount(), 3000);
    EXPECT_FALSE(table.Reading());
    table.Last();
    EXPECT_EQ(table.Field(1).AsString(), "Carrier 3000");
}

TEST_F(PostgresReadingTest, CloseWhileTheServerStillSendsEndsTheQueryOnTheServer) {
    Execute(kSlowView);
    test::PgSession admin(server_->Conninfo());
    const std::string sessions =
        "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'slow_reading'";
    {
        TADOTable table;
        Configure(table, "Slow", "application_name=slow_reading");
        table.Open();
        ASSERT_TRUE(table.Reading());
        // The view sends a thousand rows before it sleeps, enough for the first 256.
        EXPECT_EQ(table.RowsHeld(), 256);
        // The reader's query is on the server, sleeping before its next row.
        ASSERT_TRUE(Sleeping(admin, "slow_reading"));
        // The next row is ten minutes away, so closing cannot wait for it: the query has to be
        // stopped on the server.
        table.Close();
        EXPECT_FALSE(table.Reading());
        EXPECT_EQ(table.RecordCount(), 0);
    }
    // The sessions end with their connections; the reader's query did not go on sleeping.
    bool ended = false;
    // Counts the sessions of both the table and its reader. Five seconds are far less than the ten
    // minutes of the sleep, so a query left running would still be seen.
    for (int i = 0; i < 250 && !ended; ++i) {
        ended = admin.Query(sessions) == std::vector<Row>{{"0"}};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(ended) << "a session of the closed table is still on the server";
}

TEST_F(PostgresReadingTest, ASessionEndedWhileRowsArriveIsToldWithTheServerAndTheRowsReadStay) {
    Execute(kSlowView);
    test::PgSession admin(server_->Conninfo());
    // The server trusts this user and never asks for the password. It is in the words so that the
    // message of the failure can be searched for it.
    PostgresProvider provider(Conninfo("application_name=ended_reading password=never-shown"), 300);
    const auto table = provider.OpenTable(ConnectionString::Parse("Provider=PostgreSQL"), {"Slow"});
    std::unique_ptr<RowReader> reader = table->StartReading();
    RowStore rows(table->Columns().size());
    ASSERT_TRUE(reader->ReadBatch(rows, 500));
    // Once the session sleeps, the server has made the thousand rows before the slow one.
    ASSERT_TRUE(Sleeping(admin, "ended_reading"));
    // Ends just the session that sleeps, the reader's; the table's own connection has the same
    // name but is idle.
    admin.Query(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = "
        "'ended_reading' AND wait_event = 'PgSleep'");
    const std::string message =
        FailureOfReading(*reader, rows, 512, "the reading of an ended session");
    const std::string server = DescribeServer(Conninfo());
    // The message describes the server as DescribeServer does, here from words without the
    // password, so both have to give the same text.
    EXPECT_EQ(message.rfind("Cannot read the rows of table \"Slow\" from the " + server + ": ", 0),
              0u)
        << message;
    EXPECT_EQ(message.find("never-shown"), std::string::npos) << message;
    // Whole rows only, those the server sent before it stopped.
    EXPECT_GE(rows.size(), 500u);
    EXPECT_LE(rows.size(), 1000u);
    // The IDs count up from 1, so the last row's ID equals the number of rows when none is missing
    // or doubled.
    EXPECT_EQ(rows.Row(rows.size() - 1)[0], Value(static_cast<std::int64_t>(rows.size())));
}

// A column of each kind the reader takes in its binary form or as its text, at its edges.
constexpr const char* kEveryKind = R"sql(
CREATE TYPE "Mood" AS ENUM ('happy', 'sad');
CREATE DOMAIN "Note" AS text;
CREATE TABLE "Every" ("ID" bigint PRIMARY KEY, "S" smallint, "I" integer, "B" boolean,
    "D" double precision, "R" real, "N" numeric, "Bytes" bytea, "C" char(5), "V" varchar(10),
    "T" text, "U" uuid, "E" "Mood", "M" timestamptz, "Day" date, "At" timestamp, "Dom" "Note");
INSERT INTO "Every" VALUES
    (-9223372036854775808, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
     NULL, NULL, NULL, NULL, NULL),
    (1, -32768, -2147483648, true, 1.7976931348623157e308, 0.1, 2.2500000000, '\x00ff5c0a',
     'ab', E'a\tb\\c', E'\U0001F600 beyond the basic plane\nand a line', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11',
     'happy', '2024-03-31 01:30:00+00', '0044-03-15 BC', 'infinity', 'a note'),
    (9223372036854775807, 32767, 2147483647, false, '-Infinity', '-0', 'NaN', '', '', '', '',
     '00000000-0000-0000-0000-000000000000', 'sad', '2024-02-29 23:59:59.999999+00',
     '2024-02-29', '2024-02-29 23:59:59.999999', '');
)sql";

TEST_F(PostgresReadingTest, EveryKindReadsExactlyWhateverTheBatchesAndTheirEnds) {
    Execute(kEveryKind);
    // UTC fixes the text of the timestamptz column, which depends on the session's time zone.
    const auto table =
        Open("Every", Conninfo("options='-c search_path=" + schema_ + " -c TimeZone=UTC'"));
    // The 17 columns give 18 values, as the timestamptz brings its hidden moment along. The rows
    // hold NULL in every column but the key, then ordinary and extreme values, then the other
    // extremes with empty texts. An empty char(5) is read as five blanks and an empty bytea as no
    // bytes, neither of them as NULL.
    const std::vector<Row> expected = {
        {std::int64_t{INT64_MIN},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {},
         {}},
        {1, -32768, std::int64_t{INT32_MIN}, 1, 1.7976931348623157e308, 0.1, "2.2500000000",
         Blob{0x00, 0xff, 0x5c, 0x0a}, "ab   ", "a\tb\\c",
         "\xF0\x9F\x98\x80 beyond the basic plane\nand a line",
         "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "happy", "2024-03-31 01:30:00",
         "2024-03-31 01:30:00+00", "0044-03-15 BC", "infinity", "a note"},
        {std::int64_t{INT64_MAX}, 32767, std::int64_t{INT32_MAX}, 0,
         -std::numeric_limits<double>::infinity(), -0.0, "NaN", Blob{}, "     ", "", "",
         "00000000-0000-0000-0000-000000000000", "sad", "2024-02-29 23:59:59.999999",
         "2024-02-29 23:59:59.999999+00", "2024-02-29", "2024-02-29 23:59:59.999999", ""},
    };
    // In one read, and a row at a time: every batch ends inside the COPY's rows.
    EXPECT_EQ(Fetch(*table), expected);
    for (const std::size_t batch : {std::size_t{1}, std::size_t{2}}) {
        std::unique_ptr<RowReader> reader = table->StartReading();
        RowStore rows(table->Columns().size());
        std::size_t calls = 0;
        while (reader->ReadBatch(rows, batch)) {
            // True promises a full batch. With batches of 2 the first call gives two rows, and the
            // second adds the third row and returns false, since three rows are not two full
            // batches.
            ASSERT_EQ(rows.size(), ++calls * batch);
        }
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(rows.Row(i), expected[i]) << "row " << i << ", batches of " << batch;
        }
        // Asking again after the end is allowed and adds nothing.
        EXPECT_FALSE(reader->ReadBatch(rows, batch));
    }
    // The comparison above cannot see this, because -0.0 and 0.0 are equal.
    EXPECT_TRUE(std::signbit(Fetch(*table)[2][5].Real()));  // the real -0 keeps its sign
    // A double's NaN is read as NaN.
    Execute(R"(UPDATE "Every" SET "D" = 'NaN' WHERE "ID" = 1)");
    // A NaN equals nothing, so it is tested for instead of being put into the expected rows.
    EXPECT_TRUE(std::isnan(Fetch(*table)[1][4].Real()));
}

// A column whose type another desk changed after the table was opened is read as the text of its
// new type, never as the bytes of another form.
TEST_F(PostgresReadingTest, AColumnWhoseTypeChangedSinceTheOpenIsReadAsItsText) {
    Execute(R"(CREATE TABLE "Changing" ("ID" integer PRIMARY KEY, "Count" integer,
                   "Name" varchar(20), "Flag" boolean);
               INSERT INTO "Changing" VALUES (1, 5, '12', true), (2, 7, 'x', false);)");
    const auto table = Open("Changing");
    // The table was opened with the old types. The server would now send a numeric for an integer,
    // an integer for a text and a text for a boolean, and bytes taken for the old type would give
    // wrong values without an error.
    Execute(R"(ALTER TABLE "Changing" ALTER "Count" TYPE numeric USING "Count" + 0.5,
                   ALTER "Name" TYPE integer USING CASE WHEN "Name" = 'x' THEN 3 ELSE 12 END,
                   ALTER "Flag" TYPE text)");
    // The integer 12 is read as the text "12", and the flag as the word "true" instead of the 1 of
    // a boolean column.
    EXPECT_EQ(Fetch(*table),
              (std::vector<Row>{{1, "5.5", "12", "true"}, {2, "7.5", "3", "false"}}));
}

// A row the server cannot make (a division by zero in a view) ends the reading with the
// server's words after the rows before it, whole.
TEST_F(PostgresReadingTest, AFailureInTheMiddleOfTheRowsIsToldAndTheRowsBeforeItStay) {
    // The divisor 2500 - i is zero in row 2500 only, so the server has sent many rows by the time
    // it fails. The view can be opened, since no row is computed before the reading.
    Execute(R"(CREATE VIEW "Failing" AS
                   SELECT i AS "ID", repeat('y', 50) AS "Name", (1 / (2500 - i))::text AS "Ratio"
                   FROM generate_series(1, 3000) i;)");
    const auto table = Open("Failing");
    std::unique_ptr<RowReader> reader = table->StartReading();
    RowStore rows(table->Columns().size());
    const std::string message =
        FailureOfReading(*reader, rows, 100, "a reading past a failing row");
    EXPECT_EQ(message.rfind("Cannot read the rows of table \"Failing\" from the " +
                                DescribeServer(Conninfo()) + ": ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("division by zero"), std::string::npos) << message;
    // Fewer than 2500 because the failing row is never delivered. How many of those before it
    // arrive is left open.
    ASSERT_LT(rows.size(), 2500u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Integer division as on the server: 1/2499 is 0 for the first row, and only row 2499,
        // with 1/1, gives 1.
        ASSERT_EQ(rows.Row(i), (Row{static_cast<std::int64_t>(i + 1), std::string(50, 'y'),
                                    std::to_string(1 / (2500 - static_cast<int>(i + 1)))}));
    }
}

// Uses two servers of its own, as the primary is stopped for good and the shared server has to go
// on.
TEST(PostgresFailover, TheNextWriteAfterAStandbyIsPromotedGoesToTheNewPrimary) {
    std::string why;
    const std::unique_ptr<test::PgTestServer> primary = test::PgTestServer::Make(why);
    if (!primary) {
        GTEST_SKIP() << why;
    }
    // Filled before the standby is copied from it, so the copy begins with the tables and both
    // rows.
    test::PgSession(primary->Conninfo()).Execute(kAudited);
    const std::unique_ptr<test::PgTestServer> standby =
        test::PgTestServer::MakeStandby(*primary, why);
    ASSERT_TRUE(standby) << why;
    const ConnectionString ado = ConnectionString::Parse("Provider=PostgreSQL");

    // The standby alone opens read-only.
    EXPECT_EQ(PostgresProvider(standby->Conninfo()).OpenTable(ado, {"Shippers"})->ReadOnlyReason(),
              "the server is a standby, which accepts no changes");

    // The standby is named first on purpose. read-write makes libpq pass over a server that
    // accepts no changes, so the same words lead to the primary now and to the standby once it has
    // been promoted.
    const std::string both = "host=" + standby->SocketFolder().string() + "," +
                             primary->SocketFolder().string() +
                             " port=5432,5432 dbname=postgres user=postgres "
                             "target_session_attrs=read-write";
    const auto table = PostgresProvider(both).OpenTable(ado, {"Shippers"});
    ASSERT_TRUE(table->CanModify()) << table->ReadOnlyReason();
    EXPECT_EQ(table->Update({1, "Cargas Lua Nova", "1"}, {1, "Cargas Lua Nova", "11"},
                            {false, false, true}),
              (Row{1, "Cargas Lua Nova", "11"}));
    // A fast stop sends the remaining log to a connected standby before the primary ends, so the
    // first update is on the standby when it is promoted.
    primary->Stop();
    standby->Promote();
    // The connection to the old primary is gone. The provider connects again with the words it was
    // given and finds the one server that now accepts changes.
    EXPECT_EQ(
        table->Update({2, "Via Costeira", "2"}, {2, "Via Costeira", "22"}, {false, false, true}),
        (Row{2, "Via Costeira", "22"}));
    // Both updates are on the new primary: the one made before the change of servers and the one
    // after it.
    EXPECT_EQ(test::PgSession(standby->Conninfo())
                  .Query(R"(SELECT string_agg("Phone", ',' ORDER BY "Phone") FROM "Shippers")"),
              (std::vector<Row>{{"11,22"}}));
}

}  // namespace
}  // namespace qv
