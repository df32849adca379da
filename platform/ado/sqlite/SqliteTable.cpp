#include "platform/ado/sqlite/SqliteTable.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "platform/ado/ChangeRefusal.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/sqlite/SqliteErrors.h"
#include "platform/ado/sqlite/SqliteStatement.h"
#include "platform/ado/sqlite/SqliteTransaction.h"

namespace qv {
namespace {

// Resets a statement kept for reuse when a run of it ends, however it ends.
class ResetOnExit {
  public:
    explicit ResetOnExit(SqliteStatement& statement) noexcept : statement_(statement) {}
    ~ResetOnExit() { statement_.Reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

  private:
    SqliteStatement& statement_;
};

// A WHERE term that holds when the stored value is exactly the original bound to parameter
// `param`: the same type and the same bytes. "IS" alone follows the column's collation (NOCASE,
// RTRIM) and affinity (text '1' equals integer 1 in an INTEGER column), and so would miss such
// a change by another program and overwrite it. A key column is also compared plainly, so that
// its index, which is in the column's own collation, still finds the row.
std::string MatchesOriginal(const std::string& quotedColumn, int param, bool key) {
    const std::string bound = "?" + std::to_string(param);
    std::string exact = "(" + quotedColumn + " IS " + bound + " COLLATE BINARY AND typeof(" +
                        quotedColumn + ") = typeof(" + bound + "))";
    return key ? quotedColumn + " IS " + bound + " AND " + exact : exact;
}

}  // namespace

struct SqliteTable::Impl {
    // Declared first so that it is closed after every statement below is finalized.
    SqliteDatabase db;
    std::string quotedTable;
    std::string selectList;  // every column, quoted, in column order
    Source source;
    std::map<std::vector<bool>, SqliteStatement> inserts;  // by the columns written
    std::map<std::vector<bool>, SqliteStatement> updates;  // by the columns changed
    std::optional<SqliteStatement> remove;
    // The table has no declared key: rows are found by the engine's row id, which another
    // program's VACUUM may give to another row, so every original value is checked as well.
    bool byRowId = false;
    // The file at the path was found not to be the one opened: nothing is written through this
    // connection any more, even if the file comes back.
    bool fileMoved = false;
    std::optional<SqliteStatement> readOne;

    [[noreturn]] void RaiseWrite(int code, const std::string& sql, const std::string& tableName,
                                 const std::vector<FieldDef>& columns) {
        if (code == SQLITE_READONLY_DBMOVED) {
            fileMoved = true;
        }
        RaiseSqliteWriteError(code, sqlite3_errmsg(db.Handle()), sql, tableName, columns,
                              source.busyTimeoutMs, db.SystemError());
    }

