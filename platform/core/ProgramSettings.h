// The program's settings as found at start, before any layer makes sense of them.
//
// The toolkit layer finds them (in the environment and the settings files) and hands them, as
// plain text, to the layer they are for. Each one found keeps where it was found, for messages.
#pragma once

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
    std::optional<FoundSetting> driveC;    // the folder that stands for drive C:
};

}  // namespace qv
