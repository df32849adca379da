// The program's words: every message the data set, the providers and the grid tell a person, one
// function per meaning, so that one meaning is never written two ways. It sits in the lowest
// layer, with no toolkit, so that every layer above takes its words from here. (The platform's
// words that assistive technology reads are the toolkit layer's, translated: PlatformTexts.)
//
// qv::words holds the data set's and the fields' messages and the parts the engines share;
// qv::refusal the words for a refused change, the same whichever engine refused it: a provider
// finds out what happened (a duplicate, a broken rule or link, a locked row or file, a full
// disk...) and takes its message from there. Each refusal is a whole sentence (or two) and says
// that nothing was written, except MissingValue, which the data set raises too and which names
// only the field.
//
// Every function returns a new string and has no other effect; any thread may call them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::words {

// An operation that needs an open data set on a closed one.
[[nodiscard]] std::string ClosedDataSet();
// Post or Cancel with no row pending.
[[nodiscard]] std::string NotEditing();
// A change to a data set that cannot be changed and does not say why.
[[nodiscard]] std::string ReadOnlyDataSet();
// A change to a table that cannot be changed, with why: "Table \"Shippers\" cannot be changed:
// <reason>."; an empty tableName says "The data set".
[[nodiscard]] std::string CannotBeChanged(const std::string& tableName, const std::string& reason);
// A value given to a field that cannot be changed; `reason` (may be empty) says why.
[[nodiscard]] std::string ReadOnlyField(const std::string& field, const std::string& reason);
// A required field without a value: "Field 'CompanyName' must have a value".
[[nodiscard]] std::string MissingValue(const std::string& field);
// A text longer than the field takes: "Field 'Phone' takes at most 24 characters".
[[nodiscard]] std::string TooLong(const std::string& field, int mostCharacters);
// Text given to a field of binary data.
[[nodiscard]] std::string BinaryNotText(const std::string& field);
// A text that is not a value of the field's type; `quoted` is the text in single quotes.
[[nodiscard]] std::string NotAnInteger(const std::string& quoted, const std::string& field);
[[nodiscard]] std::string NotAFloat(const std::string& quoted, const std::string& field);
[[nodiscard]] std::string NotABoolean(const std::string& quoted, const std::string& field);
[[nodiscard]] std::string NotADateTime(const std::string& quoted, const std::string& field);
// A number too large for the field; the integer form names the range.
[[nodiscard]] std::string OutOfRange(const std::string& quoted, const std::string& field);
[[nodiscard]] std::string OutOfRange(const std::string& quoted, const std::string& field,
                                     std::int64_t lowest, std::int64_t highest);
// A value too long to edit in the grid's cell editor.
[[nodiscard]] std::string TooLongToEdit(const std::string& field, int mostCharacters);
[[nodiscard]] std::string DeleteFromEmpty();
// A row asked for past the rows there are: "Row 9 is out of range (0 to 5)".
[[nodiscard]] std::string RowOutOfRange(long long row, long long last);
// Storage that answered with rows of the wrong width (a fault of the program, not of the user).
[[nodiscard]] std::string StorageRowsOfWrongWidth(std::size_t values, std::size_t columns);
[[nodiscard]] std::string StorageRowOfWrongWidth(std::size_t values, std::size_t columns);

// A conflict whose row could not be read again: the conflict's message, then why.
[[nodiscard]] std::string NotReadAgain(const std::string& conflict, const std::string& why);
[[nodiscard]] std::string NotReadAgainWrongWidth(const std::string& conflict, std::size_t values,
                                                 std::size_t columns);

// A post or delete refused because another writer changed or deleted the row since it was read
// (after the row was read again).
[[nodiscard]] std::string PostChanged();
[[nodiscard]] std::string PostGone();
[[nodiscard]] std::string DeleteChanged();
[[nodiscard]] std::string DeleteGone();

