// The bare reader the all-rows benchmark compares the program with: a process that opens the
// file, steps through every row of the Shippers table and copies every column into memory (each
// value's bytes, 8 for a number, one after another into 1 MiB chunks taken as they fill, so
// nothing is ever copied twice), then appends one line to the file QUELVAR_REPORT_ALL_ROWS
// names, as the program does once it holds every row, and ends.
//   bench_bare_fetch FILE
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Bytes appended one run after another into chunks that are never moved.
class Arena {
  public:
    void Append(const void* data, std::size_t size) {
        const auto* from = static_cast<const unsigned char*>(data);
        while (size > 0) {
            if (used_ == kChunk) {
                chunks_.push_back(std::make_unique_for_overwrite<unsigned char[]>(kChunk));
                used_ = 0;
            }
            const std::size_t part = std::min(size, kChunk - used_);
            std::memcpy(chunks_.back().get() + used_, from, part);
            used_ += part;
            from += part;
            size -= part;
            total_ += part;
        }
    }
    std::size_t Total() const noexcept { return total_; }

  private:
    static constexpr std::size_t kChunk = 1 << 20;
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    std::size_t used_ = kChunk;
    std::size_t total_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const char* report = std::getenv("QUELVAR_REPORT_ALL_ROWS");
    if (argc != 2 || report == nullptr) {
        std::fprintf(stderr, "usage: QUELVAR_REPORT_ALL_ROWS=PATH bench_bare_fetch FILE\n");
        return 2;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "bench_bare_fetch: cannot open %s\n", argv[1]);
        return 1;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT \"ShipperID\", \"CompanyName\", \"Phone\" FROM \"Shippers\"",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench_bare_fetch: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    Arena held;
    std::size_t rows = 0;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER: {
                    const std::int64_t n = sqlite3_column_int64(stmt, c);
                    held.Append(&n, sizeof n);
                    break;
                }
                case SQLITE_FLOAT: {
                    const double d = sqlite3_column_double(stmt, c);
                    held.Append(&d, sizeof d);
                    break;
                }
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const auto* data = static_cast<const unsigned char*>(
                        sqlite3_column_type(stmt, c) == SQLITE_TEXT
                            ? static_cast<const void*>(sqlite3_column_text(stmt, c))
                            : sqlite3_column_blob(stmt, c));
                    const int size = sqlite3_column_bytes(stmt, c);
                    held.Append(data, static_cast<std::size_t>(size));
                    break;
                }
                default:
                    break;
            }
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "bench_bare_fetch: the read failed (%d)\n", rc);
        return 1;
    }
    std::ofstream(report, std::ios::app) << rows << " rows held, " << held.Total() << " bytes\n";
    return 0;
}
