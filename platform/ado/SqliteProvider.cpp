/*
 * Opens a table of an SQLite file. The data source is mapped to a file, the file is checked by
 * hand, and only then does the engine open it. The catalogue next gives the table's stored name
 * and its columns, from which the field definitions and the key are worked out. Failures from the
 * file check onwards go through one OpenFailure, so they share the same opening words. A table
 * that cannot be changed still opens, for reading.
 */
#include "platform/ado/SqliteProvider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ado/DrivePathMapper.h"
#include "platform/ado/SqliteColumnMapping.h"
#include "platform/ado/SqliteDatabase.h"
#include "platform/ado/SqliteErrors.h"
#include "platform/ado/SqliteStatement.h"
#include "platform/ado/SqliteTable.h"
#include "platform/core/Exceptions.h"
#include "platform/core/NameRules.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The failures of one open, all naming the data source as written and the file it mapped to.
class OpenFailure {
  public:
    OpenFailure(std::string dataSource, std::string file, int busyTimeoutMs)
        : dataSource_(std::move(dataSource)),
          file_(std::move(file)),
          busyTimeoutMs_(busyTimeoutMs) {}

    // The reason is set between "): " and a full stop, so it is passed without a final stop of its
    // own.
    [[noreturn]] void Raise(const std::string& reason, int code = 0, const std::string& text = {},
                            const std::string& sql = {}) const {
        throw EProviderError("Cannot open the database \"" + dataSource_ + "\" (file " + file_ +
                                 "): " + reason + ".",
                             code, text, sql);
    }

    // A failure the engine reported while opening or reading the file.
    [[noreturn]] void RaiseEngine(int code, const std::string& text,
                                  const std::string& sql = {}) const {
        Raise(SqliteReadFailureReason(code, text, busyTimeoutMs_), code, text, sql);
    }

  private:
    std::string dataSource_;
    std::string file_;
    int busyTimeoutMs_;
};

// Checks the file before the engine sees it, so that each failure gets its own words (the
// engine would call an empty file an empty database, and a file of another format just
// "not a database").
void CheckFile(const fs::path& file, const OpenFailure& failure) {
    // The checks run from the path to the content, since each presumes the one before: a folder
    // must be ruled out before the read, and the size before the signature.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        // stat needs search permission on the folders of the path but no permission on the file
        // itself, so EACCES here speaks of a folder.
        if (errno == EACCES) {
            failure.Raise("permission denied (a folder on the way cannot be searched)");
        }
        failure.Raise(
            "the file does not exist. To make the sample database there, run quelvar-sample-db");
    }
    if (S_ISDIR(info.st_mode)) {
        failure.Raise("it is a folder, not a database file");
    }
    if (::access(file.c_str(), R_OK) != 0) {
        failure.Raise("permission denied (the file cannot be read)");
    }
    // access judges by the real user id and open by the effective one, and the file may change in
    // between, so the open has a failure of its own. O_CLOEXEC keeps the descriptor out of a
    // program started meanwhile.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        failure.Raise(std::string("the file cannot be opened (") + std::strerror(errno) + ")");
    }
    std::array<char, 32> head{};
    const ssize_t got = ::read(fd, head.data(), head.size());
    ::close(fd);
    if (got == 0) {
        failure.Raise("the file is not a database file (it is empty)");
    }
    static constexpr char kSqlite[] = "SQLite format 3";  // with its terminating zero byte
    // sizeof counts the zero byte, so 16 bytes must match and a file of 10 bytes is never
    // compared. The cast keeps the comparison signed: a failed read gives -1, which would pass as
    // a huge number if it were unsigned.
    if (got >= static_cast<ssize_t>(sizeof kSqlite) &&
        std::memcmp(head.data(), kSqlite, sizeof kSqlite) == 0) {
        return;
    }
    // Other known formats, by their signature: four bytes of version, then a name at offset 4.
    for (const char* other : {"Standard Jet DB", "Standard ACE DB"}) {
        // Both names have 15 characters, so at least 19 bytes must have been read; strlen leaves
        // the zero byte out of the match.
        const std::size_t length = std::strlen(other);
        if (got >= static_cast<ssize_t>(4 + length) &&
            std::memcmp(head.data() + 4, other, length) == 0) {
            failure.Raise("the file is a database file of another format (not SQLite)");
        }
    }
    failure.Raise("the file is not a database file");
}

