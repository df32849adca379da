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
// the bare UPDATE) and "pg_post_ratio: X" (medians); the ways of
// reading are printed before, each with its median time. QUELVAR_BENCH_ROWS overrides the
// row count.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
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
        std::map<std::string, std::vector<double>> times;
        for (int turn = 0; turn < 5; ++turn) {
            for (const auto& [name, read] : bareReads) {
                times[name].push_back(Seconds([&] { static_cast<void>(read()); }));
            }
            {
                const auto table = qv::PostgresProvider(conninfo).OpenTable(ado, {"Shippers"});
                times["provider fetch alone"].push_back(Seconds([&] {
                    qv::RowStore store(table->Columns().size());
                    table->FetchAll(store);
                }));
            }
            times["provider"].push_back(Seconds([&] {
                const auto table = qv::PostgresProvider(conninfo).OpenTable(ado, {"Shippers"});
                qv::RowStore store(table->Columns().size());
                table->FetchAll(store);
                if (store.size() != static_cast<std::size_t>(rows)) {
                    throw std::runtime_error("the provider did not fetch every row");
                }
            }));
        }
        double fastest = 0;
        for (const auto& [name, read] : bareReads) {
            const double median = Median(times[name]);
            std::printf("bare %s: %.1f ms\n", name.c_str(), median * 1e3);
            fastest = fastest == 0 || median < fastest ? median : fastest;
        }
        const double ours = Median(times["provider"]);
        std::printf("provider open and fetch: %.1f ms (the fetch alone: %.1f ms)\n", ours * 1e3,
                    Median(times["provider fetch alone"]) * 1e3);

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
