// The seam between the table data set and the engines: the registry holds what was registered,
// provider errors record their raise site, and the database setting chooses where every table
// opens, refusing a password in any of libpq's forms without ever repeating it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestDatabase.h"
#include "app/StandardProviders.h"
#include "platform/ado/DatabaseSettings.h"
#include "platform/ado/DrivePathMapper.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/ado/TADOTable.h"
#include "platform/ado/sqlite/SqliteProvider.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A table of one column and one row, as any engine could give.
class OneRowTable : public ProviderTable {
  public:
    explicit OneRowTable(const std::string& name)
        : ProviderTable(name, {{"ShipperID", FieldType::Integer}}, "it is a test table") {}

  protected:
    void DoFetchAll(RowStore& rows) override {
        rows.BeginRow();
        rows.AddInteger(7);
        rows.EndRow();
    }
    std::vector<Value> DoInsert(const std::vector<Value>& row, const std::vector<bool>&) override {
        return row;
    }
    std::vector<Value> DoUpdate(const std::vector<Value>&, const std::vector<Value>& edited,
                                const std::vector<bool>&) override {
        return edited;
    }
    void DoDelete(const std::vector<Value>&) override {}
    std::optional<std::vector<Value>> DoReadRow(const std::vector<Value>& original) override {
        return original;
    }
};

// Records the connection each open was given.
class RecordingProvider : public Provider {
  public:
    explicit RecordingProvider(std::vector<std::vector<std::pair<std::string, std::string>>>* seen)
        : seen_(seen) {}

  protected:
    std::unique_ptr<ProviderTable> DoOpenTable(const ConnectionString& connection,
                                               const TableRequest& request) override {
        seen_->push_back(connection.Pairs());
        return std::make_unique<OneRowTable>(request.tableName);
    }

  private:
    std::vector<std::vector<std::pair<std::string, std::string>>>* seen_;
};

TEST(ProviderRegistry, HoldsWhatIsRegisteredAndNamesTheKnownOnes) {
    ProviderRegistry registry;
    try {
        static_cast<void>(registry.Find("Microsoft.Jet.OLEDB.4.0"));
        FAIL() << "an empty registry found a provider";
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message(), "The provider \"Microsoft.Jet.OLEDB.4.0\" is not installed.");
    }
    EXPECT_EQ(registry.TryFind("Microsoft.Jet.OLEDB.4.0"), nullptr);

    RegisterStandardProviders(registry);
    EXPECT_NE(dynamic_cast<SqliteProvider*>(&registry.Find("microsoft.jet.oledb.4.0")), nullptr);

    std::vector<std::vector<std::pair<std::string, std::string>>> seen;
    registry.Register("Acme.Engine", std::make_unique<RecordingProvider>(&seen));
    Provider* first = registry.TryFind("ACME.ENGINE");
    ASSERT_NE(first, nullptr);
    registry.Register("acme.engine", std::make_unique<RecordingProvider>(&seen));
    EXPECT_NE(registry.TryFind("Acme.Engine"), first) << "a name given again is replaced";
    try {
        static_cast<void>(registry.Find("Other.Engine"));
        FAIL();
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message(),
                  "The provider \"Other.Engine\" is not installed; the known providers are "
                  "\"Microsoft.Jet.OLEDB.4.0\", \"PostgreSQL\", \"Acme.Engine\".");
    }
}

[[gnu::noinline]] const void* ProviderErrorRaisedAtFirstSite() {
    try {
        throw EProviderError("first", "23505");
    } catch (const Exception& e) {
        return e.RaiseAddress();
    }
}

[[gnu::noinline]] const void* ProviderErrorRaisedAtSecondSite() {
    try {
        throw EProviderError("second", "40001");
    } catch (const Exception& e) {
        return e.RaiseAddress();
    }
}

TEST(ProviderError, RecordsItsRaiseSiteAndTheEnginesTextCode) {
    const void* first = ProviderErrorRaisedAtFirstSite();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, ProviderErrorRaisedAtSecondSite()) << "both raises report one address";
    EXPECT_EQ(ProviderErrorRaisedAtFirstSite(), first) << "one site, two addresses";
    const ModuleAddress where = RaiseAddressInModule(first);
    EXPECT_TRUE(where.mainProgram);
    EXPECT_EQ(where.moduleName, "test_ado");

    try {
        throw EProviderError("refused", "23505", "duplicate key", "INSERT ...");
    } catch (const EProviderError& error) {
        EXPECT_STREQ(error.ClassName(), "EProviderError");
        EXPECT_EQ(error.EngineCode(), "23505");
        EXPECT_EQ(error.EngineText(), "duplicate key");
        EXPECT_EQ(error.Statement(), "INSERT ...");
    }
}

