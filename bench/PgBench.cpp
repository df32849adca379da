// The PostgreSQL provider against bare libpq in the same process, side by side, on a server the
// program starts itself (as the tests do: a cluster in a temporary folder, a Unix socket only):
//  - every row of a one-million-row Shippers table held in a row store through the provider
//    (open and fetch) vs the fastest bare libpq read of the same rows: all rows in one result,
//    single-row mode, COPY in text and COPY in binary, each just receiving the rows; in turns;
//  - one update of a row through the provider vs the bare parameterised UPDATE in its own
//    transaction, in turns; and, beside them, the least any write costs that learns its
//    transaction's id before COMMIT is sent (so that a lost answer can be settled, never
//    written twice): a prepared UPDATE returning the id, then COMMIT, in two round trips.
//    The provider waits a moment on the CPU for each answer before it sleeps (PgAnswerWait);
//    the bare peers sleep in libpq at once, as a plain client does.
// The last lines are "pg_open_1m_ratio: X", "pg_post_floor_ratio: X" (that least write against
// the bare UPDATE) and "pg_post_ratio: X" (medians); the ways of reading are printed before,
// each with its median time and the median CPU time of this process and of the server's (the
// slower of the two sets the pace). QUELVAR_BENCH_ROWS overrides the row count.
#include <libpq-fe.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MedianReporter.h"
#include "PgTestServer.h"
#include "platform/ado/postgresql/PostgresProvider.h"

namespace {

using Clock = std::chrono::steady_clock;
using qv::bench::Median;

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The CPU time this process has used, in seconds.
double ClientCpu() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The CPU time the server's processes have used, in seconds: the postmaster's, that of its
// children it has waited for, and that of those still running (to the clock's tick).
double ServerCpu(int postmaster) {
    auto ticks = [](int pid, int& parent, bool withChildren) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos) {
            return 0.0;
        }
        std::vector<std::string> fields;
        std::size_t at = close + 2;
        while (at < text.size() && fields.size() < 16) {
            const std::size_t space = text.find(' ', at);
            fields.push_back(text.substr(at, space - at));
            at = space == std::string::npos ? text.size() : space + 1;
        }
        if (fields.size() < 15) {
            return 0.0;
        }
        // After the name: state, ppid, ... utime is the 12th field, stime the 13th, then the
        // waited-for children's.
        parent = std::stoi(fields[1]);
        double sum = std::stod(fields[11]) + std::stod(fields[12]);
        if (withChildren) {
            sum += std::stod(fields[13]) + std::stod(fields[14]);
        }
        return sum;
    };
    int parent = 0;
    double total = ticks(postmaster, parent, true);
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const int pid = std::atoi(entry->d_name);
            if (pid > 0 && pid != postmaster) {
                const double own = ticks(pid, parent, false);
                if (parent == postmaster) {
                    total += own;
                }
            }
        }
        closedir(proc);
    }
    return total / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class Bare {
  public:
    explicit Bare(const std::string& conninfo) : connection_(PQconnectdb(conninfo.c_str())) {
        if (PQstatus(connection_) != CONNECTION_OK) {
            throw std::runtime_error(PQerrorMessage(connection_));
        }
    }
    ~Bare() { PQfinish(connection_); }
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;
    PGconn* Handle() const { return connection_; }
    void Run(const char* sql) {
        PGresult* result = PQexec(connection_, sql);
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            throw std::runtime_error(std::string(sql) + ": " + PQerrorMessage(connection_));
        }
    }

  private:
    PGconn* connection_;
};

constexpr const char* kSelect =
    R"(SELECT "ShipperID", "CompanyName", "Phone" FROM "Shippers" ORDER BY "ShipperID")";

// Each bare read receives every row and touches each value's length, no more.
std::size_t ReadWhole(Bare& bare) {
    PGresult* result = PQexec(bare.Handle(), kSelect);
    std::size_t bytes = 0;
    for (int r = 0; r < PQntuples(result); ++r) {
        for (int c = 0; c < 3; ++c) {
            bytes += static_cast<std::size_t>(PQgetlength(result, r, c));
        }
    }
    PQclear(result);
    return bytes;
}

