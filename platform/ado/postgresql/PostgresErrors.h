// What the PostgreSQL provider tells of a refused write: the server's SQLSTATE class mapped to
// the shared words of platform/ado/ChangeRefusal.
#pragma once

#include <string>
#include <vector>

#include "platform/ado/postgresql/PgHandles.h"
#include "platform/data/FieldDef.h"

namespace qv {

// The message for a write the server refused with `result` (an error result, or none when the
// connection itself failed and `connectionText` says how).
[[nodiscard]] std::string PgWriteRefusal(const PgResult& result, const std::string& connectionText,
                                         const std::string& tableName,
                                         const std::vector<FieldDef>& columns, int lockTimeoutMs);

// Raises the EProviderError of a refused write. The five characters of the SQLSTATE go to the
// engine text, ahead of the server's words ("23505: duplicate key value..."), and the engine
// code stays 0 while the seam's code is a number.
[[noreturn]] void RaisePgWriteError(const PgResult& result, const std::string& connectionText,
                                    const std::string& sql, const std::string& tableName,
                                    const std::vector<FieldDef>& columns, int lockTimeoutMs);

}  // namespace qv
