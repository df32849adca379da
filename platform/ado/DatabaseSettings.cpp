/*
 * Turns the raw settings into the values a table needs to open, checking them on the way. From
 * handles the database first, then the drive folders, then the busy timeout, and the first
 * unusable value raises, so later ones go unreported until it is corrected. A database setting
 * passes through CheckConnection before it is stored, so a filled dataSource has already been
 * parsed by libpq and found to hold no password.
 */
#include "platform/ado/DatabaseSettings.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/ado/BusyTimeout.h"
#include "platform/ado/postgresql/PgLibrary.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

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
    // substr shortens the count to what is there, so a text shorter than the prefix simply
    // compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The settings' value is never repeated in a message: it may hold a password.
[[noreturn]] void Refuse(const FoundSetting& setting, const std::string& what) {
    throw ESettingsError(words::DatabaseSettingRefused(setting.origin, what));
}

[[noreturn]] void RefusePassword(const FoundSetting& setting, const std::string& where) {
    Refuse(setting, words::HoldsPassword(where));
}

// Why libpq's parser refused the setting, without its text (which repeats the setting).
std::string ParseFailure(const std::string& libpqText) {
    auto has = [&](const char* part) { return libpqText.find(part) != std::string::npos; };
    // Tested before the general "URI" case below, which would also match "invalid URI query
    // parameter" and give the less exact reason. Wording that matches none of the cases, such as a
    // translated message, ends in the general answer.
    if (has("invalid connection option") || has("invalid URI query parameter")) {
        return words::UnknownConnectionWord();
    }
    if (has("missing \"=\"")) {
        return words::NotKeywordValue();
    }
    if (has("unterminated quoted string")) {
        return words::UnclosedQuotedValue();
    }
    if (has("URI") || has("percent")) {
        return words::MalformedUri();
    }
    return words::LibpqCannotRead();
}

// Decides with libpq's own parser, which sees exactly what libpq will connect with: a URI,
// key=value words, or service=NAME (whose file libpq reads only when it connects).
void CheckConnection(const FoundSetting& setting, const std::string& value) {
    // A bare name or path is refused here without calling libpq; service=NAME passes because of
    // its '='.
    if (value.find('=') == std::string::npos && !StartsWith(value, "postgresql://") &&
        !StartsWith(value, "postgres://")) {
        Refuse(setting, words::NotAConnection());
    }
    char* error = nullptr;
    PQconninfoOption* options = pg::Pq().PQconninfoParse(value.c_str(), &error);
    if (options == nullptr) {
        // Copied before the buffer is freed, and freed before Refuse, which throws. The pointer
        // can be null when libpq runs out of memory.
        const std::string text = error != nullptr ? error : "";
        pg::Pq().PQfreemem(error);
        Refuse(setting, words::NotAConnection(ParseFailure(text)));
    }
    const bool uri = StartsWith(value, "postgresql://") || StartsWith(value, "postgres://");
    std::optional<std::string> secret;
    // The array ends at an entry with a null keyword. A null value means the setting did not give
    // that option: this parser fills in no defaults, so a password supplied through the
    // environment is not seen here.
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr) {
            continue;
        }
        const std::string_view keyword = o->keyword;
        // A password is reported in preference to an sslpassword, whichever comes first in the
        // array. Only the words describing it are kept, never the value.
        if (keyword == "password") {
            secret = uri ? words::PasswordInUri() : words::PasswordWord();
        } else if (keyword == "sslpassword" && !secret) {
            secret = uri ? words::KeyPasswordInUri() : words::SslPasswordWord();
        }
    }
    // Freed before the refusal below, which throws and would otherwise leak the array.
    pg::Pq().PQconninfoFree(options);
    if (secret) {
        RefusePassword(setting, *secret);
    }
}

}  // namespace

DatabaseSettings DatabaseSettings::From(const ProgramSettings& found) {
    DatabaseSettings settings;
    if (found.database) {
        const FoundSetting& setting = *found.database;
        const std::string_view value = Trim(setting.value);
        // White space alone counts as no setting: provider and dataSource stay empty.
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
                throw ESettingsError(
                    words::DriveCNotAbsolute(found.driveC->origin, std::string(folder)));
            }
            settings.drives.mapped['C'] = std::filesystem::path(std::string(folder));
        }
    }
    // Letters are stored as given, and DrivePathMapper looks them up in upper case.
    for (const auto& [letter, folder] : found.driveFolders) {
        settings.drives.mapped[letter] = std::filesystem::path(folder);  // wins over drive_c
    }
    // Used only when C has no mapped folder. A data home of /data gives /data/quelvar/drive_c;
    // without one this stays empty, and a path on C: then raises when it is mapped.
    if (!found.dataHome.empty()) {
        settings.drives.defaultC = std::filesystem::path(found.dataHome) / "quelvar" / "drive_c";
    }
    settings.busyTimeoutMs = BusyTimeoutMs(found.busyTimeout);
    settings.allRowsReport = found.allRowsReport;
    return settings;
}

// Runs the real conversion and drops its result, so the check at start cannot drift from what an
// open accepts.
void CheckProgramSettings(const ProgramSettings& found) {
    (void)DatabaseSettings::From(found);
}

}  // namespace qv
