/*
 * Opens one table of a SQLite file and describes it for the data set. A session opens the
 * connection, two catalog queries find the table and list its columns, and from these come the
 * field definitions, the key that finds a row and the reason, if there is one, why the table is
 * read-only. Connection and session are then moved into the returned table, so everything asked of
 * them here comes before that. Failures on the way are raised through the session, which words
 * them as failures to open; the time limit for an open is worked out separately, without touching
 * the file.
 */
#include "platform/ado/sqlite/SqliteProvider.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ado/BusyTimeout.h"
#include "platform/ado/DrivePathMapper.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/ReadOnlyReasons.h"
#include "platform/ado/sqlite/SqliteColumns.h"
#include "platform/ado/sqlite/SqliteDatabase.h"
#include "platform/ado/sqlite/SqliteErrors.h"
#include "platform/ado/sqlite/SqliteSession.h"
#include "platform/ado/sqlite/SqliteStatement.h"
#include "platform/ado/sqlite/SqliteTable.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

// The first statement that reads the file: it also proves the file is a database.
constexpr const char* kFindTable =
    "SELECT \"name\", \"type\", \"wr\" FROM pragma_table_list "
    "WHERE \"schema\" = 'main' AND \"name\" = ?1 COLLATE NOCASE "
    "AND \"type\" IN ('table', 'view', 'virtual') ORDER BY \"name\" = ?1 DESC LIMIT 1";
// table_xinfo, unlike table_info, also lists generated and hidden columns and marks them in
// "hidden". Only whether a default exists is asked, not its text. The readers below go by
// position, 0 to 5, so the select list and those indexes must change together.
constexpr const char* kColumns =
    "SELECT \"name\", \"type\", \"notnull\", \"dflt_value\" IS NOT NULL, \"pk\", \"hidden\" "
    "FROM pragma_table_xinfo(?1) ORDER BY \"cid\"";

// Preparing reads the file's schema, so it fails as an open does: a locked or damaged file.
SqliteStatement Prepare(const SqliteDatabase& db, const char* sql, const SqliteSession& session) {
    try {
        return SqliteStatement(db.Handle(), sql);
    } catch (const EProviderError& error) {
        // The error carries its code as text, so SqliteCode turns it back into the number the
        // session expects. This call has to raise: there is no statement to return after it.
        session.RaiseOpenEngine(SqliteCode(error), error.EngineText(), error.Statement());
    }
}

}  // namespace

std::optional<OpenBound> SqliteProvider::BoundOfOpen(const ConnectionString& connection,
                                                     const TableRequest& request) const {
    const std::string dataSource = connection.Require("Data Source");
    // The limit grows from the request's own busy timeout, so that waiting for a lock is not taken
    // for a file system that gives no answer.
    const std::chrono::milliseconds wait = NoAnswerBound(request.busyTimeoutMs);
    // Named as written: mapping it to a file already looks at the file system that may not
    // answer.
    return OpenBound{
        wait, words::CannotOpen(
                  "\"" + dataSource + "\"",
                  words::NoAnswerAtOpen(words::FileSystemNoAnswer(NoAnswerBoundText(wait))))};
}

