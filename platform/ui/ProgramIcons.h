// The icons embedded in the program, found by their resource name ("MAINICON"), each an XPM
// image compiled in as the array of its lines.
//
// A program registers its icons once, at static initialisation, beside their data:
//
//     #include "res/MAINICON.xpm"
//     const qv::ProgramIcons::Entry mainIcon("MAINICON", MAINICON);
//
// Compiled in rather than read as a file of the toolkit's resources: reading an image file
// goes through the toolkit's detection of its format (the MIME database, every image plugin),
// which cost the start-up more than the rest of the icon.
//
// Threads: registration at static initialisation; Find on the GUI thread.
#pragma once

#include <string_view>

namespace qv {

class ProgramIcons {
  public:
    class Entry {
      public:
        Entry(std::string_view name, const char* const* xpm);
    };

    // The lines of the XPM image registered under the name (case-insensitive), or nullptr.
    [[nodiscard]] static const char* const* Find(std::string_view name);
};

}  // namespace qv
