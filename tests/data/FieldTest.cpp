// Text conversion of fields, both ways, per type.
#include "platform/data/TField.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "support/MemoryDataSet.h"

namespace qv::test {
namespace {

// Runs tables of cases through TField, which is built from a field definition and turns typed text
// into a Value and a Value back into text. Parsing is checked for its result or for the class and
// message of its exception, and values that have a text form must survive the trip to text and
// back. The last test covers the display width, text limit and label that follow from the
// definition.
struct ParseCase {
    const char* name;
    FieldType type;
    // Counts characters, not bytes, and matters for the String rows; the other types pass 0.
    int size;
    std::string text;
    Value expected;            // when no error
    std::string errorClass;    // "EConvertError", "EDatabaseError" or empty
    // The default lets a row leave the message out, and then only the exception class is compared.
    std::string message = {};  // exact, when given
};

// Each character takes four bytes in UTF-8 and two units in UTF-16. Emoji(40) is thus 160 bytes or
// 80 units, yet must fit a field of size 40, so a limit counted either way would fail the case.
std::string Emoji(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "\xF0\x9F\x9A\x9A";  // U+1F69A, outside the basic plane
    }
    return text;
}

TEST(Field, ParseTextPerType) {
    using T = FieldType;
    // Text that cannot be read as the type gives EConvertError, while readable text the field
    // cannot hold gives EDatabaseError: 12a is the first kind, 9223372036854775808, one above
    // INT64_MAX, the second. A blob refuses typed text with EDatabaseError too. The leap day cases
    // follow the century rule: 2000 divides by 400 and has a February 29, 1900 does not.
    const std::vector<ParseCase> cases = {
        {"empty is NULL", T::Integer, 0, "", Value(), ""},
        {"empty string is NULL", T::String, 5, "", Value(), ""},
        {"integer", T::Integer, 0, "42", Value(42), ""},
        {"negative, spaced", T::Integer, 0, " -7 ", Value(-7), ""},
        {"plus sign", T::Integer, 0, "+5", Value(5), ""},
        {"largest", T::Integer, 0, "9223372036854775807", Value(INT64_MAX), ""},
        {"letters", T::Integer, 0, "abc", Value(), "EConvertError",
         "'abc' is not a valid integer value for field 'F'"},
        {"trailing letters", T::Integer, 0, "12a", Value(), "EConvertError"},
        {"fraction in integer", T::Integer, 0, "1.5", Value(), "EConvertError"},
        {"sign alone", T::Integer, 0, "-", Value(), "EConvertError"},
        {"two signs", T::Integer, 0, "+-1", Value(), "EConvertError"},
        {"too large", T::Integer, 0, "9223372036854775808", Value(), "EDatabaseError"},
        {"generated key", T::AutoInc, 0, "12", Value(12), ""},
        {"real", T::Float, 0, "3.25", Value(3.25), ""},
        {"exponent", T::Float, 0, "-1e3", Value(-1000.0), ""},
        {"comma decimal", T::Float, 0, "1,5", Value(), "EConvertError",
         "'1,5' is not a valid floating point value for field 'F'"},
        {"not a number", T::Float, 0, "nan", Value(), "EConvertError"},
        {"infinite", T::Float, 0, "inf", Value(), "EConvertError"},
        {"overflow", T::Float, 0, "1e999", Value(), "EDatabaseError"},
        {"True", T::Boolean, 0, "True", Value(1), ""},
        {"false lower", T::Boolean, 0, "false", Value(0), ""},
        {"TRUE upper", T::Boolean, 0, "TRUE", Value(1), ""},
        {"one", T::Boolean, 0, "1", Value(1), ""},
        {"zero", T::Boolean, 0, "0", Value(0), ""},
        {"yes", T::Boolean, 0, "yes", Value(), "EConvertError"},
        {"date", T::DateTime, 0, "2024-02-29", Value("2024-02-29"), ""},
        {"date and minutes", T::DateTime, 0, "2024-01-05 13:45", Value("2024-01-05 13:45:00"), ""},
        {"date and seconds", T::DateTime, 0, "2000-02-29 23:59:59", Value("2000-02-29 23:59:59"),
         ""},
        {"no leap day", T::DateTime, 0, "2023-02-29", Value(), "EConvertError"},
        {"century no leap", T::DateTime, 0, "1900-02-29", Value(), "EConvertError"},
        {"thirteenth month", T::DateTime, 0, "2024-13-01", Value(), "EConvertError"},
        {"April 31", T::DateTime, 0, "2024-04-31", Value(), "EConvertError"},
        {"hour 24", T::DateTime, 0, "2024-01-05 24:00", Value(), "EConvertError"},
        {"second 60", T::DateTime, 0, "2024-01-05 23:59:60", Value(), "EConvertError"},
        {"short parts", T::DateTime, 0, "2024-1-5", Value(), "EConvertError"},
        {"fits in characters", T::String, 5, "héllo", Value("héllo"), ""},
        {"spaces kept", T::String, 5, " ", Value(" "), ""},
        {"too long", T::String, 5, "hello!", Value(), "EDatabaseError",
         "Field 'F' takes at most 5 characters"},
        {"40 emoji in 40 characters", T::String, 40, Emoji(40), Value(Emoji(40)), ""},
        {"41 emoji in 40 characters", T::String, 40, Emoji(41), Value(), "EDatabaseError",
         "Field 'F' takes at most 40 characters"},
        // Bytes that start no character still count, one each.
        {"stray bytes counted", T::String, 5, std::string(6, '\x80'), Value(), "EDatabaseError",
         "Field 'F' takes at most 5 characters"},
        {"memo any length", T::Memo, 0, std::string(5000, 'm'), Value(std::string(5000, 'm')), ""},
        {"blob", T::Blob, 0, "x", Value(), "EDatabaseError"},
    };
    // The table has no rows and is never opened, as parsing needs only the field's definition.
    MemoryDataSet table(MemoryDataSet::Columns(), {});
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        FieldDef def;
        def.name = "F";
        def.type = c.type;
        def.size = c.size;
        const TField field(table, def, 0);
        try {
            const Value v = field.Parse(c.text);
            // Reached only when Parse returns, so a case that should have thrown fails here by its
            // non-empty errorClass.
            EXPECT_EQ(c.errorClass, "");
            EXPECT_EQ(v, c.expected);
        } catch (const Exception& e) {
            // Compares the exact class name, so a base class would not pass. A case that should
            // have parsed has an empty errorClass and fails here, with the message printed.
            EXPECT_EQ(e.ClassName(), c.errorClass) << e.Message();
            if (!c.message.empty()) {
                EXPECT_EQ(e.Message(), c.message);
            }
        }
    }
}

