// Finds the program's settings at start: the environment first, then the settings files.
//
// The files are quelvar/quelvar.conf in the XDG config folders, UTF-8 text of name=value lines
// (see ReadSettingsFile in the .cpp for what else a line may be): the user's ($XDG_CONFIG_HOME,
// ~/.config when unset or not absolute) over the system's ($XDG_CONFIG_DIRS, /etc/xdg when unset,
// the first folder listed over the ones after it). A setting is taken from the first place that has
// it, even when its value there is empty, so that a user's file can clear a system-wide value.
//  - database: QUELVAR_DATABASE, then the files' `database`;
//  - drive_c: the files' `drive_c` (QUELVAR_DRIVE_C is read where drives are mapped, and wins).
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
