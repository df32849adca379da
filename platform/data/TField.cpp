/*
 * Converts field values to and from text, and forwards reads and writes of the current row to the
 * data set by field index. Parse chooses its rules by the column's type, while Text goes mostly by
 * the kind of value it is given. The helpers above them are strict about form and ignore the
 * locale, so what Text writes for a number, a Boolean or a stored date can be read back by Parse.
 */
#include "platform/data/TField.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/core/Exceptions.h"
#include "platform/core/Words.h"
#include "platform/data/TDataSet.h"
#include "platform/data/Utf8Text.h"

namespace qv {

namespace {

int DefaultDisplayWidth(const FieldDef& def) {
    switch (def.type) {
        case FieldType::String:
            // A String column of size 0 has no limit to take a width from, so it gets 20; size 40
            // gives 40.
            return def.size > 0 ? def.size : 20;
        case FieldType::Boolean:
            return 5;
        case FieldType::DateTime:
            return 18;
        default:
            return 10;
    }
}

// Returns a view into the caller's characters, so it must not outlive them. Only spaces and tabs
// go; a line break stays and makes number parsing fail.
std::string_view Trim(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only; other bytes must match exactly.
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string FormatReal(double v) {
    std::array<char, 64> buffer{};
    // Without a precision, to_chars writes the shortest text that reads back as the same double:
    // 0.1 gives "0.1" and 5.0 gives "5". It adds no terminating zero, so the length comes from
    // result.ptr.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v);
    return std::string(buffer.data(), result.ptr);
}

// Parses exactly `digits` decimal digits at text[pos]; -1 when they are not all digits.
int Digits(std::string_view text, std::size_t pos, std::size_t digits) {
    if (pos + digits > text.size()) {
        return -1;
    }
    int v = 0;
    for (std::size_t i = pos; i < pos + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return -1;
        }
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be 1 to 12, as it indexes the table. February has 29 days in 2000 and
    // 2024, but 28 in 1900.
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" naming a real moment; returns the
// stored form ("YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"), or empty when the text is not one.
std::string NormalizeDateTime(std::string_view t) {
    // Checking the length first keeps every fixed position read below inside the text.
    if (t.size() != 10 && t.size() != 16 && t.size() != 19) {
        return {};
    }
    const int year = Digits(t, 0, 4);
    const int month = Digits(t, 5, 2);
    const int day = Digits(t, 8, 2);
    // The -1 that Digits returns for bad digits falls below each minimum here. The month's range
    // is tested before DaysInMonth uses it. "2023-02-29" is refused because 29 exceeds 28.
    if (year < 1 || t[4] != '-' || t[7] != '-' || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month)) {
        return {};
    }
    if (t.size() == 10) {
        return std::string(t);
    }
    const int hour = Digits(t, 11, 2);
    const int minute = Digits(t, 14, 2);
    if (t[10] != ' ' || t[13] != ':' || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        return {};
    }
    if (t.size() == 16) {
        // Seconds are filled in so that stored times share one form: "2024-02-29 08:05" becomes
        // "2024-02-29 08:05:00".
        return std::string(t) + ":00";
    }
    const int second = Digits(t, 17, 2);
    if (t[16] != ':' || second < 0 || second > 59) {
        return {};
    }
    return std::string(t);
}

}  // namespace

// The label and width are built from def_, since the parameter has been moved from by then. This
// relies on def_ being declared before them in the class.
TField::TField(TDataSet& dataSet, FieldDef def, int index)
    : dataSet_(dataSet),
      def_(std::move(def)),
      index_(index),
      displayLabel_(def_.name),
      displayWidth_(DefaultDisplayWidth(def_)) {}

int TField::MaxTextLength() const noexcept {
    return def_.type == FieldType::String ? def_.size : 0;
}

std::string TField::Text(const Value& value) const {
    if (value.IsNull()) {
        return {};
    }
    // Must come before the plain integer case, or a Boolean would show as "1" or "0". Any nonzero
    // integer shows as "True".
    if (def_.type == FieldType::Boolean && value.IsInteger()) {
        return value.Integer() != 0 ? "True" : "False";
    }
    if (value.IsInteger()) {
        return std::to_string(value.Integer());
    }
    if (value.IsReal()) {
        return FormatReal(value.Real());
    }
    if (value.IsText()) {
        return value.Text();
    }
    return words::BinaryDataShown(value.Bytes().size());
}

Value TField::Parse(std::string_view text) const {
    // Tested before trimming, and for every type: "" is NULL even for a Blob, whereas two spaces
    // fail for an Integer and are kept as text for a String.
    if (text.empty()) {
        return Value();
    }
    const std::string quoted = "'" + std::string(text) + "'";
    switch (def_.type) {
        case FieldType::Integer:
        case FieldType::AutoInc: {
            std::string_view t = Trim(text);
            // from_chars does not accept a leading plus, so one is dropped: "+5" reads as 5. "+-5"
            // keeps its plus and is refused.
            if (t.size() > 1 && t.front() == '+' && t[1] != '-') {
                t.remove_prefix(1);
            }
            std::int64_t v = 0;
            const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            // Handled before the general test, which would otherwise report a well-formed but too
            // large number as not an integer.
            if (ec == std::errc::result_out_of_range) {
                throw EDatabaseError(words::OutOfRange(quoted, def_.name, INT64_MIN, INT64_MAX));
            }
            // Parsing must consume the whole text: "12a" stops at the "a" and is refused.
            if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) {
                throw EConvertError(words::NotAnInteger(quoted, def_.name));
            }
            return Value(v);
        }
        case FieldType::Float: {
            std::string_view t = Trim(text);
            if (t.size() > 1 && t.front() == '+' && t[1] != '-') {
                t.remove_prefix(1);
            }
            double v = 0;
            const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            if (ec == std::errc::result_out_of_range) {
                throw EDatabaseError(words::OutOfRange(quoted, def_.name));
            }
            // from_chars also reads "inf" and "nan", which the finite test turns away.
            if (t.empty() || ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(v)) {
                throw EConvertError(words::NotAFloat(quoted, def_.name));
            }
            return Value(v);
        }
        case FieldType::Boolean: {
            const std::string_view t = Trim(text);
            if (EqualsNoCase(t, "true") || t == "1") {
                // Booleans are held as the integers 1 and 0, the form Text turns into "True" and
                // "False".
                return Value(1);
            }
            if (EqualsNoCase(t, "false") || t == "0") {
                return Value(0);
            }
            throw EConvertError(words::NotABoolean(quoted, def_.name));
        }
        case FieldType::DateTime: {
            // Dates are held as normalized text, so Text returns them unchanged.
            std::string stored = NormalizeDateTime(Trim(text));
            if (stored.empty()) {
                throw EConvertError(words::NotADateTime(quoted, def_.name));
            }
            return Value(std::move(stored));
        }
        case FieldType::String:
            // Strings are not trimmed, so surrounding spaces are kept and count towards the size.
            CheckFits(Value(std::string(text)));
            return Value(std::string(text));
        case FieldType::Memo:
            return Value(std::string(text));
        case FieldType::Blob:
            break;
    }
    throw EDatabaseError(words::BinaryNotText(def_.name));
}

void TField::CheckFits(const Value& value) const {
    // Size 0 means no limit, and NULL or non-text values pass. The count is in characters, not
    // bytes: a two-byte "é" takes one place. Testing for a positive size first also keeps the cast
    // from wrapping a negative one.
    if (def_.type == FieldType::String && def_.size > 0 && value.IsText() &&
        CharacterCount(value.Text()) > static_cast<std::size_t>(def_.size)) {
        throw EDatabaseError(words::TooLong(def_.name, def_.size));
    }
}

Value TField::AsValue() const {
    // Nothing is cached in the field, so each call reflects the row the data set is on now.
    return dataSet_.FieldValue(index_);
}

void TField::SetValue(Value value) {
    dataSet_.SetFieldValue(index_, std::move(value));
}

}  // namespace qv
