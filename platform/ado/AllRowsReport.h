// For the benchmarks: the moment a table's data set holds every row of its table, told to the
// outside. When the environment variable QUELVAR_REPORT_ALL_ROWS names a file, one line
// ("<rows> rows of <table> held") is appended to it each time a table has read its last row; a
// watcher measures the time from starting the program to that line. Without the variable
// nothing is written.
// Called on the thread that has just made the last row available to the data set.
#pragma once

#include <cstddef>
#include <string>

namespace qv {

// Appends the line when the variable is set. Never raises: a file that cannot be written is
// left alone (the benchmark then waits in vain and says so).
void ReportAllRowsHeld(const std::string& tableName, std::size_t rows) noexcept;

}  // namespace qv