    // Starts the write transaction of `sql`, unless the file was moved, replaced or deleted
    // since it was opened: writing then would change the old file, which no one sees any more,
    // or (in WAL mode) leave a log that the next opener applies to the new file.
    void Begin(SqliteTransaction& transaction, const std::string& sql, const std::string& tableName,
               const std::vector<FieldDef>& columns) {
        fileMoved = fileMoved || db.FileHasMoved();
        if (fileMoved) {
            RaiseSqliteWriteError(SQLITE_READONLY_DBMOVED, sqlite3_errstr(SQLITE_READONLY_DBMOVED),
                                  sql, tableName, columns, source.busyTimeoutMs);
        }
        SqliteDatabase::ForgetSystemError();
        const int rc = transaction.Begin();
        if (rc != SQLITE_OK) {
            RaiseWrite(rc, "BEGIN IMMEDIATE", tableName, columns);
        }
    }
};

SqliteTable::SqliteTable(SqliteDatabase db, std::string tableName, std::vector<FieldDef> columns,
                         std::string readOnlyReason, Source source)
    : ProviderTable(std::move(tableName), std::move(columns), std::move(readOnlyReason)),
      impl_(std::make_unique<Impl>()) {
    impl_->db = std::move(db);
    impl_->quotedTable = QuoteIdentifier(TableName());
    for (const FieldDef& column : Columns()) {
        impl_->selectList += (impl_->selectList.empty() ? "" : ", ") + QuoteIdentifier(column.name);
    }
    impl_->source = std::move(source);
    for (const FieldDef& column : Columns()) {
        impl_->byRowId = impl_->byRowId || (column.key && column.hidden);
    }
}

SqliteTable::~SqliteTable() = default;

namespace {

// Reads the rows of one SELECT through a connection of its own, inside one read transaction.
class SqliteRowReader : public RowReader {
  public:
    SqliteRowReader(SqliteDatabase db, std::string sql,
                    std::function<void(int, const std::string&, const std::string&)> fail,
                    int columns)
        : db_(std::move(db)), sql_(std::move(sql)), fail_(std::move(fail)), columns_(columns) {
        // Deferred: the snapshot is taken by the first step, and kept to the last.
        if (sqlite3_exec(db_.Handle(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail(sqlite3_extended_errcode(db_.Handle()), "BEGIN");
        }
        inTransaction_ = true;
        try {
            select_.emplace(db_.Handle(), sql_);
        } catch (const EProviderError& error) {
            End();
            fail_(SqliteCode(error), error.EngineText(), sql_);
        }
    }
    ~SqliteRowReader() override {
        select_.reset();
        End();
    }

    bool ReadBatch(RowStore& rows, std::size_t maxRows) override {
        if (!select_) {
            return false;
        }
        sqlite3_stmt* stmt = select_->Handle();
        int rc = SQLITE_OK;
        for (std::size_t n = 0; n < maxRows; ++n) {
            rc = sqlite3_step(stmt);
            if (rc != SQLITE_ROW) {
                break;
            }
            rows.BeginRow();
            for (int c = 0; c < columns_; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_INTEGER:
                        rows.AddInteger(sqlite3_column_int64(stmt, c));
                        break;
                    case SQLITE_FLOAT:
                        rows.AddReal(sqlite3_column_double(stmt, c));
                        break;
                    case SQLITE_TEXT: {
                        const auto* text =
                            reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                        rows.AddText(std::string_view(
                            text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c))));
                        break;
                    }
                    case SQLITE_BLOB: {
                        const void* data = sqlite3_column_blob(stmt, c);
                        rows.AddBlob(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
                        break;
                    }
                    default:
                        rows.AddNull();
                        break;
                }
            }
            rows.EndRow();
        }
        if (rc == SQLITE_ROW) {
            return true;  // maxRows read
        }
        if (rc == SQLITE_DONE) {
            // The last row is read: the snapshot is let go of at once, so that a write waiting
            // for it (in rollback-journal mode) goes ahead; and what the table wrote to a WAL
            // log meanwhile, which the snapshot kept in the log, is copied into the file now.
            select_.reset();
            End();
            db_.EmptyLog();
            return false;
        }
        const int code = sqlite3_extended_errcode(db_.Handle());
        const std::string text = sqlite3_errmsg(db_.Handle());
        select_.reset();
        End();
        fail_(code, text, sql_);
        return false;
    }

    void Interrupt() noexcept override { sqlite3_interrupt(db_.Handle()); }

