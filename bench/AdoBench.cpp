// Benchmarks of the table data set against bare SQLite in the same process, side by side:
//  - opening a one-million-row Shippers table into the data set vs a bare sqlite3_step loop
//    reading the same columns, on a connection of its own with the same settings, in turns;
//  - heap bytes the static cursor holds per row vs the rows' payload bytes (8 per integer or
//    real, the byte length of a text or blob);
//  - one Post of a changed row vs the bare UPDATE in an immediate transaction, both with the
//    file's own durability settings, taken in turns (a disk's speed drifts more than either);
//  - the resident memory each Post adds when the same few rows are edited over and over.
// The last four lines of output are "open_1m_ratio: X", "bytes_per_row_ratio: X",
// "post_ratio: X" (medians of several repetitions) and "edit_growth_bytes: X";
// "bench_file_system: NAME", printed first, names the file system the sample file lives on.
// QUELVAR_BENCH_ROWS overrides the row count.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "MedianReporter.h"
#include "ResidentMemory.h"
#include "SampleShippers.h"
#include "app/StandardProviders.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/ado/TADOTable.h"

namespace {

namespace fs = std::filesystem;
using qv::bench::Median;

fs::path sampleFile;
int sampleRows = 1'000'000;

std::string Connection(const fs::path& file = sampleFile) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file.string() +
           ";Persist Security Info=False";
}

sqlite3* OpenBare() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(sampleFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        throw std::runtime_error("cannot open the sample file");
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("cannot prepare: ") + sqlite3_errmsg(db));
    }
    return stmt;
}

constexpr const char* kSelect =
    "SELECT \"ShipperID\", \"CompanyName\", \"Phone\" FROM \"Shippers\"";

// The bare loop: every row and column read by its type, nothing kept. Returns the payload bytes
// (and folds what it read into a checksum so that no read can be left out). `seconds`, when
// given, receives the time from the open to the last row read: closing is left out, as it is
// on the data set's side.
std::size_t BareRead(double* seconds = nullptr) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    sqlite3* db = OpenBare();
    sqlite3_stmt* stmt = Prepare(db, kSelect);
    std::size_t payload = 0;
    std::uint64_t checksum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 3; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    checksum += static_cast<std::uint64_t>(sqlite3_column_int64(stmt, c));
                    payload += 8;
                    break;
                case SQLITE_FLOAT:
                    checksum += static_cast<std::uint64_t>(sqlite3_column_double(stmt, c));
                    payload += 8;
                    break;
                case SQLITE_TEXT: {
                    const unsigned char* text = sqlite3_column_text(stmt, c);
                    const int bytes = sqlite3_column_bytes(stmt, c);
                    checksum += text[0] + static_cast<std::uint64_t>(bytes);
                    payload += static_cast<std::size_t>(bytes);
                    break;
                }
                case SQLITE_BLOB: {
                    checksum += reinterpret_cast<std::uintptr_t>(sqlite3_column_blob(stmt, c));
                    payload += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
                    break;
                }
                default:
                    break;
            }
        }
    }
    benchmark::DoNotOptimize(checksum);
    if (seconds != nullptr) {
        *seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return payload;
}

void ConfigureTable(qv::TADOTable& table) {
    table.SetConnectionString(Connection());
    table.SetTableName("Shippers");
    table.SetCursorType(qv::TCursorType::ctStatic);
}

// An open of the data set and the bare loop, taken in turns so that both see the same machine
// (other work on it, the page cache, the allocator's state); the order within a turn alternates.
// Each side's median time goes into a counter, and so does their ratio; the time reported is the
// data set's. Neither side's close is timed (the data set's frees its rows, the bare one only
// its connection).
void BM_OpenPaired(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    qv::TADOTable table;
    ConfigureTable(table);
    auto open = [&] {
        const Clock::time_point t0 = Clock::now();
        table.Open();
        table.Last();  // until every row is held: those after the first arrive in the background
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const bool complete = table.RecordCount() == sampleRows;
        table.Close();
        return complete ? seconds : -1.0;
    };
    auto bare = [] {
        double seconds = 0;
        benchmark::DoNotOptimize(BareRead(&seconds));
        return seconds;
    };
    std::vector<double> ours;
    std::vector<double> theirs;
    bool oursFirst = false;
    for (auto _ : state) {
        if (oursFirst) {
            ours.push_back(open());
            theirs.push_back(bare());
        } else {
            theirs.push_back(bare());
            ours.push_back(open());
        }
        if (ours.back() < 0) {
            state.SkipWithError("the data set did not fetch every row");
            break;
        }
        state.SetIterationTime(ours.back());
        oursFirst = !oursFirst;
    }
    const double oursMedian = Median(ours);
    const double theirsMedian = Median(theirs);
    state.counters["open_ms"] = oursMedian * 1e3;
    state.counters["bare_ms"] = theirsMedian * 1e3;
    state.counters["ratio"] = theirsMedian > 0 ? oursMedian / theirsMedian : 0;
}

