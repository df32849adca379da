/*
 * Turns a failed PostgreSQL write into the message the user sees and throws it as a provider
 * error. RaisePgWriteError is the throwing entry; it has PgWriteRefusal choose the wording by the
 * result's SQLSTATE. For a missing or duplicate value, the column names are taken from the
 * server's error fields and matched against the table's own field definitions, so a name that
 * matches none gives way to the server's text. Nothing is kept between calls.
 */
#include "platform/ado/postgresql/PostgresErrors.h"

#include <algorithm>
#include <string_view>

#include "platform/ado/ChangeRefusal.h"
#include "platform/ado/ProviderError.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

// The column of the table a name in the server's text stands for ("CompanyName" or
// "\"CompanyName\""); empty when none.
std::string KnownColumn(std::string_view name, const std::vector<FieldDef>& columns) {
    std::string unquoted;
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        // Inside quotes a doubled quote stands for one: after a quote is copied, its twin is
        // skipped, so "a""b" gives a"b.
        for (std::size_t i = 1; i + 1 < name.size(); ++i) {
            unquoted += name[i];
            if (name[i] == '"') {
                ++i;
            }
        }
    } else {
        unquoted = std::string(name);
    }
    const auto known = std::find_if(columns.begin(), columns.end(),
                                    [&](const FieldDef& def) { return def.name == unquoted; });
    return known == columns.end() ? std::string() : known->name;
}

// The columns of a unique violation's detail, "Key (\"A\", b)=(1, x) already exists.";
// empty when any is not a column of the table.
std::vector<std::string> UniqueColumns(const std::string& detail,
                                       const std::vector<FieldDef>& columns) {
    static constexpr std::string_view kStart = "Key (";
    const std::size_t start = detail.find(kStart);
    // When the prefix was not found, start is npos and this search gives npos too, so both are
    // tested together before either is used in arithmetic.
    const std::size_t end = detail.find(")=(", start);
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    std::vector<std::string> names;
    // For Key ("A", b)=(1, x) start is 0 and end is 11, which leaves the six characters "A", b to
    // be split.
    std::string_view rest =
        std::string_view(detail).substr(start + kStart.size(), end - start - kStart.size());
    while (!rest.empty()) {
        // A quoted name may hold ", " itself: split outside quotes only.
        std::size_t cut = 0;
        bool quoted = false;
        while (cut < rest.size() && (quoted || rest.compare(cut, 2, ", ") != 0)) {
            // A doubled quote inside a name flips the flag twice, so the scan is still within the
            // quotes after it.
            quoted = rest[cut] == '"' ? !quoted : quoted;
            ++cut;
        }
        const std::string name = KnownColumn(rest.substr(0, cut), columns);
        // One unknown entry, such as an index on an expression, drops the whole list: a partial
        // one would name the wrong set of columns as duplicate.
        if (name.empty()) {
            return {};
        }
        names.push_back(name);
        rest = cut >= rest.size() ? std::string_view() : rest.substr(cut + 2);
    }
    return names;
}

}  // namespace

std::string PgWriteRefusal(const PgResult& result, const std::string& connectionText,
                           const std::string& tableName, const std::vector<FieldDef>& columns,
                           int lockTimeoutMs) {
    if (!result || result.SqlState().empty()) {
        const std::string text = result ? result.ErrorText() : connectionText;
        return refusal::NotWrittenToServer(text.empty() ? connectionText : text);
    }
    // Exact codes are tested before the two-character classes at the end: 57014 also begins with
    // 57 and would otherwise be told as a write that did not reach the server.
    const std::string state = result.SqlState();
    const std::string text = result.ErrorText();
    if (state == "23502") {
        const std::string column = KnownColumn(result.ErrorField(PG_DIAG_COLUMN_NAME), columns);
        if (!column.empty()) {
            return refusal::MissingValue(column);
        }
    } else if (state == "23505") {
        const std::vector<std::string> names =
            UniqueColumns(result.ErrorField(PG_DIAG_MESSAGE_DETAIL), columns);
        if (!names.empty()) {
            return refusal::NotUnique(names);
        }
    } else if (state == "23514") {
        const std::string rule = result.ErrorField(PG_DIAG_CONSTRAINT_NAME);
        return refusal::BrokenRule(rule.empty() ? text : rule, tableName);
    } else if (state == "23503") {
        const std::string detail = result.ErrorField(PG_DIAG_MESSAGE_DETAIL);
        return refusal::BrokenLink(detail.empty() ? text : text + ": " + detail);
    } else if (state == "55P03" || state == "40P01") {
        // A deadlock gets the same wording as a lock wait that ran out.
        return refusal::RowLocked(lockTimeoutMs);
    } else if (state == "25006") {
        return refusal::ReadOnlySession();
    } else if (state == "53100") {
        return refusal::DiskFull();
    } else if (state == "57014") {
        // A statement limit (ours, per transaction, or the role's) or a cancel.
        return refusal::ServerStopped(text);
    } else if (state.compare(0, 2, "08") == 0 || state.compare(0, 2, "57") == 0) {
        // A connection failure, or the server shutting down or restarting.
        return refusal::NotWrittenToServer(text);
    }
    // Also reached by 23502 and 23505 when their columns could not be named.
    return refusal::Refused(text);
}

std::string PgUndecided(const std::string& server) {
    return refusal::Undecided(server);
}

void RaisePgWriteError(const PgResult& result, const std::string& connectionText,
                       const std::string& sql, const std::string& tableName,
                       const std::vector<FieldDef>& columns, int lockTimeoutMs) {
    const std::string state = result ? result.SqlState() : std::string();
    const std::string text = result ? result.ErrorText() : connectionText;
    // The exception carries the raw state, server text and statement beside the worded message;
    // the state is empty when there is no result.
    throw EProviderError(PgWriteRefusal(result, connectionText, tableName, columns, lockTimeoutMs),
                         state, text, sql);
}

}  // namespace qv
