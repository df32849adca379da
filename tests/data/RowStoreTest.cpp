#include "platform/data/RowStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

namespace qv {
namespace {

using Row = std::vector<Value>;

// Values at the edges of each encoding: inline and escaped integers and lengths, one- and
// multi-byte varints, the extremes, and NULL beside the empty text and the empty blob.
std::vector<Value> EdgeValues() {
    return {
        Value(),
        Value(0),
        Value(15),
        Value(-16),
        Value(16),
        Value(-17),
        Value(std::int64_t{1} << 40),
        Value(std::numeric_limits<std::int64_t>::max()),
        Value(std::numeric_limits<std::int64_t>::min()),
        Value(0.0),
        Value(-0.0),
        Value(3.141592653589793),
        Value(std::numeric_limits<double>::max()),
        Value(""),
        Value(std::string(30, 'a')),
        Value(std::string(31, 'b')),
        Value(std::string(200, 'c')),
        Value("Açaí – 日本"),
        Value(Blob{}),
        Value(Blob{0, 1, 2, 255}),
        Value(Blob(300, 7)),
    };
}

void ExpectSame(const RowStore& store, const std::vector<Row>& model) {
    ASSERT_EQ(store.size(), model.size());
    for (std::size_t p = 0; p < model.size(); ++p) {
        ASSERT_EQ(store.Row(p), model[p]) << "position " << p;
        for (std::size_t c = 0; c < store.columns(); ++c) {
            ASSERT_EQ(store.Get(p, c), model[p][c]) << "position " << p << " column " << c;
        }
    }
}

TEST(RowStore, EveryKindOfValueRoundTrips) {
    const std::vector<Value> values = EdgeValues();
    RowStore wide(values.size());
    wide.Insert(0, values);
    ExpectSame(wide, {values});

    // Each value alone in a column between two neighbours, through the append path.
    RowStore narrow(3);
    std::vector<Row> model;
    for (const Value& v : values) {
        narrow.BeginRow();
        narrow.AddInteger(-1);
        if (v.IsNull()) {
            narrow.AddNull();
        } else if (v.IsInteger()) {
            narrow.AddInteger(v.Integer());
        } else if (v.IsReal()) {
            narrow.AddReal(v.Real());
        } else if (v.IsText()) {
            narrow.AddText(v.Text());
        } else {
            narrow.AddBlob(v.Bytes().data(), v.Bytes().size());
        }
        narrow.AddText("after");
        narrow.EndRow();
        model.push_back({Value(-1), v, Value("after")});
    }
    ExpectSame(narrow, model);
    EXPECT_TRUE(narrow.Get(0, 1).IsNull());
    EXPECT_TRUE(narrow.Get(13, 1).IsText());  // the empty text is not NULL
}

TEST(RowStore, InsertEraseReplaceAtPositionsMatchAPlainList) {
    std::mt19937 random(20240229);
    RowStore store(3);
    std::vector<Row> model;
    const auto makeRow = [&](int n) {
        return Row{Value(n), Value("Carrier " + std::to_string(n)),
                   n % 5 == 0 ? Value() : Value("(11) 5555-" + std::to_string(n))};
    };
    for (int step = 0; step < 3000; ++step) {
        const int choice = static_cast<int>(random() % 10);
        if (choice < 5 || model.empty()) {
            const std::size_t at = random() % (model.size() + 1);
            store.Insert(at, makeRow(step));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), makeRow(step));
        } else if (choice < 8) {
            const std::size_t at = random() % model.size();
            store.Replace(at, makeRow(-step));
            model[at] = makeRow(-step);
        } else {
            const std::size_t at = random() % model.size();
            store.Erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    ExpectSame(store, model);

    RowStore moved = std::move(store);
    ExpectSame(moved, model);
    moved.Clear();
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(moved.columns(), 3u);
}

TEST(RowStore, RowsLargerThanABlockStayWhole) {
    RowStore store(2);
    std::vector<Row> model;
    for (int i = 0; i < 12; ++i) {
        // 40 KB texts fill blocks unevenly; a 300 KB blob needs a block of its own.
        Row row{Value(std::string(40 * 1024, static_cast<char>('a' + i))),
                i == 5 ? Value(Blob(300 * 1024, 9)) : Value(i)};
        store.Insert(store.size(), row);
        model.push_back(row);
    }
    store.Replace(0, {Value(Blob(200 * 1024, 1)), Value("x")});
    model[0] = {Value(Blob(200 * 1024, 1)), Value("x")};
    ExpectSame(store, model);
    EXPECT_GE(store.heapBytes(), 12u * 40 * 1024 + 500u * 1024);
}

// The fetch path (BeginRow/Add*/EndRow) and row changes write through the same cursor: mixed, and
// with rows of every size crossing block ends, each row must still read back whole.
TEST(RowStore, AppendedRowsMixWithChangesAcrossBlocks) {
    RowStore store(3);
    std::vector<Row> model;
    std::mt19937 random(7);
    for (int i = 0; i < 40000; ++i) {
        const std::size_t length = i % 997 == 0 ? 5000 + random() % 70000 : random() % 40;
        Row row{i % 7 == 0 ? Value() : Value(std::int64_t{i} * 1000003),
                Value(std::string(length, static_cast<char>('a' + i % 26))),
                i % 11 == 0 ? Value(Blob(i % 50, 3)) : Value(i * 0.5)};
        store.BeginRow();
        row[0].IsNull() ? store.AddNull() : store.AddInteger(row[0].Integer());
        store.AddText(row[1].Text());
        if (row[2].IsReal()) {
            store.AddReal(row[2].Real());
        } else {
            store.AddBlob(row[2].Bytes().data(), row[2].Bytes().size());
        }
        store.EndRow();
        model.push_back(row);
        if (i % 101 == 0) {
            const std::size_t at = random() % model.size();
            const Row changed{Value(-i), Value(std::string(random() % 3000, 'z')), Value()};
            if (i % 3 == 0) {
                store.Insert(at, changed);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), changed);
            } else if (i % 3 == 1) {
                store.Replace(at, changed);
                model[at] = changed;
            } else {
                store.Erase(at);
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
    ExpectSame(store, model);

    RowStore none(0);  // rows without columns still take positions
    for (int i = 0; i < 3; ++i) {
        none.BeginRow();
        none.EndRow();
    }
    none.Insert(1, {});
    EXPECT_EQ(none.size(), 4u);
    EXPECT_TRUE(none.Row(3).empty());
}

TEST(RowStore, HeapBytesFollowWhatIsHeld) {
    RowStore store(2);
    const std::size_t empty = store.heapBytes();
    constexpr int kRows = 20000;
    std::size_t textBytes = 0;
    for (int i = 0; i < kRows; ++i) {
        const std::string text = "Carrier number " + std::to_string(i);
        textBytes += text.size();
        store.BeginRow();
        store.AddInteger(i);
        store.AddText(text);
        store.EndRow();
    }
    const std::size_t full = store.heapBytes();
    EXPECT_GE(full, empty + textBytes + kRows);  // at least the text bytes and one byte per integer
    store.Clear();
    EXPECT_EQ(store.heapBytes(), empty);
}

// A store holding the same rows, written once: the least it needs for them.
std::size_t FreshHeapBytes(std::size_t columns, const std::vector<Row>& rows) {
    RowStore fresh(columns);
    for (const Row& row : rows) {
        fresh.Insert(fresh.size(), row);
    }

    return fresh.heapBytes();
}

// A fetched table is held in about its payload (8 bytes per integer, the bytes of each text):
// each value costs a tag byte, small integers take fewer than 8 bytes, and which row is at
// which position costs next to nothing until rows are changed. Only the last block's unused
// room and the first small blocks come on top.
TEST(RowStore, FetchedRowsAreHeldInAboutTheirPayload) {
    RowStore store(3);
    constexpr int kRows = 1'000'000;
    std::size_t payload = 0;
    char name[32];
    char phone[32];
    for (int i = 0; i < kRows; ++i) {
        const int nameLength = std::snprintf(name, sizeof name, "Expresso Sul %07d", i);
        const int phoneLength =
            std::snprintf(phone, sizeof phone, "(11) %04d-%04d", i % 7919, i % 10000);
        store.BeginRow();
        store.AddInteger(1'000'000 + i);
        store.AddText({name, static_cast<std::size_t>(nameLength)});
        store.AddText({phone, static_cast<std::size_t>(phoneLength)});
        store.EndRow();
        payload += 8 + static_cast<std::size_t>(nameLength + phoneLength);
    }
    EXPECT_LE(store.heapBytes(), payload + 4 * 1024 * 1024);
    ASSERT_EQ(store.size(), static_cast<std::size_t>(kRows));
    for (const int p : {0, 1, 31, 32, 33, 4095, 65536, kRows - 1}) {
        std::snprintf(name, sizeof name, "Expresso Sul %07d", p);
        ASSERT_EQ(store.Get(static_cast<std::size_t>(p), 0), Value(1'000'000 + p));
        ASSERT_EQ(store.Get(static_cast<std::size_t>(p), 1), Value(name)) << "position " << p;
    }
}

// Rows inserted, replaced and erased at random places among fetched ones split the runs that
// map positions to rows; a compaction joins them again. Every row must still read back whole,
// and the store must stay near what the rows need.
TEST(RowStore, ChangesAmongFetchedRowsSplitAndJoinRuns) {
    RowStore store(2);
    std::vector<Row> model;
    for (int i = 0; i < 5000; ++i) {
        store.BeginRow();
        store.AddInteger(i);
        store.AddText("Carrier " + std::to_string(i));
        store.EndRow();
        model.push_back({Value(i), Value("Carrier " + std::to_string(i))});
    }
    std::mt19937 random(5);
    for (int step = 0; step < 20000; ++step) {
        const Row row{Value(-step), Value(std::string(random() % 30, 'r'))};
        const std::size_t at = random() % (model.size() + 1);
        switch (random() % 4) {
            case 0:
            case 1:
                store.Insert(at, row);
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), row);
                break;
            case 2:
                if (at < model.size()) {
                    store.Replace(at, row);
                    model[at] = row;
                }
                break;
            default:
                if (at < model.size()) {
                    store.Erase(at);
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
                }
                break;
        }
        if (step % 4999 == 0) {
            ExpectSame(store, model);
        }
        // Appending through the fetch path after the changes continues the last run.
        if (step % 1000 == 0) {
            store.BeginRow();
            store.AddInteger(step);
            store.AddText("appended");
            store.EndRow();
            model.push_back({Value(step), Value("appended")});
        }
    }
    ExpectSame(store, model);
    EXPECT_LE(store.heapBytes(), 3 * FreshHeapBytes(2, model));
}

// Editing the same few rows over and over must not grow the store: the bytes of replaced and
// erased rows are reclaimed, whatever their sizes (a free slot of one size would not fit the
// next edit of another).
TEST(RowStore, ReplacedAndErasedRowsAreReclaimed) {
    RowStore store(3);
    std::vector<Row> model;
    for (int i = 0; i < 6; ++i) {
        model.push_back({Value(i), Value("Carrier " + std::to_string(i)), Value("(11) 5555-0000")});
        store.Insert(store.size(), model.back());
    }
    const std::size_t opened = store.heapBytes();
    for (int edit = 0; edit < 200000; ++edit) {
        const std::size_t at = static_cast<std::size_t>(edit) % model.size();
        model[at] = {Value(edit), Value(std::string(static_cast<std::size_t>(edit % 200), 'n')),
                     edit % 2 == 0 ? Value("(11) 1111-1111") : Value()};
        store.Replace(at, model[at]);
    }
    ExpectSame(store, model);
    EXPECT_LE(store.heapBytes(), 2 * opened);

    // Rows coming and going, of every size up to rows larger than a block, among rows that
    // stay: what is held follows what the rows need, and every row reads back whole.
    std::mt19937 random(11);
    const auto makeRow = [&](int n) {
        const std::size_t length = n % 4999 == 0 ? 150 * 1024 + random() % 100000 : random() % 90;
        return Row{Value(n), Value(std::string(length, static_cast<char>('a' + n % 26))),
                   n % 3 == 0 ? Value(Blob(random() % 40, 1)) : Value(n * 0.25)};
    };
    for (int n = 0; n < 2000; ++n) {
        model.push_back(makeRow(n));
        store.Insert(store.size(), model.back());
    }
    for (int step = 0; step < 100000; ++step) {
        const std::size_t at = random() % model.size();
        const int choice = static_cast<int>(random() % 3);
        if (choice == 0) {
            model[at] = makeRow(step);
            store.Replace(at, model[at]);
        } else if (choice == 1) {
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), makeRow(-step));
            store.Insert(at, model[at]);
        } else {
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            store.Erase(at);
        }
    }
    ExpectSame(store, model);
    EXPECT_LE(store.heapBytes(), 3 * FreshHeapBytes(3, model));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Batches taken over whole: into an empty store, after rows that fill part of a block, batches
