/*
 * Picks the median aggregates out of each reported batch and stores them by name for later lookup,
 * while the console output goes on unchanged.
 */
#include "MedianReporter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace qv::bench {

MedianReporter::MedianReporter()
    : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" &&
            !run.error_occurred) {
            // function_name leaves out suffixes such as the repetition count, so callers look up
            // "BM_GridPaint/top" alone.
            const std::string& name = run.run_name.function_name;
            medians_[name] = run.GetAdjustedRealTime();
            for (const auto& [counter, value] : run.counters) {
                medians_[name + "." + counter] = value.value;
            }
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

const double* MedianReporter::Find(const std::string& name) const {
    const auto found = medians_.find(name);
    // Points into the map, so a later report of the same name changes the value seen.
    return found == medians_.end() ? nullptr : &found->second;
}

std::string MedianReporter::Figure(const std::string& name) const {
    const double* value = Find(name);
    if (value == nullptr) {
        return "n/a";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", *value);
    return text;
}

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    // Only the middle element needs its sorted place: {4, 1, 3, 2} gives index 2, hence 3.
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

}  // namespace qv::bench
