// The background reader of an SQLite table: every row of one SELECT, batch by batch, through a
// connection of its own (opened as the table's was, see SqliteSession), in one read transaction
// from its first row to its last: one snapshot. The transaction ends as soon as the last row is
// read, or the reading fails; when the last row is read, what the table wrote to a WAL log
// meanwhile (which the snapshot kept in the log) is copied into the file.
//
// In rollback-journal mode the snapshot's lock keeps every writer out, the table's own
// connection included, so the reader lends its connection to the table's writes (SnapshotLoan)
// while it holds the snapshot: a write then commits at once, after the batch being read, and the
// rest of the reading, bounded by the snapshot's last row id, still has no other program's
// change in it. In WAL mode a write goes ahead on the table's connection, unseen by the reader.
//
// A file overwritten in place by another file while its rows are read (in rollback-journal mode,
// where no writer of the engine can change its header meanwhile) fails the reading.
//
// Threads: used on one thread at a time, Interrupt() from any (see RowReader). The loan is
// shared with the table's thread under its mutex.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ado/sqlite/SqliteDatabase.h"
#include "platform/data/RowReader.h"

namespace qv {

// The background reader's connection while it holds its snapshot in rollback-journal mode, lent
// to the table's writes. There the snapshot's shared lock keeps every writer out until the last
// row is read, the table's own connection included: a post would wait for our own reader (and,
// past the busy timeout, be refused as if another program held the file). Written through the
// reader's connection, the post goes first: it waits at most for the batch being read, commits
// while the reader's statement goes on, and no other program can write in between, so the rows
// still to come are the snapshot's with only our own change in them.
struct SnapshotLoan {
    std::mutex mutex;       // held by the reader for each batch, and by a write through `db`
    sqlite3* db = nullptr;  // while lent
    bool wrote = false;     // a write committed through it since the reader last looked
};

// Raises the failure to read (the engine's code and text, the statement) in the table's words.
using SqliteReadFailure =
    std::function<void(int code, const std::string& engineText, const std::string& sql)>;

// Starts reading `sql`, which selects `columns` values a row, on `db`. loan: when given, and
// the file is in rollback-journal mode, the connection is lent to the table's writes while the
// snapshot is held; `rowId` then names the row id of `quotedTable`, which bounds the reading to
// the snapshot's rows (empty: nothing is lent). bound: what a wait for a batch may take. Raises
// through `fail` when the reading cannot begin.
[[nodiscard]] std::unique_ptr<RowReader> StartSqliteReader(SqliteDatabase db, std::string sql,
                                                           SqliteReadFailure fail, int columns,
                                                           std::shared_ptr<SnapshotLoan> loan,
                                                           const std::string& rowId,
                                                           const std::string& quotedTable,
                                                           RowReader::AnswerBound bound);

}  // namespace qv