// of several blocks and of one; then appends, changes and a compaction across the taken blocks.
TEST(RowStore, TakenBatchesJoinTheRowsAndTheirChanges) {
    RowStore store(2);
    std::vector<Row> model;
    std::mt19937 random(11);
    int next = 0;
    auto fill = [&](RowStore& into, int rows, std::size_t longest) {
        for (int i = 0; i < rows; ++i, ++next) {
            const Row row{Value(next), Value(std::string(random() % longest, 'a' + next % 26))};
            into.Insert(into.size(), row);
            model.push_back(row);
        }
    };
    const std::size_t before = store.heapBytes();
    for (const auto& [rows, longest] : std::vector<std::pair<int, std::size_t>>{
             {0, 1}, {3, 40}, {20000, 200}, {1, 10}, {0, 1}, {5000, 3000}}) {
        RowStore batch(2);
        fill(batch, rows, longest);
        const std::size_t batchBytes = batch.heapBytes();
        const std::size_t storeBytes = store.heapBytes();
        store.TakeRows(std::move(batch));
        EXPECT_TRUE(batch.empty());
        EXPECT_EQ(batch.heapBytes(), before);  // its blocks went over, not copies of them
        // Whole blocks went over: what the store holds grew by what the batch held, less the
        // batch's own bookkeeping, plus room for the locations.
        EXPECT_LE(store.heapBytes(), storeBytes + batchBytes + (model.size() + 2048) * 10);
        ExpectSame(store, model);
        fill(store, 2, 50);  // appending goes on in the last taken block
    }
    for (int i = 0; i < 3000; ++i) {
        const std::size_t at = random() % model.size();
        if (i % 2 == 0) {
            const Row changed{Value(-i), Value(std::string(random() % 500, 'z'))};
            store.Replace(at, changed);  // dead bytes mount up until a compaction
            model[at] = changed;
        } else {
            store.Erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    ExpectSame(store, model);
    // Every row made short: the dead bytes outnumber the live ones, and the store compacts.
    const std::size_t full = store.heapBytes();
    for (std::size_t p = 0; p < model.size(); ++p) {
        model[p] = {Value(static_cast<int>(p)), Value("s")};
        store.Replace(p, model[p]);
    }
    EXPECT_LT(store.heapBytes(), full / 2);
    ExpectSame(store, model);
}

// Rows that arrive slowly come in many batches of a few rows, each in a large block of its own
// (RowStore::WithLargeBlocks): taking each block over kept 2 MiB for every few rows. They are
// copied instead, into blocks the store fills; a batch that fills its block is still taken over.
TEST(RowStore, SlowBatchesAreCopiedAndKeepNoBlockOfTheirOwn) {
    RowStore store(2);
    std::vector<Row> model;
    int next = 0;
    auto batchOf = [&](int rows, std::size_t length) {
        RowStore batch = RowStore::WithLargeBlocks(2);
        for (int i = 0; i < rows; ++i, ++next) {
            const Row row{Value(next), Value(std::string(length, 'a' + next % 26))};
            batch.Insert(batch.size(), row);
            model.push_back(row);
        }
        return batch;
    };
    for (int i = 0; i < 1000; ++i) {
        store.TakeRows(batchOf(1 + i % 5, 30));  // 3000 rows of about 35 bytes
    }
    // Slow batches of many rows, of lengths that differ from one batch to the next, taken at
    // every place among this store's noted rows: each row is found again from the notes.
    for (int i = 0; i < 40; ++i) {
        store.TakeRows(batchOf(65 + i, static_cast<std::size_t>(i % 7)));
    }
    ExpectSame(store, model);
    EXPECT_LT(store.heapBytes(), 512u * 1024);

    // A full batch goes over whole; slow ones follow it, and appends after them.
    RowStore full = RowStore::WithLargeBlocks(2);
    while (full.RoomInLastBlock() == 0 || full.RoomInLastBlock() > 16 * 1024) {
        const Row row{Value(next++), Value(std::string(200, 'f'))};
        full.Insert(full.size(), row);
        model.push_back(row);
    }
    const std::size_t before = store.heapBytes();
    const std::size_t fullBytes = full.heapBytes();
    store.TakeRows(std::move(full));
    EXPECT_LE(store.heapBytes(), before + fullBytes + 4096);
    for (int i = 0; i < 50; ++i) {
        store.TakeRows(batchOf(3, 100));
    }
    store.Insert(store.size(), {Value(-1), Value("appended")});
    model.push_back({Value(-1), Value("appended")});
    ExpectSame(store, model);
    EXPECT_LT(store.heapBytes(), before + fullBytes + 512u * 1024);
}

// A large value that does not fit in what is left of a block starts a new one; the rest of the
// block it left goes back to the system, so that blobs of 1 MiB in 1 % of the rows no longer
// cost two bytes for each byte of theirs.
TEST(RowStore, LargeValuesLeaveNoHalfEmptyBlocks) {
    for (const bool large : {false, true}) {
        RowStore store = large ? RowStore::WithLargeBlocks(2) : RowStore(2);
        std::vector<Row> model;
        std::size_t payload = 0;
        for (int i = 0; i < 20000; ++i) {
            const bool blob = i % 100 == 50;
            const Blob bytes(blob ? 1024 * 1024 + i : 0, static_cast<std::uint8_t>(i));
            const Row row{Value(i), blob ? Value(bytes) : Value(std::string(30, 'r'))};
            payload += 8 + (blob ? bytes.size() : 30);
            store.BeginRow();
            store.AddInteger(i);
            if (blob) {
                store.AddBlob(bytes.data(), bytes.size());
            } else {
                store.AddText(row[1].Text());
            }
            store.EndRow();
            model.push_back(row);
        }
        EXPECT_LT(static_cast<double>(store.heapBytes()), 1.1 * static_cast<double>(payload))
            << (large ? "large blocks" : "growing blocks");
        ExpectSame(store, model);
        store.Insert(store.size(), {Value(-1), Value("after")});  // appends go on
        model.push_back({Value(-1), Value("after")});
        ExpectSame(store, model);
    }
}

}  // namespace
}  // namespace qv
