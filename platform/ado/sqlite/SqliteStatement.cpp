/*
 * Runs one SQL statement through the engine: compiled on construction, given its parameters by
 * Bind(), advanced a row at a time by Step(), and rewound by Reset() for another run. Failures to
 * compile or bind are thrown with the engine's text and the SQL, while Step() hands its code back.
 * The connection is borrowed, so it must outlive the statement.
 */
#include "platform/ado/sqlite/SqliteStatement.h"

#include <utility>

#include "platform/ado/ProviderError.h"
#include "platform/ado/sqlite/SqliteErrors.h"
#include "platform/core/Words.h"

namespace qv {

SqliteStatement::SqliteStatement(sqlite3* db, std::string sql, bool persistent)
    : db_(db), sql_(std::move(sql)) {
    const unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
    const int rc =
        sqlite3_prepare_v3(db_, sql_.data(), static_cast<int>(sql_.size()), flags, &stmt_, nullptr);
    // SQL of nothing but blanks or a comment compiles to no statement and still returns SQLITE_OK,
    // hence the null check.
    if (rc != SQLITE_OK || stmt_ == nullptr) {
        // Copied first: the engine's message lasts only until a later call on the connection.
        const std::string text = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw EProviderError(words::CannotPrepare(text), SqliteCodeText(rc), text, sql_);
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), sql_(std::move(other.sql_)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Without this check, self-assignment would finalize the very statement it keeps.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = other.db_;
        stmt_ = std::exchange(other.stmt_, nullptr);
        sql_ = std::move(other.sql_);
    }
    return *this;
}

void SqliteStatement::Bind(int index, const Value& value) {
    int rc = SQLITE_OK;
    if (value.IsNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else if (value.IsInteger()) {
        rc = sqlite3_bind_int64(stmt_, index, value.Integer());
    } else if (value.IsReal()) {
        rc = sqlite3_bind_double(stmt_, index, value.Real());
    } else if (value.IsText()) {
        const std::string& text = value.Text();
        // SQLITE_TRANSIENT makes the engine copy the bytes, so `value` may go before Step().
        rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
    } else {
        const Blob& bytes = value.Bytes();
        // An empty vector has no data pointer, and a blob bound from none is bound as NULL.
        rc = bytes.empty()
                 ? sqlite3_bind_zeroblob(stmt_, index, 0)
                 : sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) {
        const std::string text = sqlite3_errmsg(db_);
        throw EProviderError(words::CannotTakeValue(text), SqliteCodeText(rc), text, sql_);
    }
}

int SqliteStatement::Step() noexcept {
    return sqlite3_step(stmt_);
}

void SqliteStatement::Reset() noexcept {
    // Bindings survive a reset, so they are cleared apart; a parameter not bound again then reads
    // as NULL. The code sqlite3_reset returns only repeats the last Step() failure.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string_view SqliteStatement::Text(int column) const noexcept {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // Asked after the text: fetching it may convert the value to UTF-8, which changes its length.
    const int size = sqlite3_column_bytes(stmt_, column);
    return text == nullptr ? std::string_view() : std::string_view(text, static_cast<size_t>(size));
}

std::string_view SqliteStatement::BlobBytes(int column) const noexcept {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    // A zero-length blob comes back as a null pointer, just as NULL does; only ColumnType() tells
    // them apart.
    return data == nullptr ? std::string_view() : std::string_view(data, static_cast<size_t>(size));
}

Value SqliteStatement::ColumnValue(int column) const {
    // The type is asked before the value is fetched, since a conversion would leave it undefined.
    switch (ColumnType(column)) {
        case SQLITE_INTEGER:
            return Value(Integer(column));
        case SQLITE_FLOAT:
            return Value(Real(column));
        case SQLITE_TEXT:
            return Value(std::string(Text(column)));
        case SQLITE_BLOB: {
            const std::string_view bytes = BlobBytes(column);
            return Value(Blob(bytes.begin(), bytes.end()));
        }
        default:
            return Value();
    }
}

}  // namespace qv