std::size_t ReadSingleRows(Bare& bare) {
    PQsendQuery(bare.Handle(), kSelect);
    PQsetSingleRowMode(bare.Handle());
    std::size_t bytes = 0;
    while (PGresult* result = PQgetResult(bare.Handle())) {
        if (PQresultStatus(result) == PGRES_SINGLE_TUPLE) {
            for (int c = 0; c < 3; ++c) {
                bytes += static_cast<std::size_t>(PQgetlength(result, 0, c));
            }
        }
        PQclear(result);
    }
    return bytes;
}

std::size_t ReadCopy(Bare& bare, bool binary) {
    const std::string sql =
        std::string("COPY (") + kSelect + ") TO STDOUT" + (binary ? " (FORMAT binary)" : "");
    PQclear(PQexec(bare.Handle(), sql.c_str()));
    std::size_t bytes = 0;
    char* buffer = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(bare.Handle(), &buffer, 0)) > 0) {
        bytes += static_cast<std::size_t>(length);
        PQfreemem(buffer);
    }
    while (PGresult* rest = PQgetResult(bare.Handle())) {
        PQclear(rest);
    }
    return bytes;
}

// The bare two round trips of a write whose id is known before its COMMIT: BEGIN and the
// prepared "floor" statement, flushed; then COMMIT and a Sync.
void TwoRoundTrips(Bare& bare, const char* const values[2]) {
    PGconn* h = bare.Handle();
    PQenterPipelineMode(h);
    PQsendQueryParams(h, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryPrepared(h, "floor", 2, values, nullptr, nullptr, 0);
    PQsendFlushRequest(h);
    PQflush(h);
    for (int results = 0; results < 2; ++results) {
        PQclear(PQgetResult(h));
        PQclear(PQgetResult(h));  // the end of that statement's results
    }
    PQsendQueryParams(h, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(h);
    for (;;) {
        PGresult* result = PQgetResult(h);
        const bool synced = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
        PQclear(result);
        if (synced || (result == nullptr && PQstatus(h) != CONNECTION_OK)) {
            break;
        }
    }
    PQexitPipelineMode(h);
}

}  // namespace

int main() {
    try {
        std::string why;
        const std::unique_ptr<qv::test::PgTestServer> server = qv::test::PgTestServer::Make(why);
        if (!server) {
            std::fprintf(stderr, "bench_pg: %s\n", why.c_str());
            return 1;
        }
        int rows = 1'000'000;
        if (const char* set = std::getenv("QUELVAR_BENCH_ROWS")) {
            rows = std::atoi(set);
        }
        const std::string conninfo = server->Conninfo();
        Bare bare(conninfo);
        bare.Run(R"(CREATE TABLE "Shippers" (
            "ShipperID" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
            "CompanyName" varchar(40) NOT NULL, "Phone" varchar(24)))");
        bare.Run(("INSERT INTO \"Shippers\" (\"CompanyName\", \"Phone\") SELECT 'Shipper ' || i, "
                  "CASE WHEN i % 10 = 0 THEN NULL ELSE '(11) ' || lpad(i::text, 9, '0') END "
                  "FROM generate_series(1, " +
                  std::to_string(rows) + ") i")
                     .c_str());
        bare.Run(R"(VACUUM ANALYZE "Shippers")");
        std::printf("sample: %d rows\n", rows);

        const qv::ConnectionString ado = qv::ConnectionString::Parse("Provider=PostgreSQL");
        const std::map<std::string, std::function<std::size_t()>> bareReads = {
            {"whole result", [&] { return ReadWhole(bare); }},
            {"single-row mode", [&] { return ReadSingleRows(bare); }},
            {"COPY text", [&] { return ReadCopy(bare, false); }},
            {"COPY binary", [&] { return ReadCopy(bare, true); }},
        };
        // Wall time, and the CPU time of this process and of the server's, for each way.
        struct Spent {
            std::vector<double> wall, client, server;
        };
        std::map<std::string, Spent> spent;
        const int postmaster = server->PostmasterPid();
        auto measure = [&](const std::string& name, const std::function<void()>& work) {
            const double serverBefore = ServerCpu(postmaster);
            const double clientBefore = ClientCpu();
            Spent& into = spent[name];
            into.wall.push_back(Seconds(work));
            into.client.push_back(ClientCpu() - clientBefore);
            // The reader's server process ends with it: let the server count its time.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            into.server.push_back(ServerCpu(postmaster) - serverBefore);
        };
        // Every way in each turn, each turn starting one way later, so that no way always
        // follows the same other (the server's speed swings with what ran just before).
        std::vector<std::pair<std::string, std::function<void()>>> ways;
        for (const auto& [name, read] : bareReads) {
            ways.emplace_back("bare " + name, [&read = read] { static_cast<void>(read()); });
        }
        std::unique_ptr<qv::ProviderTable> opened;
        ways.emplace_back("provider fetch alone", [&] {
            qv::RowStore store(opened->Columns().size());
            opened->FetchAll(store);
        });
        ways.emplace_back("provider open and fetch", [&] {
            const auto table = qv::PostgresProvider(conninfo).OpenTable(ado, {"Shippers"});
            qv::RowStore store(table->Columns().size());
            table->FetchAll(store);
            if (store.size() != static_cast<std::size_t>(rows)) {
                throw std::runtime_error("the provider did not fetch every row");
            }
        });
        constexpr int kTurns = 12;
        for (int turn = 0; turn < kTurns; ++turn) {
            for (std::size_t i = 0; i < ways.size(); ++i) {
                const auto& [name, work] = ways[(i + static_cast<std::size_t>(turn)) % ways.size()];
                if (name == "provider fetch alone") {
                    opened = qv::PostgresProvider(conninfo).OpenTable(ado, {"Shippers"});
                }
                measure(name, work);
                opened.reset();
            }
        }
        double fastest = 0;
        for (const auto& [name, read] : bareReads) {
            const double median = Median(spent["bare " + name].wall);
            fastest = fastest == 0 || median < fastest ? median : fastest;
        }
        for (const auto& [name, times] : spent) {
            std::printf("%s: %.1f ms (CPU: client %.1f ms, server %.1f ms)\n", name.c_str(),
                        Median(times.wall) * 1e3, Median(times.client) * 1e3,
                        Median(times.server) * 1e3);
        }
        const double ours = Median(spent["provider open and fetch"].wall);

        const auto table = qv::PostgresProvider(conninfo).OpenTable(ado, {"Shippers"});
        std::vector<double> posts;
        std::vector<double> bares;
        std::vector<double> floors;
        PQclear(PQprepare(bare.Handle(), "floor",
                          R"(UPDATE "Shippers" SET "Phone" = $1 WHERE "ShipperID" = $2 )"
                          "RETURNING pg_catalog.pg_current_xact_id()",
                          2, nullptr));
        std::vector<qv::Value> original = {1, "Shipper 1", "(11) 000000001"};
        for (int i = 0; i < 400; ++i) {
            std::vector<qv::Value> edited = original;
            edited[2] = "(11) " + std::to_string(i);
            posts.push_back(Seconds([&] {
                original = table->Update(original, edited, {false, false, true});
            }));
            const std::string phone = "(21) " + std::to_string(i);
            const char* values[] = {phone.c_str(), "2"};
            bares.push_back(Seconds([&] {
                PGresult* result = PQexecParams(
                    bare.Handle(), R"(UPDATE "Shippers" SET "Phone" = $1 WHERE "ShipperID" = $2)",
                    2, nullptr, values, nullptr, nullptr, 0);
                PQclear(result);
            }));
            const std::string floorPhone = "(31) " + std::to_string(i);
            const char* floorValues[] = {floorPhone.c_str(), "3"};
            floors.push_back(Seconds([&] { TwoRoundTrips(bare, floorValues); }));
        }
        std::printf("provider post: %.1f us, bare update: %.1f us, the least write: %.1f us\n",
                    Median(posts) * 1e6, Median(bares) * 1e6, Median(floors) * 1e6);
        std::printf("pg_open_1m_ratio: %.3f\n", ours / fastest);
        std::printf("pg_post_floor_ratio: %.3f\n", Median(floors) / Median(bares));
        std::printf("pg_post_ratio: %.3f\n", Median(posts) / Median(bares));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_pg: %s\n", error.what());
        return 1;
    }
    return 0;
}
