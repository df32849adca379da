#include "platform/ado/sqlite/SqliteTable.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/ado/BusyTimeout.h"
#include "platform/ado/ChangeRefusal.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/sqlite/SqliteColumns.h"
#include "platform/ado/sqlite/SqliteErrors.h"
#include "platform/ado/sqlite/SqliteReader.h"
#include "platform/ado/sqlite/SqliteStatement.h"
#include "platform/ado/sqlite/SqliteTransaction.h"
#include "platform/core/Words.h"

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

// A write's outcome: the row it returned (insert and update) and how many rows it changed.
struct WriteOutcome {
    std::vector<Value> stored;
    int changes = 0;
};

}  // namespace

struct SqliteTable::Impl {
    explicit Impl(SqliteSession openedBy) : session(std::move(openedBy)) {}

    // Declared first so that it is closed after every statement below is finalized.
    SqliteDatabase db;
    std::string quotedTable;
    std::string selectList;  // every column, quoted, in column order
    SqliteSession session;   // how the file is named in messages, and opened again
    std::map<std::vector<bool>, SqliteStatement> inserts;  // by the columns written
    std::map<std::vector<bool>, SqliteStatement> updates;  // by the columns changed
    std::optional<SqliteStatement> remove;
    // The table has no declared key: rows are found by the engine's row id, which another
    // program's VACUUM may give to another row, so every original value is checked as well.
    bool byRowId = false;
    // The file at the path was found not to be the one opened: nothing is written through this
    // connection any more, even if the file comes back.
    bool fileMoved = false;
    // Held by every call of the table into `db` (the table's thread) and by the log's retry
    // (its own thread): the connection is opened without the engine's own mutex.
    std::mutex engine;
    // The last write could not empty the WAL log (another program's snapshot kept it): it is
    // tried again before every later read and write, and meanwhile every kRetryEvery by a
    // thread of the table's own, so that what we wrote leaves the log as soon as the snapshot
    // is let go, with no step of the user's, before a file moved to the path could receive it.
    // Guarded by `engine`.
    bool logPending = false;
    static constexpr std::chrono::milliseconds kRetryEvery{25};
    std::condition_variable wake;  // with `engine`: a log pending, or the table closing
    bool closing = false;
    std::thread retry;  // started by the first log left pending; joined by ~SqliteTable

    // `engine` held. Copies the log into the file the connection opened, and empties it.
    // Even when the file at the path is no longer the one opened this is sound, and it is the
    // only way our log leaves the path: the checkpoint reads the log through the connection's
    // own descriptor of it and writes the frames through its own descriptor of the old file,
    // where they belong, never into whatever file now has the name; then the log, ours, is
    // emptied. What must never happen is a new connection to the path emptying it: the engine
    // would apply our frames to the new file. So this is done only here, on the connection
    // that wrote them.
    void EmptyPendingLog() noexcept {
        if (logPending) {
            logPending = !db.EmptyLog();
        }
    }
    // `engine` held: after a write, notes whether its log was left and wakes the retry.
    void NoteLog(bool empty) {
        logPending = !empty;
        if (logPending) {
            if (!retry.joinable()) {
                retry = std::thread([this] { RetryWhilePending(); });
            }
            wake.notify_one();
        }
    }
    // The retry's thread: while a log is pending, empties it every kRetryEvery (`engine` held
    // only for the checkpoint, which never waits for a lock: see EmptyLog); sleeps while none
    // is.
    void RetryWhilePending() noexcept {
        std::unique_lock<std::mutex> lock(engine);
        while (!closing) {
            if (!logPending) {
                wake.wait(lock, [this] { return closing || logPending; });
                continue;
            }
            if (wake.wait_for(lock, kRetryEvery, [this] { return closing; })) {
                break;
            }
            EmptyPendingLog();
        }
    }
    void StopRetry() noexcept {
        {
            std::lock_guard<std::mutex> lock(engine);
            closing = true;
        }
        wake.notify_one();
        if (retry.joinable()) {
            retry.join();
        }
    }
    std::optional<SqliteStatement> readOne;
    // Shared with the reader while it reads (see SnapshotLoan); only for a table with row ids,
    // which bound the rest of the reading.
    std::shared_ptr<SnapshotLoan> loan;

    [[noreturn]] void RaiseWrite(int code, const std::string& sql, const std::string& tableName,
                                 const std::vector<FieldDef>& columns, sqlite3* handle = nullptr) {
        if (code == SQLITE_READONLY_DBMOVED) {
            fileMoved = true;
        }
        RaiseSqliteWriteError(code, sqlite3_errmsg(handle != nullptr ? handle : db.Handle()), sql,
                              tableName, columns, session.BusyTimeoutMs(), db.SystemError());
    }

