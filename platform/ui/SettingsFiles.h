// Finds the program's settings at start, once: the environment first, then the settings files.
// This is the one place below the entry block where the program's own variables are read.
//
// The files are quelvar/quelvar.conf in the XDG config folders, UTF-8 text of name=value lines
// (see ReadSettingsFile in the .cpp for what else a line may be): the user's ($XDG_CONFIG_HOME,
// ~/.config when unset or not absolute) over the system's ($XDG_CONFIG_DIRS, /etc/xdg when unset,
// the first folder listed over the ones after it). A setting is taken from the first place that has
// it, even when its value there is empty, so that a user's file can clear a system-wide value.
//  - database: QUELVAR_DATABASE, then the files' `database`;
//  - drive_c: the files' `drive_c` (QUELVAR_DRIVE_C, found beside it, wins where drives are
//    mapped);
//  - from the environment only: QUELVAR_DRIVE_<X>, the user's data folder (XDG_DATA_HOME, else
//    HOME), QUELVAR_BUSY_TIMEOUT_MS, QUELVAR_REPORT_ALL_ROWS and QUELVAR_SHOW.
// A value is taken exactly as written, commas, ';' and '#' included.
// Raises ESettingsError naming a file that exists but cannot be read, and the line of anything
// in it the program does not understand (never the line's value).
#pragma once

#include <string>
#include <vector>

#include "platform/core/ProgramSettings.h"

namespace qv {

// The settings files, in their order of precedence, whether they exist or not.
[[nodiscard]] std::vector<std::string> SettingsFilePaths();

[[nodiscard]] ProgramSettings FindProgramSettings();

}  // namespace qv
