#include "platform/ado/postgresql/PostgresSession.h"

#include <algorithm>

namespace qv {

PgConnection ConnectPg(const std::string& conninfo, int waitMs) {
    const std::string seconds = std::to_string(std::max(2, (waitMs + 999) / 1000));
    // Later words win over earlier ones: the setting's own, expanded from "dbname", come last.
    const char* keywords[] = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
    const char* values[] = {seconds.c_str(), "quelvar", conninfo.c_str(), nullptr};
    return PgConnection(PQconnectdbParams(keywords, values, 1));
}

std::string PreparePgSession(PGconn* connection) {
    const char* sql =
        "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET bytea_output = 'hex'; "
        "SET extra_float_digits = 1; SET IntervalStyle = 'postgres'";
    PgResult result(PQexec(connection, sql));
    if (result.Status() != PGRES_COMMAND_OK) {
        return result ? result.ErrorText() : PgErrorText(connection);
    }
    return {};
}

std::string ResetPgSession(PGconn* connection) {
    PQreset(connection);
    if (PQstatus(connection) != CONNECTION_OK) {
        return PgErrorText(connection);
    }
    return PreparePgSession(connection);
}

}  // namespace qv