    // Runs one bound write statement in a transaction of its own and commits it: through the
    // reader's connection while it is lent, else through the table's own.
    WriteOutcome Write(SqliteStatement& statement, const std::vector<Value>& params,
                       const std::string& tableName, const std::vector<FieldDef>& columns) {
        EmptyPendingLog();
        if (loan) {
            std::lock_guard<std::mutex> lock(loan->mutex);
            if (loan->db != nullptr) {
                if (std::optional<WriteOutcome> done =
                        WriteThroughLoan(statement.Sql(), params, tableName, columns)) {
                    return std::move(*done);
                }
            }
        }
        for (std::size_t i = 0; i < params.size(); ++i) {
            statement.Bind(static_cast<int>(i) + 1, params[i]);
        }
        SqliteTransaction transaction(db.Handle());
        Begin(transaction, statement.Sql(), tableName, columns);
        WriteOutcome outcome = Run(statement, statement.Sql(), tableName, columns, db.Handle());
        const int rc = transaction.Commit();
        if (rc != SQLITE_OK) {
            RaiseWrite(rc, "COMMIT", tableName, columns);
        }
        NoteLog(db.EmptyLog());
        return outcome;
    }

    // Steps a bound write statement to its end; raises on failure.
    WriteOutcome Run(SqliteStatement& statement, const std::string& sql,
                     const std::string& tableName, const std::vector<FieldDef>& columns,
                     sqlite3* handle) {
        ResetOnExit reset(statement);
        WriteOutcome outcome;
        int rc = statement.Step();
        if (rc == SQLITE_ROW) {
            outcome.stored.reserve(columns.size());
            for (std::size_t i = 0; i < columns.size(); ++i) {
                outcome.stored.push_back(statement.ColumnValue(static_cast<int>(i)));
            }
            rc = statement.Step();
        }
        if (rc != SQLITE_DONE) {
            RaiseWrite(rc, sql, tableName, columns, handle);
        }
        outcome.changes = sqlite3_changes(handle);
        return outcome;
    }

    // The write through the reader's connection (loan->mutex held): inside a savepoint of the
    // reader's transaction, so that a failed write is undone without ending the snapshot;
    // committed with it. Empty when another program holds the write lock: the engine then
    // answers at once (it never waits for a lock while this connection holds its snapshot,
    // which could deadlock), and the write goes the ordinary way.
    std::optional<WriteOutcome> WriteThroughLoan(const std::string& sql,
                                                 const std::vector<Value>& params,
                                                 const std::string& tableName,
                                                 const std::vector<FieldDef>& columns) {
        sqlite3* handle = loan->db;
        fileMoved = fileMoved || db.FileHasMoved();
        if (fileMoved) {
            RaiseSqliteWriteError(SQLITE_READONLY_DBMOVED, sqlite3_errstr(SQLITE_READONLY_DBMOVED),
                                  sql, tableName, columns, session.BusyTimeoutMs());
        }
        SqliteDatabase::ForgetSystemError();
        if (sqlite3_exec(handle, "SAVEPOINT \"post\"", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return std::nullopt;
        }
        auto undo = [handle] {
            (void)sqlite3_exec(handle, "ROLLBACK TO \"post\"; RELEASE \"post\"", nullptr, nullptr,
                               nullptr);
        };
        WriteOutcome outcome;
        try {
            SqliteStatement statement(handle, sql);
            for (std::size_t i = 0; i < params.size(); ++i) {
                statement.Bind(static_cast<int>(i) + 1, params[i]);
            }
            outcome = Run(statement, sql, tableName, columns, handle);
        } catch (const EProviderError& error) {
            undo();
            if ((SqliteCode(error) & 0xff) == SQLITE_BUSY) {
                return std::nullopt;
            }
            throw;
        }
        // Ends the reader's transaction too; its statement keeps the snapshot's lock.
        const int rc = sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const int code = sqlite3_extended_errcode(handle);
            const std::string text = sqlite3_errmsg(handle);
            undo();
            RaiseSqliteWriteError(code, text, "COMMIT", tableName, columns, session.BusyTimeoutMs(),
                                  db.SystemError());
        }
        loan->wrote = true;
        return outcome;
    }

    // Starts the write transaction of `sql`, unless the file was moved, replaced or deleted
    // since it was opened: writing then would change the old file, which no one sees any more,
    // or (in WAL mode) leave a log that the next opener applies to the new file.
    void Begin(SqliteTransaction& transaction, const std::string& sql, const std::string& tableName,
               const std::vector<FieldDef>& columns) {
        fileMoved = fileMoved || db.FileHasMoved();
        if (fileMoved) {
            RaiseSqliteWriteError(SQLITE_READONLY_DBMOVED, sqlite3_errstr(SQLITE_READONLY_DBMOVED),
                                  sql, tableName, columns, session.BusyTimeoutMs());
        }
        SqliteDatabase::ForgetSystemError();
        const int rc = transaction.Begin();
        if (rc != SQLITE_OK) {
            RaiseWrite(rc, "BEGIN IMMEDIATE", tableName, columns);
        }
    }
};

SqliteTable::SqliteTable(SqliteDatabase db, std::string tableName, std::vector<FieldDef> columns,
                         std::string readOnlyReason, SqliteSession session)
    : ProviderTable(std::move(tableName), std::move(columns), std::move(readOnlyReason)),
      impl_(std::make_unique<Impl>(std::move(session))) {
    impl_->db = std::move(db);
    impl_->quotedTable = QuoteIdentifier(TableName());
    for (const FieldDef& column : Columns()) {
        impl_->selectList += (impl_->selectList.empty() ? "" : ", ") + QuoteIdentifier(column.name);
    }
    for (const FieldDef& column : Columns()) {
        impl_->byRowId = impl_->byRowId || (column.key && column.hidden);
    }
}

