#include "platform/ado/DatabaseSettings.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "platform/ado/BusyTimeout.h"
#include "platform/ado/postgresql/PgLibrary.h"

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

// Why libpq's parser refused the setting, without its text (which repeats the setting).
std::string ParseFailure(const std::string& libpqText) {
    auto has = [&](const char* part) { return libpqText.find(part) != std::string::npos; };
    if (has("invalid connection option") || has("invalid URI query parameter")) {
        return "it holds a word libpq does not know";
    }
    if (has("missing \"=\"")) {
        return "a word in it is not keyword=value";
    }
    if (has("unterminated quoted string")) {
        return "a quoted value in it has no closing quote";
    }
    if (has("URI") || has("percent")) {
        return "its URI is malformed";
    }
    return "libpq cannot read it";
}

// Decides with libpq's own parser, which sees exactly what libpq will connect with: a URI,
// key=value words, or service=NAME (whose file libpq reads only when it connects).
void CheckConnection(const FoundSetting& setting, const std::string& value) {
    if (value.find('=') == std::string::npos && !StartsWith(value, "postgresql://") &&
        !StartsWith(value, "postgres://")) {
        Refuse(setting, std::string("is not a PostgreSQL connection: ") + kForms);
    }
    char* error = nullptr;
    PQconninfoOption* options = pg::Pq().PQconninfoParse(value.c_str(), &error);
    if (options == nullptr) {
        const std::string text = error != nullptr ? error : "";
        pg::Pq().PQfreemem(error);
        Refuse(setting, "is not a PostgreSQL connection: " + ParseFailure(text) + "; " + kForms);
    }
    const bool uri = StartsWith(value, "postgresql://") || StartsWith(value, "postgres://");
    const char* secret = nullptr;
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr) {
            continue;
        }
        const std::string_view keyword = o->keyword;
        if (keyword == "password") {
            secret = uri ? "a password in the URI" : "a password= word";
        } else if (keyword == "sslpassword" && secret == nullptr) {
            secret = uri ? "the password of a key file in the URI" : "an sslpassword= word";
        }
    }
    pg::Pq().PQconninfoFree(options);
    if (secret != nullptr) {
        RefusePassword(setting, secret);
    }
}

}  // namespace

DatabaseSettings DatabaseSettings::From(const ProgramSettings& found) {
    DatabaseSettings settings;
    if (found.database) {
        const FoundSetting& setting = *found.database;
        const std::string_view value = Trim(setting.value);
        if (!value.empty()) {
            CheckConnection(setting, std::string(value));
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
            settings.drives.mapped['C'] = std::filesystem::path(std::string(folder));
        }
    }
    for (const auto& [letter, folder] : found.driveFolders) {
        settings.drives.mapped[letter] = std::filesystem::path(folder);  // wins over drive_c
    }
    if (!found.dataHome.empty()) {
        settings.drives.defaultC = std::filesystem::path(found.dataHome) / "quelvar" / "drive_c";
    }
    settings.busyTimeoutMs = BusyTimeoutMs(found.busyTimeout);
    settings.allRowsReport = found.allRowsReport;
    return settings;
}

void CheckProgramSettings(const ProgramSettings& found) {
    (void)DatabaseSettings::From(found);
}

}  // namespace qv
