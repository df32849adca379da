// A connection string: `key=value` pairs separated by `;`.
//
// Keys are case-insensitive; white space around keys and values is ignored; a value may be
// quoted with single or double quotes, a doubled quote standing for one inside, so that it can
// hold `;` or leading spaces. Empty pairs (";;", a trailing ";") are skipped. A key given twice
// keeps its last value. Parse raises EProviderError for a malformed string, naming what is wrong
// and where.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

class ConnectionString {
  public:
    ConnectionString() = default;
    [[nodiscard]] static ConnectionString Parse(std::string_view text);
    // A connection string of these pairs, as Parse would give for them; a key given twice keeps
    // its last value.
    [[nodiscard]] static ConnectionString Of(
        std::initializer_list<std::pair<std::string, std::string>> pairs);

    // The value of a key (any case), or nothing when the key is absent.
    std::optional<std::string> Find(std::string_view key) const;
    // The value of a key; raises EProviderError naming the key when it is absent or empty.
    std::string Require(std::string_view key) const;

    // The pairs in their order of first appearance, keys as written.
    const std::vector<std::pair<std::string, std::string>>& Pairs() const noexcept {
        return pairs_;
    }

  private:
    void Set(std::string key, std::string value);

    std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace qv