std::optional<ProviderTable::WriteBound> SqliteTable::BoundOfWrite() const {
    const std::chrono::milliseconds wait(impl_->session.BusyTimeoutMs() + kNoAnswerMarginMs);
    const std::string from =
        words::FromFileDatabase(impl_->session.DataSource(), impl_->session.File());
    const std::string noAnswer = words::FileSystemNoAnswer(NoAnswerBoundText(wait));
    return WriteBound{wait, words::WriteNoAnswer(TableName(), from, noAnswer),
                      words::CannotReadRow(TableName(), from, words::NoMoreChanges(noAnswer)),
                      words::StoppedAnsweringDuringChange()};
}

SqliteTable::~SqliteTable() {
    impl_->StopRetry();  // before anything it uses goes
}

std::unique_ptr<RowReader> SqliteTable::DoStartReading() {
    std::lock_guard<std::mutex> engine(impl_->engine);
    std::string sql = "SELECT " + impl_->selectList + " FROM " + impl_->quotedTable;
    // Called on the reader's thread: it holds a session of its own.
    auto fail = [session = impl_->session, table = TableName()](int code, const std::string& text,
                                                                const std::string& statement) {
        session.RaiseRead(table, SqliteSession::Rows::kAll, code, text, statement);
    };
    // The row id under a name no column uses, for a table that can be changed.
    std::string rowId;
    if (ReadOnlyReason().empty()) {
        std::vector<std::string> names;
        for (const FieldDef& column : Columns()) {
            names.push_back(column.name);
        }
        rowId = UnusedRowIdName(names);
    }
    if (!impl_->loan) {
        impl_->loan = std::make_shared<SnapshotLoan>();
    }
    // A batch waits for another program's lock at most the busy timeout.
    const std::chrono::milliseconds wait(impl_->session.BusyTimeoutMs() + kNoAnswerMarginMs);
    RowReader::AnswerBound bound{
        wait, words::RowsStoppedArriving(
                  TableName(),
                  words::FromFileDatabase(impl_->session.DataSource(), impl_->session.File()),
                  words::FileSystemNoAnswer(NoAnswerBoundText(wait)))};
    return StartSqliteReader(impl_->session.OpenAnother(), std::move(sql), std::move(fail),
                             static_cast<int>(Columns().size()), impl_->loan, rowId,
                             impl_->quotedTable, std::move(bound));
}

std::vector<Value> SqliteTable::DoInsert(const std::vector<Value>& row,
                                         const std::vector<bool>& assigned) {
    std::lock_guard<std::mutex> engine(impl_->engine);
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
    std::vector<Value> params;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (written[i]) {
            params.push_back(row[i]);
        }
    }
    WriteOutcome outcome = impl_->Write(found->second, params, TableName(), columns);
    if (outcome.stored.empty()) {
        impl_->RaiseWrite(SQLITE_ERROR, found->second.Sql(), TableName(), columns);
    }
    return std::move(outcome.stored);
}

std::vector<Value> SqliteTable::DoUpdate(const std::vector<Value>& original,
                                         const std::vector<Value>& edited,
                                         const std::vector<bool>& changed) {
    std::lock_guard<std::mutex> engine(impl_->engine);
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
    std::vector<Value> params;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (written[i]) {
            params.push_back(edited[i]);
        }
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (checked[i]) {
            params.push_back(original[i]);
        }
    }
    WriteOutcome outcome = impl_->Write(found->second, params, TableName(), columns);
    if (outcome.stored.empty()) {
        throw EUpdateConflict(refusal::Conflict(), found->second.Sql());
    }
    return std::move(outcome.stored);
}

void SqliteTable::DoDelete(const std::vector<Value>& original) {
    std::lock_guard<std::mutex> engine(impl_->engine);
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
    const WriteOutcome outcome = impl_->Write(*impl_->remove, original, TableName(), columns);
    if (outcome.changes == 0) {
        throw EUpdateConflict(refusal::Conflict(), impl_->remove->Sql());
    }
}

std::optional<std::vector<Value>> SqliteTable::DoReadRow(const std::vector<Value>& original) {
    std::lock_guard<std::mutex> engine(impl_->engine);
    const std::vector<FieldDef>& columns = Columns();
    auto fail = [&](int code, const std::string& text, const std::string& sql) {
        impl_->session.RaiseRead(TableName(), SqliteSession::Rows::kOne, code, text, sql);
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
    // A row read from a file no longer at the path would be shown as if it were the file's.
    impl_->fileMoved = impl_->fileMoved || impl_->db.FileHasMoved();
    if (impl_->fileMoved) {
        fail(SQLITE_ERROR, words::MovedSinceOpened(), impl_->readOne->Sql());
    }
    impl_->EmptyPendingLog();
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
