/*
 * Scans the kernel's per-process status text line by line for one field, given in KiB, and falls
 * through to zero if none matches.
 */
#include "ResidentMemory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace qv::bench {

std::size_t AnonymousResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            std::istringstream fields(line.substr(8));
            std::size_t kib = 0;
            fields >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

}  // namespace qv::bench
