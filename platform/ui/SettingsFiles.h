// Finds the program's settings at start: the environment first, then the settings files.
//
// The files are quelvar/quelvar.conf in the XDG config folders, read with QSettings (INI form,
// keys at the top, before any [section]): the user's ($XDG_CONFIG_HOME, ~/.config when unset or
// not absolute) over the system's ($XDG_CONFIG_DIRS, /etc/xdg when unset, the first folder
// listed over the ones after it). A setting is taken from the first place that has it, even
// when its value there is empty, so that a user's file can clear a system-wide value.
//  - database: QUELVAR_DATABASE, then the files' `database`;
//  - drive_c: the files' `drive_c` (QUELVAR_DRIVE_C is read where drives are mapped, and wins).
// A value with commas, which the INI form reads as a list, is joined back with commas.
// Raises ESettingsError naming a file that exists but cannot be read or is not in INI form.
#pragma once

#include <string>
#include <vector>

#include "platform/core/ProgramSettings.h"

namespace qv {

// The settings files, in their order of precedence, whether they exist or not.
[[nodiscard]] std::vector<std::string> SettingsFilePaths();

[[nodiscard]] ProgramSettings FindProgramSettings();

}  // namespace qv
