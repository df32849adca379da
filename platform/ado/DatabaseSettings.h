// Where the tables live, as the program's settings say.
//
// The setting `database` (ProgramSettings::database) either is empty, and each table opens the
// data source its connection string names, or holds a PostgreSQL connection in one of libpq's
// forms, and every table opens on that database through the provider registered as
// kPostgreSqlProvider instead, whatever its connection string names. The stored connection
// string is never changed; the provider is handed "Provider=PostgreSQL;Data Source=<the
// connection>", exactly as written. The forms: a URI (postgresql://... or postgres://...),
// key=value words (host=db1 dbname=office user=clerk), service=NAME. The setting is read by
// libpq's own parser (PQconninfoParse, through the library PgLibrary loads), so that what is
// checked is what libpq will use: anything it cannot read is refused, and so is a setting in
// which it finds a password or an sslpassword, in any form or spelling. Passwords come only
// through libpq's own means. No message repeats the setting's value, nor libpq's words about it,
// so that none can show a secret.
//
// The setting `drive_c` is the folder that stands for drive C: when QUELVAR_DRIVE_C is not set
// (see DrivePathMapper); it must be an absolute path.
//
// The settings in effect are the process's (Current), set once at start (UseProgramSettings)
// before any table opens.
#pragma once

#include <filesystem>
#include <string>

#include "platform/core/ProgramSettings.h"

namespace qv {

// The name the PostgreSQL provider is registered under.
inline constexpr const char* kPostgreSqlProvider = "PostgreSQL";

struct DatabaseSettings {
    // The provider every table opens through instead of its connection string's, and the data
    // source it is given; both empty when each table opens what its connection string names.
    std::string provider;
    std::string dataSource;
    // Where the database was chosen, for messages ("the file /etc/xdg/quelvar/quelvar.conf").
    std::string origin;
    // Drive C: as the settings give it; empty for the default folder.
    std::filesystem::path driveC;

    // Makes sense of the settings as found; raises ESettingsError, saying what to do, for a
    // value that cannot be used.
    [[nodiscard]] static DatabaseSettings From(const ProgramSettings& found);

    // The settings in effect for this process: none chosen until Use.
    [[nodiscard]] static const DatabaseSettings& Current() noexcept;
    static void Use(DatabaseSettings settings);
};

// Makes sense of the settings found at start and puts them in effect; raises ESettingsError
// as DatabaseSettings::From does, changing nothing then.
void UseProgramSettings(const ProgramSettings& found);

}  // namespace qv