// One Post of a changed row through the data set and the bare UPDATE (prepared, in an
// immediate transaction, on a connection of its own with the same settings), taken in turns so
// that both see the same disk; the order within a turn alternates. Each side's median time per
// write goes into a counter, and so does their ratio; the time reported is the data set's.
void BM_PostPaired(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    qv::TADOTable table;
    ConfigureTable(table);
    table.Open();  // on the first row; the bare side writes the second, so neither conflicts
    const int phone = table.FindField("Phone")->Index();
    sqlite3* db = OpenBare();
    sqlite3_stmt* begin = Prepare(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* update =
        Prepare(db, "UPDATE \"Shippers\" SET \"Phone\" = ?1 WHERE \"ShipperID\" = ?2");
    sqlite3_stmt* commit = Prepare(db, "COMMIT");
    auto post = [&](bool flip) {
        table.Edit();
        table.SetFieldValue(phone, qv::Value(flip ? "(11) 1111-1111" : "(22) 2222-2222"));
        table.Post();
    };
    auto bare = [&](bool flip) {
        bool ok = sqlite3_step(begin) == SQLITE_DONE;
        sqlite3_reset(begin);
        sqlite3_bind_text(update, 1, flip ? "(11) 1111-1111" : "(22) 2222-2222", 14, SQLITE_STATIC);
        sqlite3_bind_int64(update, 2, 2);
        ok = sqlite3_step(update) == SQLITE_DONE && ok;
        sqlite3_reset(update);
        ok = sqlite3_step(commit) == SQLITE_DONE && ok;
        sqlite3_reset(commit);
        return ok;
    };
    std::vector<double> ours;
    std::vector<double> theirs;
    bool flip = false;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        Clock::time_point t1;
        Clock::time_point t2;
        bool ok = true;
        if (flip) {
            post(flip);
            t1 = Clock::now();
            ok = bare(flip);
            t2 = Clock::now();
            ours.push_back(std::chrono::duration<double>(t1 - t0).count());
            theirs.push_back(std::chrono::duration<double>(t2 - t1).count());
        } else {
            ok = bare(flip);
            t1 = Clock::now();
            post(flip);
            t2 = Clock::now();
            theirs.push_back(std::chrono::duration<double>(t1 - t0).count());
            ours.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
        if (!ok) {
            state.SkipWithError("the bare update failed");
            break;
        }
        state.SetIterationTime(ours.back());
        flip = !flip;
    }
    const double oursMedian = Median(ours);
    const double theirsMedian = Median(theirs);
    state.counters["post_us"] = oursMedian * 1e6;
    state.counters["bare_us"] = theirsMedian * 1e6;
    state.counters["ratio"] = theirsMedian > 0 ? oursMedian / theirsMedian : 0;
    sqlite3_finalize(begin);
    sqlite3_finalize(update);
    sqlite3_finalize(commit);
    sqlite3_close(db);
}

BENCHMARK(BM_OpenPaired)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(9)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PostPaired)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The kind of file system a path lives on, by the magic number statfs() reports: the figures
// depend on it (a post's sync costs nothing on tmpfs).
std::string FileSystemOf(const fs::path& path) {
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) {
        return "unknown";
    }
    static constexpr struct {
        std::uint64_t magic;
        const char* name;
    } kKnown[] = {
        {0xEF53, "ext4"},  // ext2 and ext3 share it
        {0x01021994, "tmpfs"},     {0x858458F6, "ramfs"},    {0x9123683E, "btrfs"},
        {0x58465342, "xfs"},       {0x2FC12FC1, "zfs"},      {0xF2F52010, "f2fs"},
        {0x794C7630, "overlayfs"}, {0x65735546, "fuse"},     {0x6969, "nfs"},
        {0xFF534D42, "cifs"},      {0xFE534D42, "smb2"},     {0x4D44, "vfat"},
        {0x5346544E, "ntfs"},      {0x73717368, "squashfs"}, {0x01021997, "9p"},
    };
    const auto magic = static_cast<std::uint64_t>(info.f_type) & 0xFFFFFFFFu;
    for (const auto& known : kKnown) {
        if (known.magic == magic) {
            return known.name;
        }
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "unknown_0x%llx", static_cast<unsigned long long>(magic));
    return hex;
}

