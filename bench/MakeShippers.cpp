// Generates a Shippers table of many rows into a new file, for the benchmarks that start the
// program on a large table. Prints the rows' payload bytes (8 per key, the byte length of each
// text and blob) on standard output.
//   bench_make_shippers FILE ROWS [--blobs EVERY BYTES]
// With --blobs, every EVERY-th row holds a blob of BYTES bytes in a fourth column.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "SampleShippers.h"

int main(int argc, char** argv) {
    const bool blobs = argc == 6 && std::strcmp(argv[3], "--blobs") == 0;
    if (argc != 3 && !blobs) {
        std::fprintf(stderr, "usage: bench_make_shippers FILE ROWS [--blobs EVERY BYTES]\n");
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const int rows = std::atoi(argv[2]);
    qv::bench::BlobRows blobRows;
    if (blobs) {
        blobRows.every = std::atoi(argv[4]);
        blobRows.bytes = static_cast<std::size_t>(std::strtoull(argv[5], nullptr, 10));
    }
    if (rows < 0 || std::filesystem::exists(file) || (blobs && blobRows.every <= 0)) {
        std::fprintf(stderr,
                     "bench_make_shippers: %s exists, or the row count is negative, or EVERY is "
                     "not positive\n",
                     argv[1]);
        return 2;
    }
    try {
        std::printf("%zu\n", qv::bench::MakeSampleShippers(file, rows, blobRows));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_make_shippers: %s\n", error.what());
        return 1;
    }
    return 0;
}
