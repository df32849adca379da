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

// The message for a post made while an earlier write, whose COMMIT went unanswered, is still
// running on `server` (or its outcome cannot be told): nothing more was written.
[[nodiscard]] std::string PgUndecided(const std::string& server);

// Raises the EProviderError of a refused write: the SQLSTATE as its engine code (empty when the
// connection failed), the server's words as its engine text.
[[noreturn]] void RaisePgWriteError(const PgResult& result, const std::string& connectionText,
                                    const std::string& sql, const std::string& tableName,
                                    const std::vector<FieldDef>& columns, int lockTimeoutMs);

}  // namespace qv
