// Generates a Shippers table of many rows into a new file, for the benchmarks that start the
// program on a large table. Prints the rows' payload bytes (8 per key, the byte length of each
// text) on standard output.
//   bench_make_shippers FILE ROWS
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "SampleShippers.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_make_shippers FILE ROWS\n");
        return 2;
    }
    const std::filesystem::path file = argv[1];
    const int rows = std::atoi(argv[2]);
    if (rows < 0 || std::filesystem::exists(file)) {
        std::fprintf(stderr, "bench_make_shippers: %s exists or the row count is negative\n",
                     argv[1]);
        return 2;
    }
    try {
        std::printf("%zu\n", qv::bench::MakeSampleShippers(file, rows));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_make_shippers: %s\n", error.what());
        return 1;
    }
    return 0;
}
