#include "platform/ado/AllRowsReport.h"

#include <cstdlib>
#include <exception>
#include <fstream>

namespace qv {

void ReportAllRowsHeld(const std::string& tableName, std::size_t rows) noexcept {
    const char* path = std::getenv("QUELVAR_REPORT_ALL_ROWS");
    if (path == nullptr || *path == '\0') {
        return;
    }
    try {
        std::ofstream report(path, std::ios::app);
        report << rows << " rows of " << tableName << " held\n";
    } catch (const std::exception&) {
        // Only a benchmark reads the line; the program carries on without it.
    }
}

}  // namespace qv