// Resident memory gained per Post while the rows of a six-row table are edited again and again
// (a value of a different length each time), after enough edits that the data set, the engine
// and the allocator have settled. Whatever an edit leaves behind shows here; near 0 when
// nothing is. The file lives in memory where the system offers it (/dev/shm): only memory is
// measured here, and each write then costs no disk flush.
double EditGrowthBytes() {
    constexpr int kRows = 6;
    constexpr int kSettle = 20'000;
    constexpr int kEdits = 100'000;
    std::error_code ec;
    const fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string folder = (base / "qv-bench-edits-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        throw std::runtime_error("cannot make a folder for the edited table");
    }
    const fs::path file = fs::path(folder) / "edits.db";
    double growth = 0;
    try {
        qv::bench::MakeSampleShippers(file, kRows);
        qv::TADOTable table;
        table.SetConnectionString(Connection(file));
        table.SetTableName("Shippers");
        table.SetCursorType(qv::TCursorType::ctStatic);
        table.Open();
        const int name = table.FindField("CompanyName")->Index();
        auto edit = [&](int n) {
            table.MoveTo(n % kRows);
            table.Edit();
            table.SetFieldValue(name, qv::Value("Carrier " + std::string(n % 17, 'x')));
            table.Post();
        };
        for (int n = 0; n < kSettle; ++n) {
            edit(n);
        }
        const std::size_t before = qv::bench::AnonymousResidentBytes();
        for (int n = 0; n < kEdits; ++n) {
            edit(n);
        }
        const std::size_t after = qv::bench::AnonymousResidentBytes();
        growth = (static_cast<double>(after) - static_cast<double>(before)) / kEdits;
    } catch (...) {
        fs::remove_all(folder, ec);
        throw;
    }
    fs::remove_all(folder, ec);
    return growth;
}

std::string Pragma(const char* name) {
    sqlite3* db = OpenBare();
    sqlite3_stmt* stmt = Prepare(db, (std::string("PRAGMA ") + name).c_str());
    std::string value = sqlite3_step(stmt) == SQLITE_ROW
                            ? reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))
                            : "?";
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    qv::RegisterStandardProviders();
    if (const char* rows = std::getenv("QUELVAR_BENCH_ROWS")) {
        sampleRows = std::atoi(rows);
    }
    std::string folder = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    sampleFile = fs::path(folder) / "shippers.db";
    int status = 0;
    try {
        qv::bench::MakeSampleShippers(sampleFile, sampleRows);
        std::printf("sample: %d rows, %.1f MB, journal_mode=%s synchronous=%s\n", sampleRows,
                    static_cast<double>(fs::file_size(sampleFile)) / 1e6,
                    Pragma("journal_mode").c_str(), Pragma("synchronous").c_str());
        std::printf("bench_file_system: %s\n", FileSystemOf(sampleFile).c_str());

        // Memory: what the row store says it holds, cross-checked by the anonymous memory the
        // process gains during an open of the data set (which also counts the fields, the
        // engine's page cache of the open connection and what the allocator keeps of freed
        // temporaries, so it is an upper bound).
        const std::size_t payload = BareRead();
        std::size_t storeBytes = 0;
        {
            const qv::ConnectionString connection = qv::ConnectionString::Parse(Connection());
            auto table = qv::ProviderRegistry::Instance()
                             .Find("Microsoft.Jet.OLEDB.4.0")
                             .OpenTable(connection, {"Shippers", false});
            qv::RowStore store(table->Columns().size());
            table->FetchAll(store);
            storeBytes = store.heapBytes();
        }
        std::size_t counted = 0;
        {
            qv::TADOTable table;
            ConfigureTable(table);
            const std::size_t before = qv::bench::AnonymousResidentBytes();
            table.Open();
            table.Last();  // every row held, not only the first ones
            counted = qv::bench::AnonymousResidentBytes() - before;
        }
        const double rows = sampleRows;
        std::printf("payload bytes per row: %.2f\n", static_cast<double>(payload) / rows);
        std::printf("row store heap bytes per row: %.2f\n", static_cast<double>(storeBytes) / rows);
        std::printf(
            "resident bytes per row gained by an open of the data set (cross-check): %.2f\n",
            static_cast<double>(counted) / rows);
        const double editGrowth = EditGrowthBytes();
        std::printf("resident bytes gained per edit of the same rows: %.3f\n", editGrowth);

        benchmark::Initialize(&argc, argv);
        qv::bench::MedianReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();

        std::printf("open_1m_ratio: %s\n", reporter.Figure("BM_OpenPaired.ratio").c_str());
        std::printf("bytes_per_row_ratio: %.3f\n",
                    static_cast<double>(storeBytes) / static_cast<double>(payload));
        std::printf("post_ratio: %s\n", reporter.Figure("BM_PostPaired.ratio").c_str());
        std::printf("edit_growth_bytes: %.3f\n", editGrowth);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench: %s\n", error.what());
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return status;
}