TEST(Field, TextShowsValuesAndParsesBack) {
    struct Case {
        FieldType type;
        Value value;
        std::string text;
    };
    using T = FieldType;
    // INT64_MIN tests the sign handling: its digits without the minus are one too large for an
    // integer. The real 7.0 shows as 7 and is still read back as a real, because the field's type
    // decides, not the look of the text.
    const std::vector<Case> cases = {
        {T::Integer, Value(), ""},
        {T::Integer, Value(INT64_MIN), "-9223372036854775808"},
        {T::Float, Value(0.1), "0.1"},
        {T::Float, Value(-2.5e20), "-2.5e+20"},
        {T::Float, Value(7.0), "7"},
        {T::Boolean, Value(1), "True"},
        {T::Boolean, Value(0), "False"},
        {T::DateTime, Value("2024-01-05 13:45:00"), "2024-01-05 13:45:00"},
        {T::String, Value("Speedy"), "Speedy"},
        {T::Memo, Value("line 1\nline 2"), "line 1\nline 2"},
    };
    MemoryDataSet table(MemoryDataSet::Columns(), {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Size 0 sets no limit on a String here, or the six characters of Speedy would not parse
        // back.
        const TField field(table, FieldDef{"F", c.type, 0}, 0);
        EXPECT_EQ(field.Text(c.value), c.text);
        EXPECT_EQ(field.Parse(field.Text(c.value)), c.value);
    }
    // A stored empty text shows as empty, like NULL, but stays a text.
    const TField text(table, FieldDef{"F", T::String, 5}, 0);
    // No parse back is checked, since parsing an empty text gives NULL, not the empty text stored.
    EXPECT_EQ(text.Text(Value("")), "");
    const TField blob(table, FieldDef{"F", T::Blob, 0}, 0);
    // Only the byte count is shown, so this text cannot restore the value.
    EXPECT_EQ(blob.Text(Value(Blob{1, 2, 3})), "(binary data, 3 bytes)");
}

TEST(Field, DisplayWidthsAndTextLimits) {
    using T = FieldType;
    // Only String takes its numbers from the size; the other types have a fixed width and a limit
    // of 0. The width does not bound the text: an Integer has width 10, but INT64_MIN shows 20
    // characters.
    const std::vector<std::tuple<FieldType, int, int, int>> cases = {
        // type, size, display width, most characters to type
        {T::String, 40, 40, 40}, {T::Integer, 0, 10, 0}, {T::AutoInc, 0, 10, 0},
        {T::Float, 0, 10, 0},    {T::Boolean, 0, 5, 0},  {T::DateTime, 0, 18, 0},
        {T::Memo, 0, 10, 0},     {T::Blob, 0, 10, 0},
    };
    MemoryDataSet table(MemoryDataSet::Columns(), {});
    for (const auto& [type, size, width, limit] : cases) {
        const TField field(table, FieldDef{"Label", type, size}, 0);
        // These rows have no name, so the type's number tells which one failed.
        EXPECT_EQ(field.DisplayWidth(), width) << static_cast<int>(type);
        EXPECT_EQ(field.MaxTextLength(), limit) << static_cast<int>(type);
        // With no label set, the field's name serves as the label.
        EXPECT_EQ(field.DisplayLabel(), "Label");
    }
}

}  // namespace
}  // namespace qv::test
