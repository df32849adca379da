// The background reader of a table on a PostgreSQL server: every row, in one read-only snapshot
// (a REPEATABLE READ READ ONLY transaction), on a connection of its own made with the same
// connection words and session settings as the table's, from the first row to the last.
//
// The rows come as a COPY of the query in binary form, started when the reader is made; each
// ReadBatch takes the next rows the server sent. Measured beside single-row mode, whole results,
// cursors fetched in batches and COPY in text, it costs the client the least, which keeps up
// with the server: single-row mode makes a result per row, and text must be parsed. Integers,
// doubles, booleans, bytes and the text of text types come in their binary form, straight into
// the rows; a column of any other type (a number's exact digits, a moment, a real) is cast to
// its text in the query, which reads as the text output does. Which columns are which follows
// the query's own result types, asked for in the transaction's first statement (the table's
// lock then keeps them until the end), so a column whose type another desk changed since the
// table was opened reads as its text rather than as bytes of another form. A wait for the next
// rows asks again for a moment before it sleeps, so that the server need not wake the reader
// for every message it sends.
//
// Interrupting the reader cancels the COPY on the server (PQcancel); a reader dropped before
// its last row cancels it too, and its connection, closed, ends the transaction.
//
// Threads: made on any thread; read on one thread at a time; Interrupt() from any (PQcancel, on
// a PGcancel made here, is safe from any thread).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/ProviderTable.h"
#include "platform/ado/postgresql/PgHandles.h"
#include "platform/ado/postgresql/PostgresColumns.h"

namespace qv {

// What a reader reads: each column's expression in the select list and its kind, and the rest
// of the query after the select list (" FROM ... ORDER BY ...").
struct PgRowsQuery {
    std::vector<std::string> exprs;
    std::vector<PgValueKind> kinds;
    std::string from;
};

class PostgresReader : public RowReader {
  public:
    // Connects (ConnectPg, over `waitMs`), sets the session up and starts the COPY of `query`.
    // Raises EProviderError with `what` (what is read, from which server) when it cannot
    // connect or the server refuses: in words of their own when the server allows no second
    // connection.
    static std::unique_ptr<PostgresReader> Start(const std::string& conninfo, int waitMs,
                                                 PgRowsQuery query, const std::string& what);

    // `pooled`: a pooler is between the connection and the server (see PreparePgSession).
    PostgresReader(PgConnection connection, bool pooled, PgRowsQuery query, std::string what);
    ~PostgresReader() override;

    bool ReadBatch(RowStore& rows, std::size_t maxRows) override;
    void Interrupt() noexcept override { Cancel(); }

  private:
    struct FreeCancel {
        void operator()(PGcancel* cancel) const noexcept { PQfreeCancel(cancel); }
    };

    // Appends the whole rows at the start of `data` to `rows` until `rows` holds `until` rows
    // or the rows end (trailer_); returns the bytes taken. A row cut at the end of `data` is
    // left for the next call.
    std::size_t TakeRows(std::string_view data, RowStore& rows, std::size_t& read,
                         std::size_t until);
    // Reads the end of the COPY and commits; raises for a failure.
    void Finish();
    void Cancel() noexcept;
    [[noreturn]] void Fail(const PgResult& result) const;
    [[noreturn]] void FailRows(const std::string& reason) const;

    PgConnection connection_;
    PgRowsQuery query_;
    std::string what_;
    std::string sql_;  // the COPY
    // Per column: whether it comes in its kind's binary form, else as its text.
    std::vector<bool> binary_;
    bool sending_ = false;  // the COPY has started and not been read to its end
    bool copying_ = false;  // its first answer (the start of the rows) has come
    bool header_ = false;   // the header of the binary form has been read
    bool trailer_ = false;  // the mark after the last row has been read
    bool ended_ = false;    // the COPY's data has ended (PQgetCopyData said so)
    // What came of a row the server's last message cut (never in practice: the server sends a
    // row a message).
    std::string carry_;
    std::vector<std::string_view> values_;  // the values of the row being taken
    std::unique_ptr<PGcancel, FreeCancel> cancel_;
};

}  // namespace qv
