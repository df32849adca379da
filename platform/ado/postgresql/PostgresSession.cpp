/*
 * Opens libpq connections and readies their sessions so that values travel as text in one fixed
 * form. ConnectPg only connects; PreparePgSession must follow it, and asks CheckPgPooler whether
 * the session is really its own before setting anything on it. One table, kSettings, feeds both
 * the session-wide SET statements and the per-transaction list of PgLocalSettingsSql, so the two
 * cannot drift apart. ResetPgSession goes through the same preparation again on an existing
 * handle.
 */
#include "platform/ado/postgresql/PostgresSession.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/ado/postgresql/PgDeadline.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

// How much longer than the busy timeout setting a session up may take before it is cancelled,
// as a write's statement: its own limit, and a second.
constexpr int kAllowanceMs = 3000;

// The settings of PgLocalSettingsSql, by name and value.
constexpr const char* kSettings[][2] = {{"DateStyle", "ISO, YMD"},
                                        {"bytea_output", "hex"},
                                        {"extra_float_digits", "1"},
                                        {"IntervalStyle", "postgres"}};

// The same settings for the whole session.
std::string SessionSettingsSql() {
    std::string sql;
    for (const auto& setting : kSettings) {
        sql +=
            std::string(sql.empty() ? "" : "; ") + "SET " + setting[0] + " = '" + setting[1] + "'";
    }
    return sql;
}

}  // namespace

PgConnection ConnectPg(const std::string& conninfo, int waitMs) {
    // Rounded up to whole seconds: 2500 ms gives 3, and 0 gives the floor of 2.
    const std::string seconds = std::to_string(std::max(2, (waitMs + 999) / 1000));
    // Later words win over earlier ones: the setting's own, expanded from "dbname", come last.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname",
                              "client_encoding", nullptr};
    const char* values[] = {seconds.c_str(), "quelvar", conninfo.c_str(), "UTF8", nullptr};
    return PgConnection(PQconnectdbParams(keywords, values, 1));
}

std::optional<bool> CheckPgPooler(PGconn* connection) {
    // The last argument, 0, asks for a text result, which the comparison below relies on.
    const PgResult pid(PQexecParams(connection, "SELECT pg_catalog.pg_backend_pid()", 0, nullptr,
                                    nullptr, nullptr, nullptr, 0));
    if (pid.Status() != PGRES_TUPLES_OK || PQntuples(pid.Handle()) != 1) {
        return std::nullopt;
    }
    return std::string(PQgetvalue(pid.Handle(), 0, 0)) != std::to_string(PQbackendPID(connection));
}

const std::string& PgLocalSettingsSql() {
    // Built once, on the first call. The values hold no quotes, so they are joined in unescaped;
    // the final `true` makes set_config last for the transaction only.
    static const std::string sql = [] {
        std::string list;
        for (const auto& setting : kSettings) {
            list += std::string(list.empty() ? "" : ", ") + "pg_catalog.set_config('" + setting[0] +
                    "', '" + setting[1] + "', true)";
        }
        return list;
    }();
    return sql;
}

std::string PreparePgSession(PGconn* connection, int waitMs, bool& pooled) {
    // A wait of 5000 ms gives 8000; zero or a negative one gives 3001.
    const auto bound = std::chrono::milliseconds(std::max(1, waitMs) + kAllowanceMs);
    PgDeadline deadline(bound, std::chrono::milliseconds(1000));
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    {
        const PgDeadline::Guard bounded(deadline, connection);
        if (const std::optional<bool> behindPooler = CheckPgPooler(connection)) {
            // Written only once the server has answered: after a failed check the caller's value
            // stands.
            pooled = *behindPooler;
            if (!pooled) {
                // PQexec takes several statements in one string, stops at the first that fails and
                // returns the last result, so one status covers them all.
                const PgResult set(PQexec(connection, SessionSettingsSql().c_str()));
                if (set.Status() != PGRES_COMMAND_OK) {
                    error = set ? set.ErrorText() : PgErrorText(connection);
                }
            }
        } else {
            error = PgErrorText(connection);
        }
    }
    if (!error.empty() || PQstatus(connection) != CONNECTION_OK) {
        // The time spent, not the error text, tells a cut exchange from an ordinary failure. The
        // seconds are rounded up: 3001 ms is reported as 4.
        if (std::chrono::steady_clock::now() - start >= bound) {
            return words::ServerNoAnswerWithin((bound.count() + 999) / 1000);
        }
        return error.empty() ? PgErrorText(connection) : error;
    }
    return {};
}

std::string ResetPgSession(PGconn* connection, int waitMs, bool& pooled) {
    // PQreset keeps the handle but starts a new server session, so the earlier settings are gone.
    PQreset(connection);
    if (PQstatus(connection) != CONNECTION_OK) {
        return PgErrorText(connection);
    }
    return PreparePgSession(connection, waitMs, pooled);
}

}  // namespace qv
