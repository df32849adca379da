/*
 * Sorts SQLite failures by result code and turns them into the sentences a user reads. Reads and
 * writes both start from the primary code in the low byte; a constraint failure then goes by its
 * full extended code, with column names parsed out of the engine's text. The read path returns its
 * reason for the caller to build into a message, while the write path throws the finished error.
 * No state is kept here, so the code, the engine's text and the system error passed in must all
 * belong to the same failure.
 */
#include "platform/ado/sqlite/SqliteErrors.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>

#include "platform/ado/ChangeRefusal.h"
#include "platform/ado/ProviderError.h"
#include "platform/core/NameRules.h"
#include "platform/core/Words.h"

namespace qv {

std::string SqliteCodeText(int code) {
    return code == 0 ? std::string() : std::to_string(code);
}

// The whole text must be one decimal number that fits an int: "2067" gives 2067, while an empty
// text, "12x" or a number too large gives 0. So 0 covers both no code and a code that is not
// SQLite's.
int SqliteCode(const EProviderError& error) noexcept {
    const std::string& text = error.EngineCode();
    int code = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), code);
    return failed == std::errc() && end == text.data() + text.size() ? code : 0;
}
namespace {

// The columns named after "constraint failed: " in the engine's text, "T.A, T.B" -> {A, B};
// empty when any of them is not a column of the table (then the engine's text is shown).
std::vector<std::string> ConstraintColumns(const std::string& text, const std::string& tableName,
                                           const std::vector<FieldDef>& columns) {
    // The text after the first marker is taken as the list: "UNIQUE constraint failed: T.A, T.B"
    // leaves "T.A, T.B". The same text can come from a constraint with nothing like a column
    // behind it, so each item is checked against the table's fields before it is used.
    static constexpr std::string_view kMarker = "constraint failed: ";
    const std::size_t at = text.find(kMarker);
    if (at == std::string::npos) {
        return {};
    }
    std::string_view rest = std::string_view(text).substr(at + kMarker.size());
    std::vector<std::string> names;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(", ");
        std::string_view item = rest.substr(0, comma);
        // Without a further comma this was the last item, and emptying the rest ends the loop;
        // otherwise 2 skips the comma and its space.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
        const std::string prefix = tableName + ".";
        // Only this table's own prefix is cut off. An item of another table, say one a trigger
        // writes to, keeps its prefix, so "Other.A" matches no plain field name here.
        if (item.size() > prefix.size() && SameName(item.substr(0, prefix.size()), prefix)) {
            item.remove_prefix(prefix.size());
        }
        const auto known = std::find_if(columns.begin(), columns.end(), [&](const FieldDef& def) {
            return SameName(def.name, item);
        });
        // One unknown item drops the whole list, since a message naming just some of the columns
        // would mislead. A unique index on an expression ends here: the engine then names the
        // index, not columns.
        if (known == columns.end()) {
            return {};
        }
        // The field's own spelling is kept, not the engine's, so the message shows the name as the
        // data set has it.
        names.push_back(known->name);
    }
    return names;
}

std::string ConstraintMessage(int code, const std::string& text, const std::string& tableName,
                              const std::vector<FieldDef>& columns) {
    const std::vector<std::string> names = ConstraintColumns(text, tableName, columns);
    // The full extended code is needed here: 1299 (NOT NULL) and 2067 (UNIQUE) share the primary
    // code 19. A case that breaks out, and a plain 19, end in the general refusal with the
    // engine's text.
    switch (code) {
        case SQLITE_CONSTRAINT_NOTNULL:
            // The message has room for one field, so anything but exactly one recognized name
            // falls back to the engine's text.
            if (names.size() == 1) {
                return refusal::MissingValue(names.front());
            }
            break;
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            if (!names.empty()) {
                return refusal::NotUnique(names);
            }
            break;
        case SQLITE_CONSTRAINT_CHECK: {
            static constexpr std::string_view kMarker = "constraint failed: ";
            const std::size_t at = text.find(kMarker);
            // What follows the marker is the constraint's name or its expression: "CHECK
            // constraint failed: Qty > 0" gives "Qty > 0". A text without the marker is used
            // whole.
            const std::string rule =
                at == std::string::npos ? text : text.substr(at + kMarker.size());
            return refusal::BrokenRule(rule, tableName);
        }
        case SQLITE_CONSTRAINT_TRIGGER:
            // ON DELETE/UPDATE RESTRICT is kept by a trigger of the engine's own.
            if (text != "FOREIGN KEY constraint failed") {
                break;
            }
            [[fallthrough]];
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            return refusal::BrokenLink(text);
        default:
            break;
    }
    return refusal::Refused(text);
}

}  // namespace

std::string SqliteReadFailureReason(int code, const std::string& engineText, int busyTimeoutMs) {
    // The low byte is the primary code, so every extended variant gets its family's reason: 517
    // (SQLITE_BUSY_SNAPSHOT) & 0xff is 5, SQLITE_BUSY.
    switch (code & 0xff) {
        case SQLITE_NOTADB:
            return words::NotADatabaseFile();
        case SQLITE_CORRUPT:
            return words::DamagedFile(engineText);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return words::FileLocked(busyTimeoutMs);
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return words::PermissionDenied();
        case SQLITE_CANTOPEN:
            return words::FileCannotBeOpened(engineText);
        case SQLITE_IOERR:
            return words::FileCannotBeRead(engineText);
        case SQLITE_NOMEM:
            return words::NotEnoughMemory();
        default:
            return engineText;
    }
}

void RaiseSqliteWriteError(int code, const std::string& engineText, const std::string& sql,
                           const std::string& tableName, const std::vector<FieldDef>& columns,
                           int busyTimeoutMs, int systemErrno) {
    std::string message;
    // Only the choice of family uses the low byte. The full code is still passed on to the
    // constraint message, compared for a moved file and stored in the error.
    switch (code & 0xff) {
        case SQLITE_CONSTRAINT:
            message = ConstraintMessage(code, engineText, tableName, columns);
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            message = refusal::Locked(busyTimeoutMs);
            break;
        case SQLITE_READONLY:
            // SQLITE_READONLY_DBMOVED is 1032, whose low byte is the 8 of SQLITE_READONLY, so only
            // the full code tells a moved file from one that cannot be written.
            message =
                code == SQLITE_READONLY_DBMOVED ? refusal::Moved() : refusal::ReadOnlyDatabase();
            break;
        case SQLITE_FULL:
            message = refusal::DiskFull();
            break;
        case SQLITE_IOERR:
            // A sync or write that ran out of room fails as a plain I/O error; the system's
            // error tells why.
            if (systemErrno == ENOSPC) {
                message = refusal::DiskFull();
            } else if (systemErrno == EDQUOT) {
                message = refusal::QuotaExhausted();
            } else {
                // Also reached with a system error of 0, when the cause is unknown; the engine's
                // text is then all there is to show.
                message = refusal::WriteFailed(engineText);
            }
            break;
        default:
            message = refusal::Refused(engineText);
            break;
    }
    // The extended code is stored, not the primary one, so SqliteCode gives a catcher the exact
    // number back.
    throw EProviderError(std::move(message), SqliteCodeText(code), engineText, sql);
}

}  // namespace qv
