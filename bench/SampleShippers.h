// A made-up Shippers table of many rows, generated into a file for the benchmarks.
#pragma once

#include <cstddef>
#include <filesystem>

namespace qv::bench {

// Creates `file` (which must not exist) with a Shippers table of `rows` rows: an integer key,
// a company name of about 20 characters and a phone of 14. Returns the rows' payload bytes (8 for
// the key, the byte length of each text).
std::size_t MakeSampleShippers(const std::filesystem::path& file, int rows);

}  // namespace qv::bench
