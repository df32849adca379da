// The words for what SQLite reports: why a file could not be read, and why a write was refused.
#pragma once

#include <string>
#include <vector>

#include "platform/ado/ProviderError.h"
#include "platform/data/FieldDef.h"

namespace qv {

// SQLite's extended result code as an engine code: its decimal digits ("2067" for a unique key),
// which keep every extended code, named or not, and read back exactly; empty for 0 (no code).
[[nodiscard]] std::string SqliteCodeText(int code);
// The extended result code an error carries; 0 when it carries none.
[[nodiscard]] int SqliteCode(const EProviderError& error) noexcept;

// Why reading a file failed, as the end of a sentence: "the file is not a database file".
[[nodiscard]] std::string SqliteReadFailureReason(int code, const std::string& engineText,
                                                  int busyTimeoutMs);

// Raises EProviderError for a refused write, built whole: a message of its own for a missing
// required value ("Field 'CompanyName' must have a value."), a duplicate, a broken check or
// link, a busy or read-only file, a file moved or replaced since it was opened, and a full disk
// or exhausted quota (told by systemErrno, the system's error behind an I/O failure, 0 when
// unknown); the engine's text otherwise. Every message says that nothing was written, except
// the required-value one, which the data set also raises.
[[noreturn]] void RaiseSqliteWriteError(int code, const std::string& engineText,
                                        const std::string& sql, const std::string& tableName,
                                        const std::vector<FieldDef>& columns, int busyTimeoutMs,
                                        int systemErrno = 0);

}  // namespace qv
