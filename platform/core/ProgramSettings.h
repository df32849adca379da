// The program's settings as found at start, before any layer makes sense of them.
//
// The toolkit layer finds them once (in the environment and the settings files, see
// SettingsFiles.h) and hands this one object, as plain text, to each layer it is for: no layer
// below the toolkit's reads the environment. Each setting found in a place keeps where it was
// found, for messages.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/core/Exceptions.h"

namespace qv {

// A setting that cannot be used as it is: the program does not start.
QV_DECLARE_EXCEPTION(ESettingsError, Exception);

struct FoundSetting {
    std::string value;
    // Where it was found, as a message names it: "the environment variable QUELVAR_DATABASE",
    // "the file /etc/xdg/quelvar/quelvar.conf".
    std::string origin;
};

struct ProgramSettings {
    std::optional<FoundSetting> database;  // the database every table opens on
    std::optional<FoundSetting> driveC;    // drive_c of the files: the folder for drive C:
    // The folders QUELVAR_DRIVE_<X> names, by upper-case drive letter; only those set and not
    // empty. QUELVAR_DRIVE_C wins over driveC.
    std::map<char, std::string> driveFolders;
    // The user's data folder: XDG_DATA_HOME when it is absolute, else $HOME/.local/share; empty
    // when neither is set. Drive C:'s default folder is below it.
    std::string dataHome;
    // QUELVAR_BUSY_TIMEOUT_MS when set and not empty: how long a lock is waited for.
    std::optional<FoundSetting> busyTimeout;
    // QUELVAR_REPORT_ALL_ROWS: the file a data set tells when it holds every row; empty: none.
    std::string allRowsReport;
    // QUELVAR_SHOW: how the main window is first shown ("maximized", "minimized"); empty: as
    // designed.
    std::string show;
};

}  // namespace qv