std::unique_ptr<ProviderTable> SqliteProvider::DoOpenTable(const ConnectionString& connection,
                                                           const TableRequest& request) {
    const std::string dataSource = connection.Require("Data Source");
    const std::filesystem::path file = DrivePathMapper(request.drives).Map(dataSource);
    const int busyTimeoutMs = request.busyTimeoutMs;
    SqliteSession session(dataSource, file, busyTimeoutMs, request.readOnly);
    SqliteDatabase db = session.Open();

    // Find the table: any case of its name, the exact one first.
    std::string tableName;
    std::string tableType;
    bool withoutRowId = false;
    {
        // The block ends the statement before the connection is moved into the table at the end.
        SqliteStatement find = Prepare(db, kFindTable, session);
        find.Bind(1, Value(request.tableName));
        const int step = find.Step();
        if (step == SQLITE_ROW) {
            // From here on the name is the one stored in the database, not the one requested: a
            // request for "orders" may find "Orders". The type and the WITHOUT ROWID flag decide
            // below whether a row id can serve as key.
            tableName = std::string(find.Text(0));
            tableType = std::string(find.Text(1));
            withoutRowId = find.Integer(2) != 0;
        } else if (step != SQLITE_DONE) {
            session.RaiseOpenEngine(step, db.ErrorText(step), find.Sql());
        }
    }
    // A search that ended without a row leaves the name empty; engine failures were raised above,
    // so this means that no such table exists.
    if (tableName.empty()) {
        session.RaiseOpen(words::NoTableNamed(request.tableName));
    }

    // Its columns, in their own order.
    std::vector<SqliteColumn> columns;
    {
        SqliteStatement list = Prepare(db, kColumns, session);
        list.Bind(1, Value(tableName));
        int step = SQLITE_OK;
        while ((step = list.Step()) == SQLITE_ROW) {
            // 0 is an ordinary column, 1 a hidden one of a virtual table, 2 a virtual and 3 a
            // stored generated column.
            const std::int64_t hidden = list.Integer(5);
            if (hidden == 1) {
                continue;  // a hidden column of a virtual table: not part of a row
            }
            SqliteColumn column;
            column.name = std::string(list.Text(0));
            column.declaredType = std::string(list.Text(1));
            column.notNull = list.Integer(2) != 0;
            column.hasDefault = list.Integer(3) != 0;
            // The place within the primary key, counted from 1; 0 means the column is not part of
            // it.
            column.primaryKeyPart = static_cast<int>(list.Integer(4));
            column.generated = hidden == 2 || hidden == 3;
            columns.push_back(std::move(column));
        }
        // The loop stops on anything that is not a row. Without this test a failure halfway would
        // pass for the end of the list, and the table would open with columns missing.
        if (step != SQLITE_DONE) {
            session.RaiseOpenEngine(step, db.ErrorText(step), list.Sql());
        }
    }

    // Counted before the fields are mapped, because whether a column is the row id depends on the
    // whole key: with PRIMARY KEY (A, B) the count is 2, and neither column is one.
    int keyParts = 0;
    for (const SqliteColumn& column : columns) {
        keyParts += column.primaryKeyPart > 0 ? 1 : 0;
    }
    // A virtual table counts as a table here, so it can get a row id field too.
    const bool isTable = tableType != "view";
    std::vector<FieldDef> defs;
    // One more than the columns, for the row id field that may follow.
    defs.reserve(columns.size() + 1);
    for (const SqliteColumn& column : columns) {
        // In SQLite a column stands for the row id only if it alone is the primary key, is
        // declared with the right type and its table has row ids. A WITHOUT ROWID table has none,
        // so its integer key stays an ordinary one.
        const bool isRowId = isTable && !withoutRowId && keyParts == 1 &&
                             column.primaryKeyPart == 1 && IsRowIdType(column.declaredType);
        defs.push_back(MapSqliteColumn(column, isRowId));
    }
    // Without a declared key, the engine's row id (under a name no column uses) finds a row.
    bool hasKey = keyParts > 0;
    if (!hasKey && isTable && !withoutRowId) {
        std::vector<std::string> names;
        for (const SqliteColumn& column : columns) {
            names.push_back(column.name);
        }
        // The field goes last, so the declared columns keep their positions. An empty name means
        // none was free; the table then stays without a key and is reported so below.
        if (std::string rowId = UnusedRowIdName(names); !rowId.empty()) {
            defs.push_back(RowIdField(std::move(rowId)));
            hasKey = true;
        }
    }
    ReadOnlyFacts facts;
    facts.tableName = tableName;
    facts.isView = !isTable;
    facts.missingKey = hasKey ? ReadOnlyFacts::MissingKey::None : ReadOnlyFacts::MissingKey::AnyKey;
    facts.openedForReading = request.readOnly;
    facts.storage = session.WriteBlock();
    // The session's own finding is more precise and is kept; the engine's read-only state counts
    // only when the session found nothing in the way.
    if (!facts.storage.Blocks() && db.IsReadOnly()) {
        facts.storage.kind = StorageBlock::Kind::EngineReadsOnly;
    }
    std::string readOnlyReason = ReadOnlyReasonOf(facts);
    // The reason was built before this line because the name, connection and session are given
    // away here. The table owns them from now on, and the locals must not be used again.
    return std::make_unique<SqliteTable>(std::move(db), std::move(tableName), std::move(defs),
                                         std::move(readOnlyReason), std::move(session));
}

}  // namespace qv