  private:
    [[noreturn]] void Fail(int code, const std::string& sql) {
        fail_(code, sqlite3_errmsg(db_.Handle()), sql);
        std::abort();  // fail_ raises
    }
    void End() noexcept {
        if (inTransaction_) {
            inTransaction_ = false;
            // Read only, so there is nothing to lose: committing just lets the snapshot go.
            (void)sqlite3_exec(db_.Handle(), "COMMIT", nullptr, nullptr, nullptr);
            if (sqlite3_get_autocommit(db_.Handle()) == 0) {
                (void)sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
    }

    SqliteDatabase db_;
    std::string sql_;
    std::function<void(int, const std::string&, const std::string&)> fail_;
    int columns_;
    bool inTransaction_ = false;
    std::optional<SqliteStatement> select_;
};

}  // namespace

std::unique_ptr<RowReader> SqliteTable::DoStartReading() {
    std::string sql = "SELECT " + impl_->selectList + " FROM " + impl_->quotedTable;
    auto fail = [table = TableName(), dataSource = impl_->source.dataSource,
                 file = impl_->source.file, busyTimeoutMs = impl_->source.busyTimeoutMs](
                    int code, const std::string& text, const std::string& statement) {
        throw EProviderError("Cannot read the rows of table \"" + table +
                                 "\" from the database \"" + dataSource + "\" (file " + file +
                                 "): " + SqliteReadFailureReason(code, text, busyTimeoutMs) + ".",
                             SqliteCodeText(code), text, statement);
    };
    if (!impl_->source.openAnother) {
        throw EProviderError("Cannot read the rows of table \"" + TableName() +
                             "\": no second connection to its file can be opened.");
    }
    return std::make_unique<SqliteRowReader>(impl_->source.openAnother(), std::move(sql),
                                             std::move(fail), static_cast<int>(Columns().size()));
}

std::vector<Value> SqliteTable::DoInsert(const std::vector<Value>& row,
                                         const std::vector<bool>& assigned) {
    const std::vector<FieldDef>& columns = Columns();
    std::vector<bool> written(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        written[i] = assigned[i] && !columns[i].readOnly && !columns[i].hidden;
    }
    auto found = impl_->inserts.find(written);
    if (found == impl_->inserts.end()) {
        std::string names;
        std::string params;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (written[i]) {
                names += (names.empty() ? "" : ", ") + QuoteIdentifier(columns[i].name);
                params += params.empty() ? "?" : ", ?";
            }
        }
        const std::string sql =
            "INSERT INTO " + impl_->quotedTable +
            (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + params + ")") +
            " RETURNING " + impl_->selectList;
        found =
            impl_->inserts.emplace(written, SqliteStatement(impl_->db.Handle(), sql, true)).first;
    }
    SqliteStatement& insert = found->second;
    int param = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (written[i]) {
            insert.Bind(++param, row[i]);
        }
    }
    SqliteTransaction transaction(impl_->db.Handle());
    impl_->Begin(transaction, insert.Sql(), TableName(), columns);
    std::vector<Value> stored;
    int rc = SQLITE_OK;
    {
        ResetOnExit reset(insert);
        rc = insert.Step();
        if (rc == SQLITE_ROW) {
            stored.reserve(columns.size());
            for (std::size_t i = 0; i < columns.size(); ++i) {
                stored.push_back(insert.ColumnValue(static_cast<int>(i)));
            }
            rc = insert.Step();
        }
        if (rc != SQLITE_DONE || stored.empty()) {
            impl_->RaiseWrite(rc == SQLITE_DONE ? SQLITE_ERROR : rc, insert.Sql(), TableName(),
                              columns);
        }
    }
    rc = transaction.Commit();
    if (rc != SQLITE_OK) {
        impl_->RaiseWrite(rc, "COMMIT", TableName(), columns);
    }
    impl_->db.EmptyLog();
    return stored;
}

std::vector<Value> SqliteTable::DoUpdate(const std::vector<Value>& original,
                                         const std::vector<Value>& edited,
                                         const std::vector<bool>& changed) {
    const std::vector<FieldDef>& columns = Columns();
    std::vector<bool> written(columns.size());
    std::vector<bool> checked(columns.size());  // the originals the stored row must still hold
    for (std::size_t i = 0; i < columns.size(); ++i) {
        written[i] = changed[i] && !columns[i].readOnly && !columns[i].hidden;
        checked[i] = columns[i].key || written[i] || impl_->byRowId;
    }
    auto found = impl_->updates.find(written);
    if (found == impl_->updates.end()) {
        std::string set;
        std::string where;
        int param = 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (written[i]) {
                set += (set.empty() ? "" : ", ") + QuoteIdentifier(columns[i].name) + " = ?" +
                       std::to_string(++param);
            }
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (checked[i]) {
                where += (where.empty() ? "" : " AND ") +
                         MatchesOriginal(QuoteIdentifier(columns[i].name), ++param, columns[i].key);
            }
        }
        const std::string sql = "UPDATE " + impl_->quotedTable + " SET " + set + " WHERE " + where +
                                " RETURNING " + impl_->selectList;
        found =
            impl_->updates.emplace(written, SqliteStatement(impl_->db.Handle(), sql, true)).first;
    }
    SqliteStatement& update = found->second;
    int param = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (written[i]) {
            update.Bind(++param, edited[i]);
        }
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (checked[i]) {
            update.Bind(++param, original[i]);
        }
    }
    SqliteTransaction transaction(impl_->db.Handle());
    impl_->Begin(transaction, update.Sql(), TableName(), columns);
    std::vector<Value> stored;
    int rc = SQLITE_OK;
    {
        ResetOnExit reset(update);
        rc = update.Step();
        if (rc == SQLITE_ROW) {
            stored.reserve(columns.size());
            for (std::size_t i = 0; i < columns.size(); ++i) {
                stored.push_back(update.ColumnValue(static_cast<int>(i)));
            }
            rc = update.Step();
        }
        if (rc != SQLITE_DONE) {
            impl_->RaiseWrite(rc, update.Sql(), TableName(), columns);
        }
        if (stored.empty()) {
            throw EUpdateConflict(refusal::Conflict(), update.Sql());
        }
    }
    rc = transaction.Commit();
    if (rc != SQLITE_OK) {
        impl_->RaiseWrite(rc, "COMMIT", TableName(), columns);
    }
    impl_->db.EmptyLog();
    return stored;
}