// Reading every row: what stopped it, and what the person is told then.
[[nodiscard]] std::string NotEnoughMemoryForEveryRow();
[[nodiscard]] std::string RowsNotRead();
// `failure` (a sentence), then that only the first `rows` rows are shown and cannot be changed.
[[nodiscard]] std::string OnlyFirstRowsRead(const std::string& failure, std::size_t rows);
// Why the table cannot be changed then: "only its first 256 rows could be read".
[[nodiscard]] std::string OnlyFirstRowsReadReason(std::size_t rows);

// What the program tells on leaving its toolkit's frames: an error that is not of our family
// and says nothing of itself.
[[nodiscard]] std::string UnknownError();
// No display can be opened for the program's windows; `reason` says why, and the message says
// what a person without one can do.
[[nodiscard]] std::string NoDisplay(const std::string& reason);
// The program ended while its tables were still closing, past `boundSeconds`.
[[nodiscard]] std::string EndedWithoutWaiting(long long boundSeconds);

// What an engine tells when a table cannot be opened or read; `where` names the database as the
// engine knows it ("\"C:\\NWIND.MDB\" (file /home/a/NWIND.MDB)", "on the server \"db1\""),
// `from` likewise ("the database \"...\" (file ...)", "the server \"db1\""), and `reason` says
// why, without a full stop.
[[nodiscard]] std::string CannotOpen(const std::string& where, const std::string& reason);
[[nodiscard]] std::string CannotReadRow(const std::string& table, const std::string& from,
                                        const std::string& reason);
[[nodiscard]] std::string CannotReadRows(const std::string& table, const std::string& from,
                                         const std::string& reason);
// The file system holding a file stopped answering, as part of a sentence; `bound` in words
// ("8 s").
[[nodiscard]] std::string FileSystemNoAnswer(const std::string& bound);

// A file another program held locked past the wait, as part of a sentence: "locked by another
// program (waited 100 ms)".
[[nodiscard]] std::string LockedByAnotherProgram(int waitedMs);

}  // namespace qv::words

namespace qv::refusal {

// Another writer changed or deleted the row since it was read (before it was read again).
[[nodiscard]] std::string Conflict();
// A required field without a value: words::MissingValue.
[[nodiscard]] std::string MissingValue(const std::string& field);
// Another row already has the value (one field) or the values (several fields, together).
[[nodiscard]] std::string NotUnique(const std::vector<std::string>& fields);
// A check rule of the table was broken; `rule` is the rule's name or text as the engine gives it.
[[nodiscard]] std::string BrokenRule(const std::string& rule, const std::string& tableName);
// The change would break a link between tables; `detail` is the engine's own words.
[[nodiscard]] std::string BrokenLink(const std::string& detail);
// The database file is locked by another program past the wait (an engine that locks files).
[[nodiscard]] std::string Locked(int waitedMs);
// The row is locked by another user past the wait (an engine that locks rows).
[[nodiscard]] std::string RowLocked(int waitedMs);
// The database file cannot be written (a read-only file or medium).
[[nodiscard]] std::string ReadOnlyDatabase();
// The database server takes no changes in this session (a read-only session or a standby).
[[nodiscard]] std::string ReadOnlySession();
// The database file was moved, replaced or deleted since it was opened.
[[nodiscard]] std::string Moved();
[[nodiscard]] std::string DiskFull();
[[nodiscard]] std::string QuotaExhausted();
// Writing failed on the way to storage (an I/O error, a lost connection); `detail` says how.
[[nodiscard]] std::string WriteFailed(const std::string& detail);
// The connection to a database server was lost and could not be made again; `server` names it
// ("server \"db1\", database \"stock\""), `detail` says why. The change may be posted again.
[[nodiscard]] std::string ServerUnreachable(const std::string& server, const std::string& detail);
// Any other refusal, in the engine's own words.
[[nodiscard]] std::string Refused(const std::string& engineText);

}  // namespace qv::refusal
