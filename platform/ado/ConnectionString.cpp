/*
 * Splits connection text into pairs in one pass from left to right, and answers lookups by
 * scanning those pairs. Parse and Of both store through Set, so a repeated key is treated alike
 * whichever way the object was made. Errors in the text stop the parse at once, and no partly
 * filled object is returned.
 */
#include "platform/ado/ConnectionString.h"

#include "platform/ado/ProviderError.h"
#include "platform/core/NameRules.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A key in double quotes, for messages.
std::string Quoted(std::string_view key) {
    std::string quoted;
    quoted.reserve(key.size() + 2);
    quoted += '"';
    quoted += key;
    quoted += '"';
    return quoted;
}

// Takes an offset counted from 0; the message counts from 1.
[[noreturn]] void Malformed(std::string_view text, std::size_t at, const std::string& what) {
    // The text itself is not repeated: it may hold a password.
    throw EProviderError(words::MalformedConnection(at + 1, text.size(), what));
}

}  // namespace

ConnectionString ConnectionString::Parse(std::string_view text) {
    ConnectionString result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The key: up to '='; a ';' first means a pair without a value.
        const std::size_t keyStart = pos;
        while (pos < text.size() && text[pos] != '=' && text[pos] != ';') {
            ++pos;
        }
        const std::string_view key = Trim(text.substr(keyStart, pos - keyStart));
        // No '=' was found before the pair ended. Blank text is skipped, but a bare word such as
        // "Server;" is refused, with the position where its key began.
        if (pos >= text.size() || text[pos] == ';') {
            if (!key.empty()) {
                Malformed(text, keyStart, words::KeyWithoutValue(Quoted(key)));
            }
            ++pos;  // an empty pair
            continue;
        }
        if (key.empty()) {
            Malformed(text, pos, words::ValueWithoutKey());
        }
        ++pos;  // '='
        // Skipped before looking for a quote; otherwise the value in Key= "a;b" would count as
        // unquoted and be cut at the semicolon.
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
        std::string value;
        if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
            const char quote = text[pos];
            const std::size_t open = pos++;
            bool closed = false;
            while (pos < text.size()) {
                if (text[pos] == quote) {
                    // Two quotes of the opening kind give one and the value goes on, so 'it''s'
                    // becomes it's. The other kind of quote is ordinary text here.
                    if (pos + 1 < text.size() && text[pos + 1] == quote) {
                        value += quote;
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                value += text[pos++];
            }
            if (!closed) {
                Malformed(text, open, words::UnclosedQuote(Quoted(key)));
            }
            while (pos < text.size() && IsSpace(text[pos])) {
                ++pos;
            }
            // Only white space may stand between the closing quote and the next ';', so "a"b is
            // refused rather than joined or cut short.
            if (pos < text.size() && text[pos] != ';') {
                Malformed(text, pos, words::TextAfterQuote(Quoted(key)));
            }
        } else {
            const std::size_t valueStart = pos;
            // Only ';' ends an unquoted value, so A=b=c gives the value "b=c", and a quote after
            // the first character is kept as text.
            while (pos < text.size() && text[pos] != ';') {
                ++pos;
            }
            value = std::string(Trim(text.substr(valueStart, pos - valueStart)));
        }
        ++pos;  // ';' or past the end
        result.Set(std::string(key), std::move(value));
    }
    return result;
}

ConnectionString ConnectionString::Of(
    std::initializer_list<std::pair<std::string, std::string>> pairs) {
    ConnectionString result;
    for (const auto& [key, value] : pairs) {
        result.Set(key, value);
    }
    return result;
}

// Replaces the value in place, so the first spelling and position of a key survive: A=1;B=2;a=3
// leaves A=3, then B=2.
void ConnectionString::Set(std::string key, std::string value) {
    for (auto& pair : pairs_) {
        if (SameName(pair.first, key)) {
            pair.second = std::move(value);
            return;
        }
    }
    pairs_.emplace_back(std::move(key), std::move(value));
}

std::optional<std::string> ConnectionString::Find(std::string_view key) const {
    for (const auto& pair : pairs_) {
        if (SameName(pair.first, key)) {
            return pair.second;
        }
    }
    return std::nullopt;
}

std::string ConnectionString::Require(std::string_view key) const {
    std::optional<std::string> value = Find(key);
    // An empty value counts as missing here, while Find returns it as an empty string.
    if (!value || value->empty()) {
        throw EProviderError(words::NoValueFor(std::string(key)));
    }
    return *value;
}

}  // namespace qv