void SqliteTable::DoDelete(const std::vector<Value>& original) {
    const std::vector<FieldDef>& columns = Columns();
    if (!impl_->remove) {
        std::string where;
        int param = 0;
        for (const FieldDef& column : columns) {
            where += (where.empty() ? "" : " AND ") +
                     MatchesOriginal(QuoteIdentifier(column.name), ++param, column.key);
        }
        impl_->remove.emplace(impl_->db.Handle(),
                              "DELETE FROM " + impl_->quotedTable + " WHERE " + where, true);
    }
    SqliteStatement& remove = *impl_->remove;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        remove.Bind(static_cast<int>(i) + 1, original[i]);
    }
    SqliteTransaction transaction(impl_->db.Handle());
    impl_->Begin(transaction, remove.Sql(), TableName(), columns);
    int rc = SQLITE_OK;
    {
        ResetOnExit reset(remove);
        rc = remove.Step();
        if (rc != SQLITE_DONE) {
            impl_->RaiseWrite(rc, remove.Sql(), TableName(), columns);
        }
        if (sqlite3_changes(impl_->db.Handle()) == 0) {
            throw EUpdateConflict(refusal::Conflict(), remove.Sql());
        }
    }
    rc = transaction.Commit();
    if (rc != SQLITE_OK) {
        impl_->RaiseWrite(rc, "COMMIT", TableName(), columns);
    }
    impl_->db.EmptyLog();
}

std::optional<std::vector<Value>> SqliteTable::DoReadRow(const std::vector<Value>& original) {
    const std::vector<FieldDef>& columns = Columns();
    auto fail = [&](int code, const std::string& text, const std::string& sql) {
        throw EProviderError(
            "Cannot read the row of table \"" + TableName() + "\" from the database \"" +
                impl_->source.dataSource + "\" (file " + impl_->source.file +
                "): " + SqliteReadFailureReason(code, text, impl_->source.busyTimeoutMs) + ".",
            SqliteCodeText(code), text, sql);
    };
    if (!impl_->readOne) {
        std::string where;
        for (const FieldDef& column : columns) {
            if (column.key) {
                where += (where.empty() ? "" : " AND ") + QuoteIdentifier(column.name) + " IS ?";
            }
        }
        const std::string sql =
            "SELECT " + impl_->selectList + " FROM " + impl_->quotedTable + " WHERE " + where;
        try {
            impl_->readOne.emplace(impl_->db.Handle(), sql, true);
        } catch (const EProviderError& error) {
            fail(SqliteCode(error), error.EngineText(), sql);
        }
    }
    SqliteStatement& readOne = *impl_->readOne;
    ResetOnExit reset(readOne);
    int param = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].key) {
            readOne.Bind(++param, original[i]);
        }
    }
    const int rc = readOne.Step();
    if (rc == SQLITE_DONE) {
        return std::nullopt;
    }
    if (rc != SQLITE_ROW) {
        fail(rc, sqlite3_errmsg(impl_->db.Handle()), readOne.Sql());
    }
    std::vector<Value> stored;
    stored.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        stored.push_back(readOne.ColumnValue(static_cast<int>(i)));
    }
    return stored;
}

}  // namespace qv