bool CanWrite(const fs::path& file) {
    // SQLite makes its journal beside the database, so writing needs the folder as well as the
    // file. A bare name such as a.db has no parent path, and its folder is the current one.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return ::access(file.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// The first statement that reads the file: it also proves the file is a database.
constexpr const char* kFindTable =
    "SELECT \"name\", \"type\", \"wr\" FROM pragma_table_list "
    "WHERE \"schema\" = 'main' AND \"name\" = ?1 COLLATE NOCASE "
    "AND \"type\" IN ('table', 'view', 'virtual') ORDER BY \"name\" = ?1 DESC LIMIT 1";
// DoOpenTable reads these columns by position, 0 to 5, so a change of their order must be made
// there too. The xinfo form is used because plain table_info leaves out generated columns.
constexpr const char* kColumns =
    "SELECT \"name\", \"type\", \"notnull\", \"dflt_value\" IS NOT NULL, \"pk\", \"hidden\" "
    "FROM pragma_table_xinfo(?1) ORDER BY \"cid\"";

// Preparing reads the file's schema, so it fails as an open does: a locked or damaged file.
SqliteStatement Prepare(const SqliteDatabase& db, const char* sql, const OpenFailure& failure) {
    // RaiseEngine does not return, so the function needs no value after the catch.
    try {
        return SqliteStatement(db.Handle(), sql);
    } catch (const EProviderError& error) {
        failure.RaiseEngine(error.EngineCode(), error.EngineText(), error.Statement());
    }
}

}  // namespace

// Read anew at each open. Unset and empty both mean the default, while a malformed value raises
// rather than being passed over.
int SqliteProvider::BusyTimeoutMs() {
    const char* text = std::getenv("QUELVAR_BUSY_TIMEOUT_MS");
    if (text == nullptr || *text == '\0') {
        return kDefaultBusyTimeoutMs;
    }
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good value.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    // The text must be used up to its end: "250ms" stops at the m and is refused, and so is "abc",
    // where end stays at the a.
    if (*end != '\0' || errno == ERANGE || value < 0 || value > kMaxBusyTimeoutMs) {
        throw EProviderError("QUELVAR_BUSY_TIMEOUT_MS is \"" + std::string(text) +
                             "\": a whole number of milliseconds from 0 to " +
                             std::to_string(kMaxBusyTimeoutMs) + " is expected.");
    }
    return static_cast<int>(value);
}

