// What the benchmark programs share: a console reporter that keeps the median of each benchmark's
// repetitions, and the helpers that turn those into the "name: value" figures.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace qv::bench {

// Prints as usual and keeps, for each benchmark run with repetitions, the median real time
// (under its name) and the median of each counter (under "name.counter").
class MedianReporter : public benchmark::ConsoleReporter {
  public:
    MedianReporter();
    void ReportRuns(const std::vector<Run>& runs) override;

    // "X.XXX" for a kept value, or "n/a" when it was not measured (a filter left it out).
    std::string Figure(const std::string& name) const;
    // The kept value, or nullptr.
    const double* Find(const std::string& name) const;

  private:
    std::map<std::string, double> medians_;
};

// The median of some values (the upper one of an even count); 0 for none.
double Median(std::vector<double> values);

}  // namespace qv::bench
