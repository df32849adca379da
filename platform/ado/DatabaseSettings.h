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
// (see DrivePathMapper); it must be an absolute path. The drive folders, the busy timeout
// (BusyTimeout.h) and the report file of a data set that holds every row (TDataSet.h) come from
// the same settings found at start.
//
// A table makes sense of the settings handed down to it (TComponent::Settings) when it opens
// (TADOTable), and hands what its provider needs (the busy timeout, the drive folders) down with
// the open (TableRequest), and what its data set needs (the report file) with the open's result:
// nothing below reads them from anywhere else, and no setting is held for the whole process.
#pragma once

#include <filesystem>
#include <string>

#include "platform/ado/BusyTimeout.h"
#include "platform/ado/DrivePathMapper.h"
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
    // The folders that stand for drive letters.
    DriveFolders drives;
    // How long a lock is waited for (BusyTimeout.h).
    int busyTimeoutMs = kDefaultBusyTimeoutMs;
    // The file a data set tells when it holds every row; empty: none (TDataSet.h).
    std::string allRowsReport;

    // Makes sense of the settings as found; raises ESettingsError, saying what to do, for a
    // value that cannot be used, and EProviderError for a busy timeout out of its range
    // (BusyTimeoutMs).
    [[nodiscard]] static DatabaseSettings From(const ProgramSettings& found);
};

// Checks, at start, that the settings found can be used, so that a setting refused fails the
// start rather than the first open; raises as DatabaseSettings::From does.
void CheckProgramSettings(const ProgramSettings& found);

}  // namespace qv
