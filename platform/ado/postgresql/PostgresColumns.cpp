#include "platform/ado/postgresql/PostgresColumns.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/ado/postgresql/PgHandles.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

// Types with no equality operator: compared as their text.
bool HasNoEquality(std::string_view type) {
    if (!type.empty() && type.front() == '_') {
        type.remove_prefix(1);  // an array: as its elements
    }
    for (const char* name :
         {"json", "xml", "point", "line", "lseg", "box", "path", "polygon", "circle"}) {
        if (type == name) {
            return true;
        }
    }
    return false;
}

std::string CastTo(const std::string& schema, const std::string& type) {
    return "::" + QuoteIdentifier(schema.empty() ? std::string("pg_catalog") : schema) + "." +
           QuoteIdentifier(type);
}

bool IsIntegerType(std::string_view type) {
    return type == "int2" || type == "int4" || type == "int8";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool ParseInteger(std::string_view text, std::int64_t& v) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && ptr == text.data() + text.size();
}

bool ParseReal(std::string_view text, double& v) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// The types of the values PgReadsKindInBinary takes in their binary form.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kBpcharOid = 1042;
constexpr Oid kVarcharOid = 1043;

}  // namespace

PgColumn MapPgColumn(const PgColumnInfo& info) {
    PgColumn column;
    FieldDef& def = column.def;
    def.name = info.name;
    def.key = info.primaryKey;
    column.readExpr = QuoteIdentifier(info.name);
    column.writeType = info.typeOid;
    column.compareExpr = column.readExpr;
    column.compareCast = CastTo(info.typeSchema, info.typeName);
    const std::string_view type = info.typeName;
    const bool generatedKey =
        IsIntegerType(type) && (info.identity == 'a' || info.identity == 'd' ||
                                info.defaultExpr.rfind("nextval(", 0) == 0);
    if (generatedKey) {
        def.type = FieldType::AutoInc;
        column.kind = PgValueKind::Integer;
    } else if (IsIntegerType(type)) {
        def.type = FieldType::Integer;
        column.kind = PgValueKind::Integer;
    } else if (type == "varchar" || type == "bpchar") {
        // The modifier of a character type is its length plus four.
        def.size = info.typmod > 4 ? info.typmod - 4 : 0;
        def.type = def.size > 0 ? FieldType::String : FieldType::Memo;
    } else if (type == "text") {
        def.type = FieldType::Memo;
    } else if (type == "numeric") {
        // Kept as the server's exact digits: a real would round them. The modifier holds the
        // precision in its upper half; a sign and a point come on top.
        def.type = FieldType::String;
        def.size = info.typmod > 4 ? ((info.typmod - 4) >> 16) + 2 : 0;
    } else if (type == "float4" || type == "float8") {
        def.type = FieldType::Float;
        column.kind = PgValueKind::Real;
    } else if (type == "bool") {
        def.type = FieldType::Boolean;
        column.kind = PgValueKind::Boolean;
    } else if (type == "date" || type == "timestamp") {
        def.type = FieldType::DateTime;
    } else if (type == "timestamptz") {
        // Shown as the moment in the session's time zone, without the offset; a value written
        // is read in that zone too. Compared as the exact moment read beside it.
        def.type = FieldType::DateTime;
        column.readExpr = "(" + column.readExpr + ")::pg_catalog.timestamp";
    } else if (type == "time") {
        // A time of day alone is no date and time the field would take; edited as its text,
        // "HH:MM:SS" with up to six decimals, which the server checks.
        def.type = FieldType::String;
        def.size = 15;
    } else if (type == "uuid") {
        // Its text, in the server's own form of 36 characters, reads back as the same value.
        def.type = FieldType::String;
        def.size = 36;
    } else if (info.typeKind == 'e' || (info.typeKind == 'd' && (info.baseTypeName == "text" ||
                                                                 info.baseTypeName == "varchar"))) {
        // A label of an enum, or text under a domain's rules: the server checks what is written.
        def.type = FieldType::Memo;
    } else if (type == "bytea") {
        def.type = FieldType::Blob;
        column.kind = PgValueKind::Bytes;
    } else {
        // Shown as its text, which need not read back as the same value: never written.
        def.type = FieldType::Memo;
        def.readOnly = true;
        def.readOnlyReason = words::ReasonShownAsText(info.typeName);
        column.readExpr = "(" + column.readExpr + ")::pg_catalog.text";
        if (HasNoEquality(info.typeName) || HasNoEquality(info.baseTypeName)) {
            column.compareExpr = column.readExpr;
            column.compareCast = "::pg_catalog.text";
        }
    }
    column.setByServer = generatedKey || info.identity != '\0' || info.generated == 's';
    if (def.readOnlyReason.empty() && (generatedKey || info.generated == 's')) {
        def.readOnlyReason = words::ReasonServerSetsValue();
    }
    def.readOnly = def.readOnly || generatedKey || info.generated == 's';
    def.required = info.notNull && !info.hasDefault && !def.readOnly && info.identity == '\0';
    return column;
}

std::string PgEquals(const PgColumn& column, int parameter) {
    // The catalogue's own operator, whatever the search path holds.
    return column.compareExpr + " OPERATOR(pg_catalog.=) $" + std::to_string(parameter) +
           column.compareCast;
}