constexpr const char* kOrigin = "the file /etc/xdg/quelvar/quelvar.conf";

DatabaseSettings FromDatabase(const std::string& value) {
    ProgramSettings found;
    found.database = FoundSetting{value, kOrigin};
    return DatabaseSettings::From(found);
}

TEST(DatabaseSettings, EachFormOfAConnectionChoosesPostgreSql) {
    const struct {
        const char* value;
        const char* dataSource;
    } cases[] = {
        {"postgresql://db1.office.lan/shipping", "postgresql://db1.office.lan/shipping"},
        {"postgres://clerk@db1:5433/shipping?sslmode=require&passfile=/srv/pgpass",
         "postgres://clerk@db1:5433/shipping?sslmode=require&passfile=/srv/pgpass"},
        {"postgresql://db1,db2/shipping?target_session_attrs=read-write",
         "postgresql://db1,db2/shipping?target_session_attrs=read-write"},
        {"postgresql:///shipping?host=/run/postgresql",
         "postgresql:///shipping?host=/run/postgresql"},
        // A ':' after the credentials' end is a port or part of the path, not a password.
        {"postgresql://db1:5432/a:b", "postgresql://db1:5432/a:b"},
        {"host=db1 dbname=shipping user=clerk", "host=db1 dbname=shipping user=clerk"},
        {"  host = db1   dbname='ship ping'  ", "host = db1   dbname='ship ping'"},
        {"dbname='it\\'s' passfile=/home/clerk/.pgpass",
         "dbname='it\\'s' passfile=/home/clerk/.pgpass"},
        {"service=office", "service=office"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const DatabaseSettings settings = FromDatabase(c.value);
        EXPECT_EQ(settings.provider, "PostgreSQL");
        EXPECT_EQ(settings.dataSource, c.dataSource);
        EXPECT_EQ(settings.origin, kOrigin);
    }
}

TEST(DatabaseSettings, NoneOrEmptyKeepsEachTablesOwnFile) {
    EXPECT_TRUE(DatabaseSettings::From({}).provider.empty());
    for (const char* value : {"", "   "}) {
        const DatabaseSettings settings = FromDatabase(value);
        EXPECT_TRUE(settings.provider.empty());
        EXPECT_TRUE(settings.dataSource.empty());
    }
}

TEST(DatabaseSettings, PasswordInAnyFormIsRefusedWithoutShowingIt) {
    const struct {
        const char* value;
        const char* where;
    } cases[] = {
        {"host=db1 dbname=shipping password=S3cr3t-x", "a password= word"},
        {"host=db1 password = 'S3cr3t-x y'", "a password= word"},
        {"postgresql://clerk:S3cr3t-x@db1/shipping", "a password in the URI"},
        {"postgres://clerk:S3cr3t-x@db1", "a password in the URI"},
        {"postgresql://db1/shipping?sslmode=require&password=S3cr3t-x", "a password in the URI"},
        {"postgresql://db1/shipping?pass%77ord=S3cr3t-x", "a password in the URI"},
        {"postgresql://db1/shipping?%70assword=S3cr3t-x", "a password in the URI"},
        // A '?' in the user part or in a bracketed host does not start the query for libpq.
        {"postgresql://clerk?@%2Ftmp%2Fpg/office?password=S3cr3t-x&user=clerk",
         "a password in the URI"},
        {"postgresql://[::1?]/office?password=S3cr3t-x", "a password in the URI"},
        {"host=db1 password=", "a password= word"},
        {"host=db1 sslpassword=S3cr3t-x", "an sslpassword= word"},
        {"postgresql://db1/x?sslpassword=S3cr3t-x", "the password of a key file in the URI"},
        // Commas are no separator to libpq: the password is a word of its own.
        {"host=/tmp/pg, password=S3cr3t-x", "a password= word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        try {
            static_cast<void>(FromDatabase(c.value));
            ADD_FAILURE() << "a password was accepted";
        } catch (const ESettingsError& error) {
            EXPECT_EQ(error.Message(),
                      std::string("The database setting from ") + kOrigin + " holds a password (" +
                          c.where +
                          "); passwords are not kept in the program's settings. Leave it out and "
                          "give it through libpq's own means: a line in ~/.pgpass (readable by "
                          "you alone, mode 0600) or in the file PGPASSFILE names, the service "
                          "file (~/.pg_service.conf) with service=NAME, or the environment "
                          "variable PGPASSWORD.");
            EXPECT_EQ(error.Message().find("S3cr3t"), std::string::npos);
        }
    }
}

TEST(DatabaseSettings, WhatIsNoConnectionIsRefusedWithoutRepeatingIt) {
    const struct {
        const char* value;
        const char* message;
    } cases[] = {
        {"C:\\Dados\\NWIND.MDB",
         "is not a PostgreSQL connection: give a postgresql:// URI, libpq's key=value words such "
         "as \"host=db1 dbname=office\", or service=NAME; or leave it empty to open the file "
         "each table's connection string names."},
        // Not the URI prefix libpq knows: read as words, and the first is not keyword=value.
        {"Postgresql://clerk:S3cr3t@db1/shipping", "is not a PostgreSQL connection: give"},
        {"host=db1 S3cr3t", "is not a PostgreSQL connection: a word in it is not keyword=value"},
        {"host=db1 dbname='S3cr3t", "a quoted value in it has no closing quote;"},
        {"host=db1 S3cr3t=x", "it holds a word libpq does not know;"},
        {"sslpassword=S3cr3t bogus=1", "it holds a word libpq does not know;"},
        {"postgresql://db1/x?S3cr3t=1", "it holds a word libpq does not know;"},
        {"postgresql://[S3cr3t/x", "its URI is malformed;"},
        {"postgresql://db1/x%zzS3cr3t", "its URI is malformed;"},
        // libpq's words are spelt in lower case: any other spelling is no word of its own.
        {"service=office PASSWORD=S3cr3t-x", "it holds a word libpq does not know;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        try {
            static_cast<void>(FromDatabase(c.value));
            ADD_FAILURE() << "accepted";
        } catch (const ESettingsError& error) {
            EXPECT_NE(error.Message().find(c.message), std::string::npos) << error.Message();
            EXPECT_EQ(error.Message().rfind(std::string("The database setting from ") + kOrigin, 0),
                      0u);
            EXPECT_EQ(error.Message().find("S3cr3t"), std::string::npos);
            EXPECT_EQ(error.Message().find("Dados"), std::string::npos);
        }
    }
}

TEST(DatabaseSettings, DriveCFromTheSettingsUnlessTheEnvironmentSetsIt) {
    test::TempFolder temp;
    ProgramSettings found;
    found.driveC = FoundSetting{(temp / "office").string(), kOrigin};
    EXPECT_EQ(DrivePathMapper(DatabaseSettings::From(found).drives).Map("C:\\ship.mdb"),
              temp / "office" / "ship.mdb");
    found.driveFolders['C'] = (temp / "mine").string();  // QUELVAR_DRIVE_C
    EXPECT_EQ(DrivePathMapper(DatabaseSettings::From(found).drives).Map("C:\\ship.mdb"),
              temp / "mine" / "ship.mdb");

    found.driveC = FoundSetting{"drive_c", kOrigin};
    try {
        static_cast<void>(DatabaseSettings::From(found));
        FAIL() << "a relative drive_c was accepted";
    } catch (const ESettingsError& error) {
        EXPECT_EQ(error.Message(),
                  std::string("The drive_c setting from ") + kOrigin +
                      " is \"drive_c\", which is not an absolute folder path; give the folder "
                      "that stands for drive C: from the root, such as /srv/quelvar/drive_c.");
    }
}

constexpr const char* kStored =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Dados\\NWIND.MDB;Persist Security "
    "Info=False";

TEST(DatabaseSettings, ChosenDatabaseOpensEveryTableAndLeavesTheConnectionStringAsStored) {
    std::vector<std::vector<std::pair<std::string, std::string>>> seen;
    ProviderRegistry::Instance().Register("Acme.Server",
                                          std::make_unique<RecordingProvider>(&seen));
    DatabaseSettings chosen;
    chosen.provider = "Acme.Server";
    chosen.dataSource = "host=db1 dbname=shipping";
    chosen.origin = kOrigin;

    TADOTable table;
    table.SetConnectionString(kStored);
    table.SetTableName("Shippers");
    table.UseDatabaseSettings(chosen);
    table.Open();
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.ConnectionString(), kStored);
    ASSERT_EQ(seen.size(), 1u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Provider", "Acme.Server"}, {"Data Source", "host=db1 dbname=shipping"}};
    EXPECT_EQ(seen[0], expected);
    table.Close();
    EXPECT_EQ(table.ConnectionString(), kStored);
}

TEST(DatabaseSettings, PostgreSqlChosenOpensOnTheBuiltInProvider) {
    ASSERT_NE(ProviderRegistry::Instance().TryFind(kPostgreSqlProvider), nullptr);
    TADOTable table;
    table.SetConnectionString(kStored);
    table.SetTableName("Shippers");
    table.UseDatabaseSettings(FromDatabase("service=quelvar_no_such_service"));
    try {
        table.Open();
        FAIL() << "opened a database that is not there";
    } catch (const EProviderError& error) {
        // The provider's own start-up error: the service it was given, not the stored file.
        EXPECT_EQ(error.Message(),
                  "Cannot open the database on the local server (service "
                  "\"quelvar_no_such_service\"), the default database: the service is not "
                  "described in any service file libpq reads (definition of service "
                  "\"quelvar_no_such_service\" not found): ~/.pg_service.conf, the file "
                  "PGSERVICEFILE names, and pg_service.conf in the folder PGSYSCONFDIR names, "
                  "else /etc/postgresql-common.");
    }
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.ConnectionString(), kStored);
}

