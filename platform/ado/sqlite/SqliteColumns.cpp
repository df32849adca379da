/*
 * Turns what SQLite tells of a table's columns into field descriptions, and finds a way to name
 * the row id. The functions share no state and never touch the database. MapSqliteColumn relies on
 * its caller to say whether the column is the row id; IsRowIdType settles only the type's part of
 * that question. UnusedRowIdName and RowIdField serve a row id that is no declared column: one
 * finds a free name, the other describes a hidden key field under a given name.
 */
#include "platform/ado/sqlite/SqliteColumns.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "platform/core/NameRules.h"

namespace qv {
namespace {

std::string Upper(std::string_view s) {
    std::string result(s);
    for (char& c : result) {
        // The cast matters: toupper is undefined for a negative char, which a byte of a UTF-8 name
        // can be.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

bool Has(const std::string& upper, std::string_view part) {
    return upper.find(part) != std::string::npos;
}

// The first number inside parentheses, "VARCHAR(40)" -> 40; 0 when none.
int DeclaredSize(const std::string& type) {
    // "CHAR( 12 )" gives 12 and "DECIMAL(10,2)" gives 10, as reading stops at the first character
    // that is not a digit; "VARCHAR(MAX)" has none and gives 0.
    const std::size_t open = type.find('(');
    if (open == std::string::npos) {
        return 0;
    }
    std::size_t i = open + 1;
    while (i < type.size() && std::isspace(static_cast<unsigned char>(type[i])) != 0) {
        ++i;
    }
    long size = 0;
    bool digits = false;
    while (i < type.size() && std::isdigit(static_cast<unsigned char>(type[i])) != 0) {
        size = size * 10 + (type[i] - '0');
        digits = true;
        // A size above a billion counts as none, so such a text column becomes a Memo.
        if (size > 1'000'000'000) {
            return 0;
        }
        ++i;
    }
    return digits ? static_cast<int>(size) : 0;
}

}  // namespace

bool IsRowIdType(const std::string& declaredType) {
    std::string_view type = declaredType;
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front())) != 0) {
        type.remove_prefix(1);
    }
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.back())) != 0) {
        type.remove_suffix(1);
    }
    // The whole name must match: SQLite makes no row id alias of an "INT" or "BIGINT" key.
    return Upper(type) == "INTEGER";
}

// A real column named like one of SQLite's three row id names hides it. With a column "rowid" the
// answer is "_rowid_"; with all three taken it is empty, and the row id cannot be named.
std::string UnusedRowIdName(const std::vector<std::string>& columnNames) {
    for (const char* name : {"rowid", "_rowid_", "oid"}) {
        bool used = false;
        for (const std::string& column : columnNames) {
            used = used || SameName(column, name);
        }
        if (!used) {
            return name;
        }
    }
    return {};
}

FieldDef RowIdField(std::string name) {
    FieldDef rowId;
    rowId.name = std::move(name);
    rowId.type = FieldType::AutoInc;
    rowId.readOnly = true;
    rowId.key = true;
    rowId.hidden = true;
    return rowId;
}

FieldDef MapSqliteColumn(const SqliteColumn& column, bool isRowId) {
    FieldDef def;
    def.name = column.name;
    def.key = column.primaryKeyPart > 0;
    // Decided before the declared type is looked at, and `required` is left alone because the
    // engine assigns the number.
    if (isRowId) {
        def.type = FieldType::AutoInc;
        def.readOnly = true;
        def.key = true;
        return def;
    }
    const std::string type = Upper(column.declaredType);
    // The first match wins, wherever it stands in the name: "FLOATING POINT" contains INT and
    // becomes Integer before FLOA is tried.
    if (Has(type, "BOOL")) {
        def.type = FieldType::Boolean;
    } else if (Has(type, "DATE") || Has(type, "TIME")) {
        def.type = FieldType::DateTime;
    } else if (Has(type, "INT")) {
        def.type = FieldType::Integer;
    } else if (Has(type, "CHAR") || Has(type, "CLOB") || Has(type, "TEXT")) {
        def.size = DeclaredSize(type);
        def.type = def.size > 0 ? FieldType::String : FieldType::Memo;
    } else if (type.empty()) {
        // Common in files made by scripts: such a column holds whatever was put in it, most
        // often text, and what it holds is shown and edited as text of any length.
        def.type = FieldType::Memo;
    } else if (Has(type, "BLOB")) {
        def.type = FieldType::Blob;
    } else if (Has(type, "REAL") || Has(type, "FLOA") || Has(type, "DOUB") ||
               Has(type, "NUMERIC") || Has(type, "DECIMAL") || Has(type, "NUMBER")) {
        def.type = FieldType::Float;
    } else {
        def.type = FieldType::Memo;
    }
    def.readOnly = column.generated;
    // A column the engine can fill by itself, from a default or an expression, must not be
    // demanded of the user.
    def.required = column.notNull && !column.hasDefault && !column.generated;
    return def;
}

}  // namespace qv