bool HasExactMoment(const PgColumnInfo& info) {
    return info.typeName == "timestamptz";
}

PgColumn PgExactMomentColumn(const PgColumnInfo& info) {
    // Hidden, so never a field; named with a control character no sane column name holds.
    PgColumn column;
    column.def.name = info.name +
                      "\x1f"
                      "moment";
    column.def.type = FieldType::Memo;
    column.def.readOnly = true;
    column.def.hidden = true;
    column.readExpr = "(" + QuoteIdentifier(info.name) + ")::pg_catalog.text";
    column.writeType = info.typeOid;
    column.compareExpr = QuoteIdentifier(info.name);
    column.compareCast = "::pg_catalog.timestamptz";
    return column;
}

bool DecodeByteaHex(std::string_view text, Blob& bytes) {
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0) {
        return false;
    }
    bytes.resize((text.size() - 2) / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text[2 + 2 * i]);
        const int low = HexDigit(text[3 + 2 * i]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

Value PgValueFromText(PgValueKind kind, std::string_view text) {
    switch (kind) {
        case PgValueKind::Integer: {
            std::int64_t v = 0;
            if (ParseInteger(text, v)) {
                return Value(v);
            }
            break;
        }
        case PgValueKind::Real: {
            double v = 0;
            if (ParseReal(text, v)) {
                return Value(v);
            }
            break;
        }
        case PgValueKind::Boolean:
            if (text == "t" || text == "f") {
                return Value(text == "t" ? 1 : 0);
            }
            break;
        case PgValueKind::Bytes: {
            Blob bytes;
            if (DecodeByteaHex(text, bytes)) {
                return Value(std::move(bytes));
            }
            break;
        }
        case PgValueKind::Text:
            break;
    }
    return Value(std::string(text));
}

bool PgReadsKindInBinary(PgValueKind kind, Oid type) {
    switch (kind) {
        case PgValueKind::Integer:
            return type == kInt2Oid || type == kInt4Oid || type == kInt8Oid;
        case PgValueKind::Real:
            // A real (float4) is read as its shortest text, as the text output gives it: its
            // binary form, widened, would not be the double that text reads as.
            return type == kFloat8Oid;
        case PgValueKind::Boolean:
            return type == kBoolOid;
        case PgValueKind::Bytes:
            return type == kByteaOid;
        case PgValueKind::Text:
            // Their binary form is their text (a character type's padding included).
            return type == kTextOid || type == kVarcharOid || type == kBpcharOid;
    }
    return false;
}

bool IsPgBinaryOfKind(PgValueKind kind, std::string_view bytes) {
    switch (kind) {
        case PgValueKind::Integer:
            return bytes.size() == 2 || bytes.size() == 4 || bytes.size() == 8;
        case PgValueKind::Real:
            return bytes.size() == sizeof(double);
        case PgValueKind::Boolean:
            return bytes.size() == 1;
        case PgValueKind::Bytes:
        case PgValueKind::Text:
            return true;
    }
    return false;
}

void AddPgBinaryValue(RowStore& rows, PgValueKind kind, std::string_view bytes) {
    switch (kind) {
        case PgValueKind::Integer:
            rows.AddInteger(
                bytes.size() == 4
                    ? static_cast<std::int32_t>(PgBigEndian<std::uint32_t>(bytes.data()))
                : bytes.size() == 8
                    ? static_cast<std::int64_t>(PgBigEndian<std::uint64_t>(bytes.data()))
                    : static_cast<std::int16_t>(PgBigEndian<std::uint16_t>(bytes.data())));
            return;
        case PgValueKind::Real: {
            const std::uint64_t bits = PgBigEndian<std::uint64_t>(bytes.data());
            double v = 0;
            std::memcpy(&v, &bits, sizeof v);
            // Every NaN reads as the one its text ("NaN") reads as.
            rows.AddReal(std::isnan(v) ? std::numeric_limits<double>::quiet_NaN() : v);
            return;
        }
        case PgValueKind::Boolean:
            rows.AddInteger(bytes[0] != 0 ? 1 : 0);
            return;
        case PgValueKind::Bytes:
            rows.AddBlob(bytes.data(), bytes.size());
            return;
        case PgValueKind::Text:
            rows.AddText(bytes);
            return;
    }
}

void AddPgValue(RowStore& rows, PgValueKind kind, std::string_view text) {
    switch (kind) {
        case PgValueKind::Integer: {
            std::int64_t v = 0;
            if (ParseInteger(text, v)) {
                rows.AddInteger(v);
                return;
            }
            break;
        }
        case PgValueKind::Real: {
            double v = 0;
            if (ParseReal(text, v)) {
                rows.AddReal(v);
                return;
            }
            break;
        }
        case PgValueKind::Boolean:
            if (text == "t" || text == "f") {
                rows.AddInteger(text == "t" ? 1 : 0);
                return;
            }
            break;
        case PgValueKind::Bytes: {
            Blob bytes;
            if (DecodeByteaHex(text, bytes)) {
                rows.AddBlob(bytes.data(), bytes.size());
                return;
            }
            break;
        }
        case PgValueKind::Text:
            break;
    }
    rows.AddText(text);
}

}  // namespace qv
