// The words for a refused change, the same whichever engine refused it: a provider finds out
// what happened (a duplicate, a broken rule or link, a locked row or file, a full disk...) and
// takes its message from here, so that two engines never tell the same thing two ways.
//
// Each message is a whole sentence (or two) and says that nothing was written, except
// MissingValue, which the data set raises too and which names only the field.
#pragma once

#include <string>
#include <vector>

namespace qv::refusal {

// Another writer changed or deleted the row since it was read (before it was read again).
[[nodiscard]] std::string Conflict();
// A required field without a value: "Field 'CompanyName' must have a value".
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
