// The program's embedded resources: the application icon "MAINICON", which labels every window
// and the task bar.
#include "platform/ui/ProgramIcons.h"
#include "res/MAINICON.xpm"

namespace {

const qv::ProgramIcons::Entry kMainIcon("MAINICON", MAINICON);

}  // namespace
