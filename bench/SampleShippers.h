// A made-up Shippers table of many rows, generated into a file for the benchmarks.
#pragma once

#include <cstddef>
#include <filesystem>

namespace qv::bench {

// Large values in some rows: every `every`-th row (the first among them) holds a blob of `bytes`
// bytes in a fourth column, "Logo"; the others hold NULL there. None by default.
struct BlobRows {
    int every = 0;
    std::size_t bytes = 0;
};

// Creates `file` (which must not exist) with a Shippers table of `rows` rows: an integer key,
// a company name of about 20 characters and a phone of 14 (and the blobs asked for). Returns the
// rows' payload bytes (8 for the key, the byte length of each text and blob).
std::size_t MakeSampleShippers(const std::filesystem::path& file, int rows, BlobRows blobs = {});

}  // namespace qv::bench