std::unique_ptr<ProviderTable> SqliteProvider::DoOpenTable(const ConnectionString& connection,
                                                           const TableRequest& request) {
    const std::string dataSource = connection.Require("Data Source");
    const fs::path file = DrivePathMapper::Map(dataSource);
    const int busyTimeoutMs = BusyTimeoutMs();
    const OpenFailure failure(dataSource, file.string(), busyTimeoutMs);
    CheckFile(file, failure);

    // A read-only request skips the permission test. The answer is provisional, as the engine may
    // still open the file read-only; canModify below asks it again.
    const bool writable = !request.readOnly && CanWrite(file);
    // Until it is moved into the table at the end, its destructor closes the connection when a
    // later step raises.
    SqliteDatabase db;
    const int rc = db.Open(
        file.string(), writable ? SqliteDatabase::Mode::ReadWrite : SqliteDatabase::Mode::ReadOnly,
        busyTimeoutMs);
    // A failed Open leaves no connection to ask for its message, so the text comes from the code
    // alone.
    if (rc != SQLITE_OK) {
        failure.RaiseEngine(rc, sqlite3_errstr(rc));
    }

    // Find the table: any case of its name, the exact one first.
    std::string tableName;
    std::string tableType;
    bool withoutRowId = false;
    {
        // The braces end the statement before the connection is moved on. The query has LIMIT 1,
        // so a single step tells everything: a row, no match, or a failure.
        SqliteStatement find = Prepare(db, kFindTable, failure);
        find.Bind(1, Value(request.tableName));
        const int step = find.Step();
        if (step == SQLITE_ROW) {
            tableName = std::string(find.Text(0));
            tableType = std::string(find.Text(1));
            withoutRowId = find.Integer(2) != 0;
        } else if (step != SQLITE_DONE) {
            failure.RaiseEngine(step, db.ErrorText(step), find.Sql());
        }
    }
    // OpenTable has refused an empty request, so an empty name here can only mean that no row
    // matched.
    if (tableName.empty()) {
        failure.Raise("the database has no table named \"" + request.tableName + "\"");
    }

    // Its columns, in their own order.
    std::vector<SqliteColumn> columns;
    {
        SqliteStatement list = Prepare(db, kColumns, failure);
        // The stored spelling found above is bound, not the one in the request.
        list.Bind(1, Value(tableName));
        int step = SQLITE_OK;
        while ((step = list.Step()) == SQLITE_ROW) {
            const std::int64_t hidden = list.Integer(5);
            if (hidden == 1) {
                continue;  // a hidden column of a virtual table: not part of a row
            }
            SqliteColumn column;
            column.name = std::string(list.Text(0));
            column.declaredType = std::string(list.Text(1));
            column.notNull = list.Integer(2) != 0;
            column.hasDefault = list.Integer(3) != 0;
            // The column's place in the primary key counted from 1, or 0 outside it: PRIMARY KEY
            // (a, b) gives 1 for a and 2 for b.
            column.primaryKeyPart = static_cast<int>(list.Integer(4));
            // SQLite marks virtual generated columns with 2 and stored ones with 3.
            column.generated = hidden == 2 || hidden == 3;
            columns.push_back(std::move(column));
        }
        // The loop also ends on an error, so without this test a list cut short would pass for the
        // whole table.
        if (step != SQLITE_DONE) {
            failure.RaiseEngine(step, db.ErrorText(step), list.Sql());
        }
    }

    int keyParts = 0;
    for (const SqliteColumn& column : columns) {
        keyParts += column.primaryKeyPart > 0 ? 1 : 0;
    }
    const bool isTable = tableType != "view";
    std::vector<FieldDef> defs;
    defs.reserve(columns.size() + 1);
    for (const SqliteColumn& column : columns) {
        // In SQLite a lone INTEGER PRIMARY KEY column is the row id itself. A key of two columns
        // makes keyParts 2, so neither qualifies, and views and WITHOUT ROWID tables have no row
        // id to stand for.
        const bool isRowId = isTable && !withoutRowId && keyParts == 1 &&
                             column.primaryKeyPart == 1 && IsRowIdType(column.declaredType);
        defs.push_back(MapSqliteColumn(column, isRowId));
    }
    // Without a declared key, the engine's row id (under a name no column uses) finds a row.
    bool hasKey = keyParts > 0;
    if (!hasKey && isTable && !withoutRowId) {
        // A real column hides the row id of the same name, so a table with its own "rowid" column
        // gets "_rowid_" instead. If the three names are all used, hasKey stays false and the
        // table opens read-only.
        for (const char* name : {"rowid", "_rowid_", "oid"}) {
            bool used = false;
            for (const SqliteColumn& column : columns) {
                used = used || SameName(column.name, name);
            }
            if (!used) {
                FieldDef rowId;
                rowId.name = name;
                rowId.type = FieldType::AutoInc;
                // These flags fit ProviderTable's checks: key lets ReadRow find the row, and
                // readOnly and hidden keep Update from counting the column as a change. It goes
                // last, after the declared columns, whose positions stay as they were.
                rowId.readOnly = true;
                rowId.key = true;
                rowId.hidden = true;
                defs.push_back(std::move(rowId));
                hasKey = true;
                break;
            }
        }
    }
    const bool canModify = writable && !db.IsReadOnly() && isTable && hasKey;
    SqliteTable::Source source{dataSource, file.string(), busyTimeoutMs};
    return std::make_unique<SqliteTable>(std::move(db), std::move(tableName), std::move(defs),
                                         canModify, std::move(source));
}

}  // namespace qv
