#include "platform/ado/sqlite/SqliteReader.h"

#include <array>
#include <cstdlib>
#include <new>
#include <optional>
#include <utility>

#include "platform/ado/ProviderError.h"
#include "platform/ado/sqlite/SqliteErrors.h"
#include "platform/ado/sqlite/SqliteStatement.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

// Reads the rows of one SELECT through a connection of its own, inside one read transaction.
class SqliteReader : public RowReader {
  public:
    // As StartSqliteReader.
    SqliteReader(SqliteDatabase db, std::string sql, SqliteReadFailure fail, int columns,
                 std::shared_ptr<SnapshotLoan> loan, const std::string& rowId,
                 const std::string& quotedTable, AnswerBound bound)
        : db_(std::move(db)),
          sql_(std::move(sql)),
          fail_(std::move(fail)),
          columns_(columns),
          bound_(std::move(bound)) {
        // The reading is bounded by the last row id of the snapshot: a larger one can only be
        // a row we inserted through the loan (nothing else writes while it is lent), which the
        // data set holds already.
        wal_ = InWalMode();
        const bool lend = loan && !rowId.empty() && !wal_;
        // Deferred: the snapshot is taken by the first step, and kept to the last.
        if (sqlite3_exec(db_.Handle(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            Fail(sqlite3_extended_errcode(db_.Handle()), "BEGIN");
        }
        inTransaction_ = true;
        if (lend) {
            try {
                SqliteStatement last(db_.Handle(), "SELECT max(" + rowId + ") FROM " + quotedTable);
                if (last.Step() == SQLITE_ROW) {
                    sql_ += " WHERE " + rowId + " <= " + std::to_string(last.Integer(0));
                }
            } catch (const EProviderError&) {
                // No row id after all (a table without one): read it all, lend nothing.
            }
        }
        try {
            select_.emplace(db_.Handle(), sql_);
        } catch (const EProviderError& error) {
            End();
            fail_(SqliteCode(error), error.EngineText(), sql_);
        }
        if (lend && sql_.find(" WHERE ") != std::string::npos) {
            std::lock_guard<std::mutex> lock(loan->mutex);
            loan->db = db_.Handle();
            loan_ = std::move(loan);
        }
    }
    ~SqliteReader() override {
        Recall();
        select_.reset();
        End();
    }

    bool ReadBatch(RowStore& rows, std::size_t maxRows) override {
        if (!select_) {
            return false;
        }
        // A write through this connection waits for the batch, and the batch for the write.
        std::unique_lock<std::mutex> lent;
        if (loan_) {
            lent = std::unique_lock<std::mutex>(loan_->mutex);
            if (loan_->wrote && header_) {
                header_ = Header();  // our own write changed it
            }
            loan_->wrote = false;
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
                // One call into the statement a value, its type and bytes read from the value:
                // each sqlite3_column_* call enters and leaves the statement's checks, which
                // cost about as much as the rest of the fetch. The value is used by this thread
                // only, until the next step, as the engine requires of an unprotected value.
                sqlite3_value* value = sqlite3_column_value(stmt, c);
                switch (sqlite3_value_type(value)) {
                    case SQLITE_INTEGER:
                        rows.AddInteger(sqlite3_value_int64(value));
                        break;
                    case SQLITE_FLOAT:
                        rows.AddReal(sqlite3_value_double(value));
                        break;
                    case SQLITE_TEXT: {
                        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
                        if (text == nullptr) {
                            throw std::bad_alloc();  // a text the engine could not convert
                        }
                        rows.AddText(std::string_view(
                            text, static_cast<std::size_t>(sqlite3_value_bytes(value))));
                        break;
                    }
                    case SQLITE_BLOB: {
                        const void* data = sqlite3_value_blob(value);
                        rows.AddBlob(data, static_cast<std::size_t>(sqlite3_value_bytes(value)));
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
            if (!header_) {
                header_ = Header();  // the snapshot is held from the first row on
            }
            return true;  // maxRows read
        }
        if (rc == SQLITE_DONE && !wal_ && header_ && Header() != header_) {
            // In rollback-journal mode the snapshot's lock keeps every writer of the engine out
            // until the last row, so a header that changed meanwhile was written past the
            // engine: another file copied over this one in place. Some rows read may be its.
            Recall(lent);
            select_.reset();
            End();
            fail_(SQLITE_ERROR, words::OverwrittenWhileRead(), sql_);
        }
        if (rc == SQLITE_DONE) {
            // The last row is read: the snapshot is let go of at once, so that a write waiting
            // for it (in rollback-journal mode) goes ahead; and what the table wrote to a WAL
            // log meanwhile, which the snapshot kept in the log, is copied into the file now.
            Recall(lent);
            select_.reset();
            End();
            db_.EmptyLog();
            return false;
        }
        const int code = sqlite3_extended_errcode(db_.Handle());
        const std::string text = sqlite3_errmsg(db_.Handle());
        Recall(lent);
        select_.reset();
        End();
        fail_(code, text, sql_);
        return false;
    }

    void Interrupt() noexcept override { sqlite3_interrupt(db_.Handle()); }

    std::optional<AnswerBound> BoundOfBatch() const override { return bound_; }

  private:
    // The file's first 100 bytes, read through the engine's own open file; empty when unknown.
    std::optional<std::array<unsigned char, 100>> Header() const {
        std::array<unsigned char, 100> header{};
        if (db_.ReadFileStart(header.data(), static_cast<int>(header.size())) !=
            static_cast<int>(header.size())) {
            return std::nullopt;
        }
        return header;
    }
    static bool InWalModeOf(sqlite3* db) {
        SqliteStatement mode(db, "PRAGMA journal_mode");
        return mode.Step() == SQLITE_ROW && mode.Text(0) == "wal";
    }
    bool InWalMode() {
        try {
            return InWalModeOf(db_.Handle());
        } catch (const EProviderError&) {
            return true;  // unknown: lend nothing
        }
    }
    // Ends the loan (the write lock of a batch being read, `lent`, is used when held).
    void Recall(std::unique_lock<std::mutex>& lent) noexcept {
        if (loan_) {
            if (!lent.owns_lock()) {
                lent = std::unique_lock<std::mutex>(loan_->mutex);
            }
            loan_->db = nullptr;
            lent.unlock();
            loan_.reset();
        }
    }
    void Recall() noexcept {
        std::unique_lock<std::mutex> lent;
        Recall(lent);
    }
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
    SqliteReadFailure fail_;
    int columns_;
    AnswerBound bound_;
    bool inTransaction_ = false;
    std::optional<SqliteStatement> select_;
    std::shared_ptr<SnapshotLoan> loan_;  // while lent
    bool wal_ = true;
    // The file's header as the snapshot began, to notice a file copied over this one.
    std::optional<std::array<unsigned char, 100>> header_;
};

}  // namespace

std::unique_ptr<RowReader> StartSqliteReader(SqliteDatabase db, std::string sql,
                                             SqliteReadFailure fail, int columns,
                                             std::shared_ptr<SnapshotLoan> loan,
                                             const std::string& rowId,
                                             const std::string& quotedTable,
                                             RowReader::AnswerBound bound) {
    return std::make_unique<SqliteReader>(std::move(db), std::move(sql), std::move(fail), columns,
                                          std::move(loan), rowId, quotedTable, std::move(bound));
}

}  // namespace qv
