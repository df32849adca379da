#include <gtest/gtest.h>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/ProviderError.h"

namespace qv {
namespace {

struct ParseCase {
    const char* name;
    const char* text;
    const char* key;
    const char* expected;  // nullptr: the key is absent
};

class ConnectionStringParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConnectionStringParse, FindsValue) {
    const ParseCase& c = GetParam();
    const ConnectionString parsed = ConnectionString::Parse(c.text);
    const std::optional<std::string> value = parsed.Find(c.key);
    if (c.expected == nullptr) {
        EXPECT_FALSE(value.has_value()) << *value;
    } else {
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStringParse,
    ::testing::Values(
        ParseCase{"DriveSourceWithSpacesAndBackslashes",
                  "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Arquivos de "
                  "programas\\VB98\\NWIND.MDB;"
                  "Persist Security Info=False",
                  "data source", "C:\\Arquivos de programas\\VB98\\NWIND.MDB"},
        ParseCase{"KeysIgnoreCase", "PROVIDER=x", "provider", "x"},
        ParseCase{"SpaceAroundTrimmed", "  Provider  =  Jet  ; Mode = Read ", "Mode", "Read"},
        ParseCase{"DoubleQuotedKeepsSemicolonAndSpace", "Data Source=\" a;b \";Mode=Read",
                  "Data Source", " a;b "},
        ParseCase{"SingleQuotedDoubledQuote", "Password='it''s';x=1", "password", "it's"},
        ParseCase{"DoubleQuoteInsideSingle", "Password='say \"hi\"'", "Password", "say \"hi\""},
        ParseCase{"ValueMayHoldEquals", "Extended Properties=a=b", "Extended Properties", "a=b"},
        ParseCase{"LastOfRepeatedKeyWins", "Mode=Read;mode=Write", "MODE", "Write"},
        ParseCase{"EmptyPairsSkipped", ";;Provider=x;;", "Provider", "x"},
        ParseCase{"EmptyValue", "Password=;Provider=x", "Password", ""},
        ParseCase{"AbsentKey", "Provider=x", "Data Source", nullptr},
        ParseCase{"EmptyString", "", "Provider", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

struct MalformedCase {
    const char* name;
    const char* text;
    const char* mentions;
};

class ConnectionStringMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ConnectionStringMalformed, RaisesNamingTheFault) {
    const MalformedCase& c = GetParam();
    try {
        static_cast<void>(ConnectionString::Parse(c.text));
        FAIL() << "parsed: " << c.text;
    } catch (const EProviderError& error) {
        EXPECT_NE(error.Message().find(c.mentions), std::string::npos) << error.Message();
        EXPECT_NE(error.Message().find("malformed at character"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStringMalformed,
    ::testing::Values(
        MalformedCase{"PairWithoutEquals", "Provider=x;Data Source", "\"Data Source\" has no '='"},
        MalformedCase{"ValueWithoutKey", "=x", "without a key"},
        MalformedCase{"UnclosedQuote", "Password='secret;Provider=x", "no closing quote"},
        MalformedCase{"TextAfterQuote", "Password='a'b;Provider=x", "after the closing quote"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionString, MalformedMessageDoesNotRepeatTheText) {
    try {
        static_cast<void>(ConnectionString::Parse("Password='hunter2"));
        FAIL();
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message().find("hunter2"), std::string::npos) << error.Message();
    }
}

TEST(ConnectionString, RequireNamesTheMissingKey) {
    const ConnectionString parsed = ConnectionString::Parse("Provider=x;Data Source=");
    EXPECT_EQ(parsed.Require("provider"), "x");
    try {
        static_cast<void>(parsed.Require("Data Source"));
        FAIL();
    } catch (const EProviderError& error) {
        EXPECT_EQ(error.Message(), "The connection string gives no value for \"Data Source\".");
    }
}

}  // namespace
}  // namespace qv
