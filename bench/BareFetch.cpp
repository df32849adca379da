// The bare reader the all-rows benchmark compares the program with: a process that opens the
// file, steps through every row of the Shippers table and copies every column into memory (the
// numbers into one array, the texts and blobs into one byte arena), then appends one line to the
// file QUELVAR_REPORT_ALL_ROWS names, as the program does once it holds every row, and ends.
//   bench_bare_fetch FILE
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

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
    std::vector<std::int64_t> numbers;
    std::vector<unsigned char> bytes;
    std::size_t rows = 0;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    numbers.push_back(sqlite3_column_int64(stmt, c));
                    break;
                case SQLITE_FLOAT: {
                    const double d = sqlite3_column_double(stmt, c);
                    std::int64_t bits = 0;
                    std::memcpy(&bits, &d, sizeof bits);
                    numbers.push_back(bits);
                    break;
                }
                case SQLITE_TEXT:
                case SQLITE_BLOB: {
                    const auto* data = static_cast<const unsigned char*>(
                        sqlite3_column_type(stmt, c) == SQLITE_TEXT
                            ? static_cast<const void*>(sqlite3_column_text(stmt, c))
                            : sqlite3_column_blob(stmt, c));
                    const int size = sqlite3_column_bytes(stmt, c);
                    bytes.insert(bytes.end(), data, data + size);
                    break;
                }
                default:
                    numbers.push_back(0);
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
    std::ofstream(report, std::ios::app)
        << rows << " rows held, " << numbers.size() * 8 + bytes.size() << " bytes\n";
    return 0;
}
