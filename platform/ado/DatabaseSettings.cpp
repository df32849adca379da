#include "platform/ado/DatabaseSettings.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "platform/core/NameRules.h"

namespace qv {
namespace {

constexpr const char* kPasswordAdvice =
    "passwords are not kept in the program's settings. Leave it out and give it through libpq's "
    "own means: a line in ~/.pgpass (readable by you alone, mode 0600) or in the file "
    "PGPASSFILE names, the service file (~/.pg_service.conf) with service=NAME, or the "
    "environment variable PGPASSWORD";

constexpr const char* kForms =
    "give a postgresql:// URI, libpq's key=value words such as \"host=db1 dbname=office\", or "
    "service=NAME; or leave it empty to open the file each table's connection string names";

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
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

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The settings' value is never repeated in a message: it may hold a password.
[[noreturn]] void Refuse(const FoundSetting& setting, const std::string& what) {
    throw ESettingsError("The database setting from " + setting.origin + " " + what + ".");
}

[[noreturn]] void RefusePassword(const FoundSetting& setting, const char* where) {
    Refuse(setting, std::string("holds a password (") + where + "); " + kPasswordAdvice);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// A URI part with its %XX escapes decoded; an escape that is not one is kept as written.
std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// postgresql://[user[:password]@][netloc][/dbname][?param=value&...]. As libpq reads it, the
// credentials end at the first '@' met before any '/'.
void CheckUri(const FoundSetting& setting, std::string_view uri, std::size_t schemeLength) {
    const std::string_view rest = uri.substr(schemeLength);
    const std::size_t credentialsEnd = rest.find_first_of("@/");
    if (credentialsEnd != std::string_view::npos && rest[credentialsEnd] == '@' &&
        rest.substr(0, credentialsEnd).find(':') != std::string_view::npos) {
        RefusePassword(setting, "user:password@ in the URI");
    }
    const std::size_t query = rest.find('?');
    if (query == std::string_view::npos) {
        return;
    }
    std::string_view params = rest.substr(query + 1);
    while (!params.empty()) {
        const std::size_t amp = params.find('&');
        const std::string_view param = params.substr(0, amp);
        const std::string name = PercentDecoded(param.substr(0, param.find('=')));
        if (SameName(Trim(name), "password")) {
            RefusePassword(setting, "password= in the URI's query");
        }
        params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    }
}

bool IsKeywordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// libpq's key=value words: keyword = value, separated by white space; a value in single quotes
// may hold white space, \ escaping the next character in either kind of value.
void CheckWords(const FoundSetting& setting, std::string_view text) {
    std::size_t pos = 0;
    int words = 0;
    while (true) {
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
        if (pos >= text.size()) {
            break;
        }
        const std::size_t keyStart = pos;
        while (pos < text.size() && IsKeywordChar(text[pos])) {
            ++pos;
        }
        const std::string_view keyword = text.substr(keyStart, pos - keyStart);
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
        if (keyword.empty() || pos >= text.size() || text[pos] != '=') {
            Refuse(setting, words == 0 ? std::string("is not a PostgreSQL connection: ") + kForms
                                       : "is not a PostgreSQL connection: word " +
                                             std::to_string(words + 1) + " is not keyword=value; " +
                                             kForms);
        }
        if (SameName(keyword, "password")) {
            RefusePassword(setting, "a password= word");
        }
        ++pos;  // the '='
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
        if (pos < text.size() && text[pos] == '\'') {
            ++pos;
            bool closed = false;
            while (pos < text.size()) {
                if (text[pos] == '\\' && pos + 1 < text.size()) {
                    pos += 2;
                } else if (text[pos] == '\'') {
                    ++pos;
                    closed = true;
                    break;
                } else {
                    ++pos;
                }
            }
            if (!closed) {
                Refuse(setting, "is not a PostgreSQL connection: the quoted value of " +
                                    std::string(keyword) + "= has no closing quote");
            }
        } else {
            while (pos < text.size() && !IsSpace(text[pos])) {
                pos += text[pos] == '\\' && pos + 1 < text.size() ? 2 : 1;
            }
        }
        ++words;
    }
}

}  // namespace

DatabaseSettings DatabaseSettings::From(const ProgramSettings& found) {
    DatabaseSettings settings;
    if (found.database) {
        const FoundSetting& setting = *found.database;
        const std::string_view value = Trim(setting.value);
        if (!value.empty()) {
            if (StartsWith(value, "postgresql://")) {
                CheckUri(setting, value, std::string_view("postgresql://").size());
            } else if (StartsWith(value, "postgres://")) {
                CheckUri(setting, value, std::string_view("postgres://").size());
            } else {
                CheckWords(setting, value);
            }
            settings.provider = kPostgreSqlProvider;
            settings.dataSource = std::string(value);
            settings.origin = setting.origin;
        }
    }
    if (found.driveC) {
        const std::string_view folder = Trim(found.driveC->value);
        if (!folder.empty()) {
            if (folder.front() != '/') {
                throw ESettingsError("The drive_c setting from " + found.driveC->origin + " is \"" +
                                     std::string(folder) +
                                     "\", which is not an absolute folder path; give the folder "
                                     "that stands for drive C: from the root, such as "
                                     "/srv/quelvar/drive_c.");
            }
            settings.driveC = std::filesystem::path(std::string(folder));
        }
    }
    return settings;
}

namespace {
DatabaseSettings& CurrentSettings() noexcept {
    static DatabaseSettings settings;
    return settings;
}
}  // namespace

const DatabaseSettings& DatabaseSettings::Current() noexcept {
    return CurrentSettings();
}

void DatabaseSettings::Use(DatabaseSettings settings) {
    CurrentSettings() = std::move(settings);
}

void UseProgramSettings(const ProgramSettings& found) {
    DatabaseSettings::Use(DatabaseSettings::From(found));
}

}  // namespace qv