// Records the request each open was given.
class RequestRecordingProvider : public Provider {
  public:
    explicit RequestRecordingProvider(std::vector<TableRequest>* seen) : seen_(seen) {}

  protected:
    std::unique_ptr<ProviderTable> DoOpenTable(const ConnectionString&,
                                               const TableRequest& request) override {
        seen_->push_back(request);
        return std::make_unique<OneRowTable>(request.tableName);
    }

  private:
    std::vector<TableRequest>* seen_;
};

// What an open needs of the settings found at start (the busy timeout, the drive folders) comes
// with the open's request, and the data set's report file with its result. The settings reach
// the table down its owner tree, as a form's tables get the application's.
TEST(DatabaseSettings, TheTableHandsTheSettingsDownWithEachOpen) {
    test::TempFolder temp;
    std::vector<TableRequest> seen;
    ProviderRegistry::Instance().Register("Acme.Recorder",
                                          std::make_unique<RequestRecordingProvider>(&seen));
    ProgramSettings found;
    found.busyTimeout = FoundSetting{"1234", "the environment variable QUELVAR_BUSY_TIMEOUT_MS"};
    found.driveFolders['D'] = "/srv/dados";
    found.dataHome = "/xdg/data";
    found.allRowsReport = (temp / "report.txt").string();
    TComponent root;  // the application, say
    TComponent& form = root.CreateComponent<TComponent>();
    TADOTable& table = form.CreateComponent<TADOTable>();
    table.SetConnectionString("Provider=Acme.Recorder;Data Source=D:\\x.mdb");
    table.SetTableName("Shippers");
    root.UseSettings(&found);
    table.Open();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].busyTimeoutMs, 1234);
    EXPECT_EQ(DrivePathMapper(seen[0].drives).Map("D:\\x.mdb"), fs::path("/srv/dados/x.mdb"));
    EXPECT_EQ(DrivePathMapper(seen[0].drives).DriveFolder('C'),
              fs::path("/xdg/data/quelvar/drive_c"));
    EXPECT_EQ(test::ReadFile(temp / "report.txt"), "all rows held: 1\n");
    // Reopened with no settings handed down any more: the defaults.
    table.Close();
    root.UseSettings(nullptr);
    table.Open();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].busyTimeoutMs, kDefaultBusyTimeoutMs);
    EXPECT_TRUE(seen[1].drives.mapped.empty());
    EXPECT_EQ(test::ReadFile(temp / "report.txt"), "all rows held: 1\n");
    // The nearest settings on the way up win: the form's over the root's, the table's own over
    // both.
    table.Close();
    root.UseSettings(&found);
    ProgramSettings formFound;
    formFound.busyTimeout = FoundSetting{"55", "the form"};
    form.UseSettings(&formFound);
    table.Open();
    table.Close();
    table.UseDatabaseSettings(test::WithBusyTimeout(77));
    table.Open();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].busyTimeoutMs, 55);
    EXPECT_TRUE(seen[2].drives.mapped.empty());
    EXPECT_EQ(seen[3].busyTimeoutMs, 77);
}

}  // namespace
}  // namespace qv
