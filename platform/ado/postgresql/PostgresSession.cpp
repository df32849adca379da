#include "platform/ado/postgresql/PostgresSession.h"

#include <algorithm>
#include <chrono>

#include "platform/ado/postgresql/PgDeadline.h"

namespace qv {
namespace {

// How much longer than the busy timeout setting a session up may take before it is cancelled,
// as a write's statement: its own limit, and a second.
constexpr int kAllowanceMs = 3000;

}  // namespace

PgConnection ConnectPg(const std::string& conninfo, int waitMs) {
    const std::string seconds = std::to_string(std::max(2, (waitMs + 999) / 1000));
    // Later words win over earlier ones: the setting's own, expanded from "dbname", come last.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {seconds.c_str(), "quelvar", conninfo.c_str(), nullptr};
    return PgConnection(PQconnectdbParams(keywords, values, 1));
}

std::string PreparePgSession(PGconn* connection, int waitMs) {
    const char* sql =
        "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'; "
        "SET extra_float_digits = 1; SET IntervalStyle = 'postgres'";
    const auto bound = std::chrono::milliseconds(std::max(1, waitMs) + kAllowanceMs);
    PgDeadline deadline(bound, std::chrono::milliseconds(1000));
    const auto start = std::chrono::steady_clock::now();
    PgResult result;
    {
        const PgDeadline::Guard bounded(deadline, connection);
        result = PgResult(PQexec(connection, sql));
    }
    if (result.Status() != PGRES_COMMAND_OK) {
        if (std::chrono::steady_clock::now() - start >= bound) {
            return "the server did not answer within " +
                   std::to_string((bound.count() + 999) / 1000) + " s";
        }
        return result ? result.ErrorText() : PgErrorText(connection);
    }
    return {};
}

std::string ResetPgSession(PGconn* connection, int waitMs) {
    PQreset(connection);
    if (PQstatus(connection) != CONNECTION_OK) {
        return PgErrorText(connection);
    }
    return PreparePgSession(connection, waitMs);
}

}  // namespace qv
