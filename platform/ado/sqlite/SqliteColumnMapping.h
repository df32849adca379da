// How a column of an SQLite table becomes a field description.
//
// From the declared type, tested in this order (case-insensitive, by what the name contains):
//   the table's INTEGER PRIMARY KEY (the row id itself)  -> AutoInc, read-only, key
//   BOOL                                                 -> Boolean
//   DATE, TIME                                           -> DateTime
//   INT                                                  -> Integer
//   CHAR, CLOB, TEXT with a size "(n)"                   -> String of n characters
//   CHAR, CLOB, TEXT without a size                      -> Memo
//   no declared type                                     -> Memo (shown and edited as text)
//   BLOB                                                 -> Blob
//   REAL, FLOA, DOUB, NUMERIC, DECIMAL, NUMBER           -> Float
//   anything else                                        -> Memo (text is the safe reading)
// Required: NOT NULL without a default, and neither the row id nor a generated column.
// Read-only: the row id and generated columns. Key: part of the primary key.
#pragma once

#include <string>

#include "platform/data/FieldDef.h"

namespace qv {

struct SqliteColumn {
    std::string name;
    std::string declaredType;  // as written in the table's definition, may be empty
    bool notNull = false;
    bool hasDefault = false;
    int primaryKeyPart = 0;  // 1-based position in the primary key, 0 when not part of it
    bool generated = false;  // GENERATED ALWAYS AS (...)
};

// isRowId: the column is the table's INTEGER PRIMARY KEY, an alias of the row id.
[[nodiscard]] FieldDef MapSqliteColumn(const SqliteColumn& column, bool isRowId);

// Whether a declared type makes a sole primary-key column an alias of the row id.
[[nodiscard]] bool IsRowIdType(const std::string& declaredType);

}  // namespace qv
