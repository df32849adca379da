#include "platform/data/RowStore.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace qv {

namespace {

using namespace row_encoding;

// Blocks start at 64 KiB and double up to 2 MiB, so a small table holds little and a large one
// is laid out in huge pages (PageMemory below).
constexpr std::size_t kFirstBlockSize = 64 * 1024;
constexpr std::size_t kLargeBlockSize = 2 * 1024 * 1024;
// Dead bytes (of rows replaced or erased) are reclaimed once they outnumber the live ones and
// come to at least this much: a small table is then compacted within its first block.
constexpr std::size_t kCompactionFloor = kFirstBlockSize / 2;

std::int64_t UnZigZag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

const std::uint8_t* GetVarint(const std::uint8_t* p, std::uint64_t& v) {
    std::uint64_t result = 0;
    int shift = 0;
    while (*p & 0x80) {
        result |= static_cast<std::uint64_t>(*p++ & 0x7f) << shift;
        shift += 7;
    }
    v = result | (static_cast<std::uint64_t>(*p++) << shift);
    return p;
}

// Reads the number carried by a tag (already read) and returns the position after it.
const std::uint8_t* GetTagged(const std::uint8_t* p, std::uint8_t tag, std::uint64_t& n) {
    n = tag >> 3;
    if (n == kInline) {
        return GetVarint(p, n);
    }
    return p;
}

// The byte count (1..8) that follows an integer's tag, or 0 for a value held in the tag.
std::size_t IntegerBytes(std::uint8_t tag) {
    const std::uint64_t code = tag >> 3;
    return code < kSmallInteger ? 0 : static_cast<std::size_t>(code - kSmallInteger + 1);
}

std::uint64_t GetInteger(const std::uint8_t* p, std::uint8_t tag) {
    const std::size_t bytes = IntegerBytes(tag);
    if (bytes == 0) {
        return tag >> 3;
    }
    std::uint64_t n = 0;
    std::memcpy(&n, p, bytes);
    if constexpr (std::endian::native == std::endian::big) {
        n = __builtin_bswap64(n) >> (64 - 8 * bytes);
    }
    return n;
}

// Skips one encoded value.
const std::uint8_t* Skip(const std::uint8_t* p) {
    const std::uint8_t tag = *p++;
    std::uint64_t n = 0;
    switch (tag & 7) {
        case kNull:
            return p;
        case kInteger:
            return p + IntegerBytes(tag);
        case kReal:
            return p + sizeof(double);
        default:
            p = GetTagged(p, tag, n);
            return p + n;
    }
}

// The bytes of one encoded row of `columns` values.
std::size_t RowLength(const std::uint8_t* row, std::size_t columns) {
    const std::uint8_t* p = row;
    for (std::size_t c = 0; c < columns; ++c) {
        p = Skip(p);
    }
    return static_cast<std::size_t>(p - row);
}

// A text longer than mostTextBytes is cut to that many bytes.
Value Decode(const std::uint8_t* p, std::size_t mostTextBytes = SIZE_MAX) {
    const std::uint8_t tag = *p++;
    std::uint64_t n = 0;
    switch (tag & 7) {
        case kInteger:
            return Value(UnZigZag(GetInteger(p, tag)));
        case kReal: {
            double d = 0;
            std::memcpy(&d, p, sizeof d);
            return Value(d);
        }
        case kText:
            p = GetTagged(p, tag, n);
            return Value(
                std::string(reinterpret_cast<const char*>(p),
                            static_cast<std::size_t>(std::min<std::uint64_t>(n, mostTextBytes))));
        case kBlob:
            p = GetTagged(p, tag, n);
            return Value(Blob(p, p + n));
        default:
            return Value();
    }
}

// Grows a vector by half instead of doubling, so a table held for a long time carries little
// unused capacity.
template <class T>
void MakeRoomForOne(std::vector<T>& v) {
    if (v.size() == v.capacity()) {
        v.reserve(v.capacity() + v.capacity() / 2 + 1024);
    }
}

// The same for `more` elements at once: a batch taken over adds many notes, and reserving just
// enough for each batch would copy every note at every batch.
template <class T>
void MakeRoomFor(std::vector<T>& v, std::size_t more) {
    if (v.capacity() - v.size() < more) {
        v.reserve(std::max(v.size() + more, v.capacity() + v.capacity() / 2 + 1024));
    }
}

// Anonymous memory mapped straight from the system, for the blocks. It goes back to the system
// when freed, whatever the C library's heap does, so a large table never leaves a large heap
// behind; a range of whole huge pages is aligned to, and advised as, huge pages where the system
// offers them (one page fault per 2 MiB, not per 4 KiB, while rows are fetched).
class PageMemory {
  public:
    PageMemory() = default;
    // At least `bytes` bytes (rounded up to whole pages). Raises std::bad_alloc.
    explicit PageMemory(std::size_t bytes) {
        const std::size_t size = RoundToPages(bytes);
        if (size % kLargeBlockSize != 0) {
            data_ = Map(size);
        } else {
            // Over-map by one huge page and give back what lies outside the aligned range.
            auto* raw = static_cast<std::uint8_t*>(Map(size + kLargeBlockSize));
            const auto address = reinterpret_cast<std::uintptr_t>(raw);
            const std::size_t head =
                (kLargeBlockSize - address % kLargeBlockSize) % kLargeBlockSize;
            if (head > 0) {
                (void)munmap(raw, head);
            }
            (void)munmap(raw + head + size, kLargeBlockSize - head);
            data_ = raw + head;
        }
        size_ = size;
        AdviseHuge();
    }
    ~PageMemory() { Release(); }
    PageMemory(PageMemory&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    PageMemory& operator=(PageMemory&& other) noexcept {
        if (this != &other) {
            Release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }

    std::uint8_t* data() const noexcept { return static_cast<std::uint8_t*>(data_); }
    std::size_t size() const noexcept { return size_; }
    // Gives the whole pages after the first `bytes` bytes back to the system.
    void ShrinkTo(std::size_t bytes) noexcept {
        const std::size_t size = RoundToPages(bytes);
        if (data_ != nullptr && size < size_) {
            (void)munmap(data() + size, size_ - size);
            size_ = size;
        }
    }

  private:
    static std::size_t RoundToPages(std::size_t bytes) {
        static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        return (std::max<std::size_t>(bytes, 1) + page - 1) / page * page;
    }
    static void* Map(std::size_t size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return p;
    }
    void AdviseHuge() noexcept {
        if (size_ >= kLargeBlockSize) {
            (void)madvise(data_, size_, MADV_HUGEPAGE);
        }
    }
    void Release() noexcept {
        if (data_ != nullptr) {
            (void)munmap(data_, size_);
        }
    }

    void* data_ = nullptr;
    std::size_t size_ = 0;
};

struct Block {
    PageMemory memory;
    // Once a later block is taken: the bytes of the rows this block holds (the rest is unused).
    std::size_t used = 0;
    std::uint8_t* data() const noexcept { return memory.data(); }
    std::size_t capacity() const noexcept { return memory.size(); }
    // No row is written here any more: its rows end at `bytes`, and the pages after them go
    // back to the system (a large value that did not fit left much of the block unused).
    void Seal(std::size_t bytes) noexcept {
        used = bytes;
        memory.ShrinkTo(bytes);
    }
};

// Consecutive positions from `position` (up to the next run's) hold consecutive rows from
// number `row`.
struct Run {
    std::size_t position;
    std::size_t row;
};

// Whether run b, following run a, continues it.
bool Continues(const Run& a, const Run& b) {
    return a.row + (b.position - a.position) == b.row;
}

// Walks rows in the order of their numbers through a set of blocks whose last block's rows end
// at `lastEnd`.
struct RowWalk {
    const std::vector<Block>& blocks;
    const std::uint8_t* lastEnd;
    std::size_t columns;

    const std::uint8_t* End(std::size_t block) const {
        return block + 1 == blocks.size() ? lastEnd : blocks[block].data() + blocks[block].used;
    }
    // The row after the one at p in `block`; past the last row, the end of the last block.
    const std::uint8_t* Next(std::size_t& block, const std::uint8_t* p) const {
        p += RowLength(p, columns);
        while (p == End(block) && block + 1 < blocks.size()) {
            ++block;
            p = blocks[block].data();
        }
        return p;
    }
    // Row `row`, from the note of the one `row % every` rows before it.
    const std::uint8_t* Find(const std::vector<std::uint64_t>& notes, std::size_t every,
                             std::size_t row, std::size_t& block) const {
        const std::uint64_t note = notes[row / every];
        block = static_cast<std::size_t>(note >> 32);
        const std::uint8_t* p = blocks[block].data() + (note & 0xffffffffu);
        if (columns == 0) {
            return p;  // rows of no bytes: there is nothing to tell them apart by
        }
        for (std::size_t skip = row % every; skip > 0; --skip) {
            p = Next(block, p);
        }
        return p;
    }
};

// Checks the store's invariants when a change returns, by its end or by an exception (a change
// that fails leaves the store as it was). Debug builds only.
class InvariantGuard {
  public:
#ifdef NDEBUG
    explicit InvariantGuard(const RowStore&) noexcept {}
#else
    explicit InvariantGuard(const RowStore& store) noexcept : store_(store) {}
    ~InvariantGuard() {
        store_.CheckAfterChange();
    }
    InvariantGuard(const InvariantGuard&) = delete;
    InvariantGuard& operator=(const InvariantGuard&) = delete;

  private:
    const RowStore& store_;
#endif
};

}  // namespace

struct RowStore::Impl {
    std::size_t columns = 0;
    std::vector<Block> blocks;
    // The place (block index << 32 | offset in block) of rows 0, kNoteEvery, 2 * kNoteEvery...
    std::vector<std::uint64_t> notes;
    // Positions -> row numbers, in position order; none when the store is empty.
    std::vector<Run> runs;
    // Bytes written in every block but the last, up to where each block's last row ends.
    std::size_t sealedBytes = 0;
    // Of the bytes written, those of rows that no position refers to any more.
    std::size_t deadBytes = 0;
    // Every block of the largest size, the first too (WithLargeBlocks).
    bool largeBlocks = false;
    // Whether the last compaction tried ran out of memory (the dead bytes may then be many).
    bool compactionFailed = false;
#ifndef NDEBUG
    // Changes since the rows were last walked by CheckAfterChange.
    mutable std::size_t changesUnwalked = 0;
#endif

    // The run holding a position (< size).
    std::size_t RunOf(std::size_t position) const {
        if (runs.size() == 1) {
            return 0;
        }
        const auto after =
            std::upper_bound(runs.begin(), runs.end(), position,
                             [](std::size_t p, const Run& run) { return p < run.position; });
        return static_cast<std::size_t>(after - runs.begin()) - 1;
    }
    // Makes a run start at `position` (< size) and returns its index; room for one more run
    // must have been made.
    std::size_t SplitAt(std::size_t position) noexcept {
        const std::size_t i = RunOf(position);
        if (runs[i].position == position) {
            return i;
        }
        const Run tail{position, runs[i].row + (position - runs[i].position)};
        runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
        return i + 1;
    }
    // Joins run i with the runs beside it where they continue one another.
    void JoinAround(std::size_t i) noexcept {
        if (i + 1 < runs.size() && Continues(runs[i], runs[i + 1])) {
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
        if (i > 0 && i < runs.size() && Continues(runs[i - 1], runs[i])) {
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Room for the runs a change may add. Raises std::bad_alloc and changes nothing on failure.
    void MakeRoomForTwoRuns() {
        if (runs.size() + 2 > runs.capacity()) {
            runs.reserve(runs.capacity() + runs.capacity() / 2 + 16);
        }
    }
    // Whether the last run ends at the last of `rows` positions with the row before `nextRow`.
    bool LastRunAppends(std::size_t rows, std::size_t nextRow) const noexcept {
        return !runs.empty() && runs.back().row + (rows - runs.back().position) == nextRow;
    }
    void ShiftFrom(std::size_t i, std::ptrdiff_t by) noexcept {
        for (; i < runs.size(); ++i) {
            runs[i].position =
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(runs[i].position) + by);
        }
    }
};

RowStore::RowStore(std::size_t columns) : impl_(std::make_unique<Impl>()) {
    impl_->columns = columns;
}

RowStore::~RowStore() = default;

RowStore RowStore::WithLargeBlocks(std::size_t columns) {
    RowStore store(columns);
    store.impl_->largeBlocks = true;
    return store;
}

RowStore::RowStore(RowStore&& other) noexcept
    : impl_(std::move(other.impl_)), c_(std::exchange(other.c_, {})) {}

RowStore& RowStore::operator=(RowStore&& other) noexcept {
    if (this != &other) {
        impl_ = std::move(other.impl_);
        c_ = std::exchange(other.c_, {});
    }
    return *this;
}

std::size_t RowStore::columns() const noexcept {
    return impl_ ? impl_->columns : 0;
}

// A row stays contiguous: what is written of it moves to the new block.
void RowStore::Grow(std::size_t n) {
    assert(c_.inRow);
    std::vector<Block>& blocks = impl_->blocks;
    const std::size_t written = static_cast<std::size_t>(c_.cur - c_.rowStart);
    const std::size_t need = written + n;
    const std::size_t usual =
        impl_->largeBlocks
            ? kLargeBlockSize
            : std::min(kLargeBlockSize, kFirstBlockSize << std::min<std::size_t>(blocks.size(), 5));
    const std::size_t capacity = need <= usual ? usual : need + need / 2;
    MakeRoomForOne(blocks);
    Block block{PageMemory(capacity)};
    // What the last block holds ends where this row starts (nothing when the row starts it).
    std::size_t used = 0;
    if (c_.blockBase != nullptr) {
        used = static_cast<std::size_t>(c_.rowStart - c_.blockBase);
        impl_->sealedBytes += used;
        blocks.back().used = used;
    }
    if (written > 0) {
        std::memcpy(block.data(), c_.rowStart, written);
    }
    // A block that held nothing but the start of this row is given up.
    const bool replaceLast = !blocks.empty() && blocks.back().data() == c_.rowStart;
    if (replaceLast) {
        blocks.back() = std::move(block);
    } else {
        if (!blocks.empty()) {
            blocks.back().Seal(used);
        }
        blocks.push_back(std::move(block));
    }
    Block& last = blocks.back();
    c_.rowStart = last.data();
    c_.cur = c_.rowStart + written;
    c_.end = c_.rowStart + last.capacity();
    c_.blockBase = last.data();
    c_.blockTag = static_cast<std::uint64_t>(blocks.size() - 1) << 32;
}

// A row of no bytes (no columns) still gets a place.
std::size_t RowStore::FinishRow() {
    assert(c_.inRow && c_.valuesInRow == impl_->columns);
    if (c_.blockBase == nullptr) {
        Grow(1);
    }
    if (c_.nextRow % kNoteEvery == 0) {
        assert(impl_->notes.size() < impl_->notes.capacity());
        impl_->notes.push_back(c_.blockTag |
                               static_cast<std::uint64_t>(c_.rowStart - c_.blockBase));
    }
    c_.inRow = false;
    return c_.nextRow++;
}

void RowStore::AbandonRow() noexcept {
    c_.cur = c_.rowStart;
    c_.inRow = false;
}

void RowStore::MakeRoomForOneNote() {
    if (c_.nextRow % kNoteEvery == 0) {
        MakeRoomForOne(impl_->notes);
    }
}

void RowStore::Put(const Value& v) {
    if (v.IsNull()) {
        AddNull();
    } else if (v.IsInteger()) {
        AddInteger(v.Integer());
    } else if (v.IsReal()) {
        AddReal(v.Real());
    } else if (v.IsText()) {
        AddText(v.Text());
    } else {
        AddBlob(v.Bytes().data(), v.Bytes().size());
    }
}

std::size_t RowStore::Encode(const std::vector<Value>& row) {
    assert(row.size() == impl_->columns);
    MakeRoomForOneNote();
    BeginRow();
    try {
        for (const Value& v : row) {
            Put(v);
        }
        return FinishRow();
    } catch (...) {
        AbandonRow();
        throw;
    }
}

void RowStore::EndRowSlow() {
    std::vector<Run>& runs = impl_->runs;
    MakeRoomForOneNote();
    if (!c_.appending) {
        MakeRoomForOne(runs);
    }
    const std::size_t row = FinishRow();
    if (!c_.appending) {
        runs.push_back({c_.rows, row});
        c_.appending = true;
    }
    ++c_.rows;
}

const std::uint8_t* RowStore::RowBytes(std::size_t row) const noexcept {
    const RowWalk walk{impl_->blocks, c_.inRow ? c_.rowStart : c_.cur, impl_->columns};
    std::size_t block = 0;
    return walk.Find(impl_->notes, kNoteEvery, row, block);
}

std::size_t RowStore::RowAt(std::size_t position) const noexcept {
    const Run& run = impl_->runs[impl_->RunOf(position)];
    return run.row + (position - run.position);
}

Value RowStore::Get(std::size_t position, std::size_t column) const {
    return Get(position, column, SIZE_MAX);
}

Value RowStore::Get(std::size_t position, std::size_t column, std::size_t mostTextBytes) const {
    assert(position < size() && column < columns());
    const std::uint8_t* p = RowBytes(RowAt(position));
    for (std::size_t c = 0; c < column; ++c) {
        p = Skip(p);
    }
    return Decode(p, mostTextBytes);
}

std::vector<Value> RowStore::Row(std::size_t position) const {
    assert(position < size());
    std::vector<Value> row;
    row.reserve(impl_->columns);
    if (impl_->columns == 0) {
        return row;
    }
    const std::uint8_t* p = RowBytes(RowAt(position));
    for (std::size_t c = 0; c < impl_->columns; ++c) {
        row.push_back(Decode(p));
        p = Skip(p);
    }
    return row;
}

void RowStore::Insert(std::size_t position, const std::vector<Value>& row) {
    const InvariantGuard guard(*this);
    assert(position <= c_.rows);
    Impl& s = *impl_;
    s.MakeRoomForTwoRuns();
    // Nothing below allocates but the encoding; the note and the runs have room.
    const std::size_t number = Encode(row);
    if (position == c_.rows) {
        s.runs.push_back({position, number});
        ++c_.rows;
        s.JoinAround(s.runs.size() - 1);
    } else {
        const std::size_t i = s.SplitAt(position);
        s.runs.insert(s.runs.begin() + static_cast<std::ptrdiff_t>(i), Run{position, number});
        s.ShiftFrom(i + 1, 1);
        ++c_.rows;
        s.JoinAround(i);
    }
    c_.appending = s.LastRunAppends(c_.rows, c_.nextRow);
    CompactWhenSplit();
}

void RowStore::Replace(std::size_t position, const std::vector<Value>& row) {
    const InvariantGuard guard(*this);
    assert(position < c_.rows);
    Impl& s = *impl_;
    s.MakeRoomForTwoRuns();
    const std::size_t old = RowAt(position);
    const std::size_t number = Encode(row);
    const std::size_t i = s.SplitAt(position);
    if (position + 1 < c_.rows) {
        s.SplitAt(position + 1);
    }
    s.runs[i].row = number;
    s.JoinAround(i);
    c_.appending = s.LastRunAppends(c_.rows, c_.nextRow);
    Discard(old);
    CompactWhenSplit();
}

void RowStore::Erase(std::size_t position) {
    const InvariantGuard guard(*this);
    assert(position < c_.rows);
    Impl& s = *impl_;
    s.MakeRoomForTwoRuns();
    const std::size_t old = RowAt(position);
    const std::size_t i = s.SplitAt(position);
    if (position + 1 < c_.rows) {
        s.SplitAt(position + 1);
    }
    s.runs.erase(s.runs.begin() + static_cast<std::ptrdiff_t>(i));
    s.ShiftFrom(i, -1);
    --c_.rows;
    if (i > 0 && i < s.runs.size()) {
        s.JoinAround(i - 1);
    }
    c_.appending = s.LastRunAppends(c_.rows, c_.nextRow);
    Discard(old);
    CompactWhenSplit();
}

std::size_t RowStore::WrittenBytes() const noexcept {
    const std::size_t last =
        c_.blockBase == nullptr ? 0 : static_cast<std::size_t>(c_.cur - c_.blockBase);
    return impl_->sealedBytes + last;
}

void RowStore::Discard(std::size_t row) noexcept {
    Impl& s = *impl_;
    s.deadBytes += RowLength(RowBytes(row), s.columns);
    const std::size_t live = WrittenBytes() - s.deadBytes;
    if (s.deadBytes > live && s.deadBytes >= kCompactionFloor) {
        try {
            Compact();
        } catch (const std::bad_alloc&) {
            // The rows stay where they are, whole; compaction is tried again on the next change.
            s.compactionFailed = true;
        }
    }
}

// Each change adds at most two runs; by the time they come to one per eight rows, at least a
// sixteenth of the rows have been changed since the last compaction.
void RowStore::CompactWhenSplit() noexcept {
    const std::size_t runs = impl_->runs.size();
    if (runs > 64 && runs > c_.rows / 8) {
        try {
            Compact();
        } catch (const std::bad_alloc&) {
            // The runs stay as they are; compaction is tried again on the next change.
            impl_->compactionFailed = true;
        }
    }
}

// The live rows are copied, in position order, into new blocks laid out as an open lays them
// out, renumbered from 0 so that they make one run; the old blocks go back to the system.
// Everything that can fail happens before the store changes: on failure it is as it was.
void RowStore::Compact() {
    assert(!c_.inRow);
    Impl& s = *impl_;
    const std::size_t count = c_.rows;
    std::vector<std::uint64_t> notes;
    notes.reserve((count + kNoteEvery - 1) / kNoteEvery);
    std::vector<Run> runs;
    runs.reserve(count > 0 ? 1 : 0);
    std::vector<Block> old = std::exchange(s.blocks, {});
    std::vector<std::uint64_t> oldNotes = std::exchange(s.notes, std::move(notes));
    const Cursor saved = c_;
    const std::size_t savedSealed = std::exchange(s.sealedBytes, 0);
    c_.rowStart = c_.cur = c_.end = c_.blockBase = nullptr;
    c_.blockTag = 0;
    c_.nextRow = 0;
    try {
        const RowWalk walk{old, saved.cur, s.columns};
        for (std::size_t r = 0; r < s.runs.size(); ++r) {
            const std::size_t end = r + 1 < s.runs.size() ? s.runs[r + 1].position : count;
            std::size_t block = 0;
            const std::uint8_t* from = walk.Find(oldNotes, kNoteEvery, s.runs[r].row, block);
            for (std::size_t p = s.runs[r].position; p < end; ++p) {
                const std::size_t length = RowLength(from, s.columns);
                c_.inRow = true;
                c_.valuesInRow = s.columns;
                c_.rowStart = c_.cur;
                std::uint8_t* to = Room(length);
                if (length > 0) {
                    std::memcpy(to, from, length);
                }
                c_.cur = to + length;
                FinishRow();
                if (p + 1 < end) {
                    from = s.columns == 0 ? from : walk.Next(block, from);
                }
            }
        }
    } catch (...) {
        s.blocks = std::move(old);
        s.notes = std::move(oldNotes);
        s.sealedBytes = savedSealed;
        c_ = saved;
        throw;
    }
    if (count > 0) {
        runs.push_back({0, 0});
    }
    s.runs = std::move(runs);
    c_.rows = count;
    c_.appending = count > 0;
    s.deadBytes = 0;
    s.compactionFailed = false;
}

void RowStore::TakeRows(RowStore&& batch) {
    const InvariantGuard guard(*this);
    assert(!c_.inRow && !batch.c_.inRow && batch.columns() == columns());
    if (&batch == this || batch.empty()) {
        return;
    }
    Impl& s = *impl_;
    Impl& b = *batch.impl_;
    // A batch is only ever appended to: its rows are numbered 0..count-1 in position order.
    assert(b.runs.size() == 1 && batch.c_.nextRow == batch.c_.rows);
    // A batch that fills little of its one block (rows that came slowly) is copied: taking its
    // block over would keep the rest of it unused for as long as the rows are held.
    if (b.blocks.size() == 1 && b.columns > 0 &&
        static_cast<std::size_t>(batch.c_.cur - batch.c_.blockBase) <
            b.blocks.front().capacity() / 4 * 3) {
        CopyRows(std::move(batch));
        return;
    }
    const std::size_t first = c_.nextRow;  // the number the batch's first row takes here
    const std::size_t count = batch.c_.rows;
    const std::size_t shift = s.blocks.size();

    // The batch's rows are noted by their numbers there; here every kNoteEvery-th number of this
    // store's is noted, so the places are found again (each from the batch's note before it).
    std::vector<std::uint64_t> added;
    added.reserve(count / kNoteEvery + 1);
    const RowWalk walk{b.blocks, batch.c_.cur, b.columns};
    for (std::size_t n = (first + kNoteEvery - 1) / kNoteEvery * kNoteEvery; n < first + count;
         n += kNoteEvery) {
        std::size_t block = 0;
        const std::uint8_t* p = walk.Find(b.notes, kNoteEvery, n - first, block);
        added.push_back(static_cast<std::uint64_t>(block + shift) << 32 |
                        static_cast<std::uint64_t>(p - b.blocks[block].data()));
    }
    // Room first, so that nothing below can fail.
    MakeRoomFor(s.notes, added.size());
    MakeRoomFor(s.blocks, b.blocks.size());
    if (!c_.appending) {
        MakeRoomForOne(s.runs);
    }

    // This store's last block ends with its last row; the batch's blocks follow it, and its last
    // block becomes the one written to.
    if (c_.blockBase != nullptr) {
        const auto used = static_cast<std::size_t>(c_.cur - c_.blockBase);
        s.sealedBytes += used;
        s.blocks.back().Seal(used);
    }
    s.sealedBytes += b.sealedBytes;
    s.deadBytes += b.deadBytes;
    for (Block& block : b.blocks) {
        s.blocks.push_back(std::move(block));
    }
    s.notes.insert(s.notes.end(), added.begin(), added.end());
    if (!c_.appending) {
        s.runs.push_back({c_.rows, first});
    }
    c_.rows += count;
    c_.nextRow += count;
    c_.appending = true;
    c_.rowStart = batch.c_.rowStart;
    c_.cur = batch.c_.cur;
    c_.end = batch.c_.end;
    c_.blockBase = batch.c_.blockBase;
    c_.blockTag = batch.c_.blockTag + (static_cast<std::uint64_t>(shift) << 32);
    b.blocks.clear();
    batch.Clear();
}

void RowStore::CopyRows(RowStore&& batch) {
    Impl& s = *impl_;
    const std::uint8_t* from = batch.c_.blockBase;
    const auto bytes = static_cast<std::size_t>(batch.c_.cur - from);
    const std::size_t count = batch.c_.rows;
    const std::size_t first = c_.nextRow;
    // Room first (the notes, a run, the bytes), so that nothing below can fail.
    const std::size_t notes =
        (first + count + kNoteEvery - 1) / kNoteEvery - (first + kNoteEvery - 1) / kNoteEvery;
    MakeRoomFor(s.notes, notes);
    if (!c_.appending) {
        MakeRoomForOne(s.runs);
    }
    if (static_cast<std::size_t>(c_.end - c_.cur) < bytes || c_.blockBase == nullptr) {
        BeginRow();
        try {
            (void)Room(bytes);  // a new block; the last one ends with its last row
        } catch (...) {
            AbandonRow();
            throw;
        }
        AbandonRow();
    }
    std::uint8_t* to = c_.cur;
    std::memcpy(to, from, bytes);
    // Each row noted here is found from the batch's note before it, as TakeRows finds it: when
    // the numbers here and there are noted alike, no row is walked.
    const RowWalk walk{batch.impl_->blocks, batch.c_.cur, s.columns};
    for (std::size_t n = (first + kNoteEvery - 1) / kNoteEvery * kNoteEvery; n < first + count;
         n += kNoteEvery) {
        std::size_t block = 0;
        const std::uint8_t* row = walk.Find(batch.impl_->notes, kNoteEvery, n - first, block);
        s.notes.push_back(c_.blockTag |
                          static_cast<std::uint64_t>(to + (row - from) - c_.blockBase));
    }
    if (!c_.appending) {
        s.runs.push_back({c_.rows, first});
    }
    c_.cur = to + bytes;
    c_.rows += count;
    c_.nextRow += count;
    c_.appending = true;
    batch.Clear();
}

void RowStore::Clear() noexcept {
    const InvariantGuard guard(*this);
    if (impl_) {
        std::vector<Block>().swap(impl_->blocks);
        std::vector<std::uint64_t>().swap(impl_->notes);
        std::vector<Run>().swap(impl_->runs);
        impl_->sealedBytes = 0;
        impl_->deadBytes = 0;
    }
    c_ = {};
}

std::size_t RowStore::heapBytes() const noexcept {
    if (!impl_) {
        return 0;
    }
    const Impl& s = *impl_;
    std::size_t bytes = sizeof(Impl);
    bytes += s.blocks.capacity() * sizeof(Block);
    for (const Block& b : s.blocks) {
        bytes += b.capacity();
    }
    bytes += s.notes.capacity() * sizeof(std::uint64_t);
    bytes += s.runs.capacity() * sizeof(Run);
    return bytes;
}

#ifndef NDEBUG
void RowStore::CheckAfterChange() const {
    constexpr std::size_t kAlwaysWalkedRows = 256;
    constexpr std::size_t kWalkEvery = 64;  // changes a 64th of the rows written
    bool walk = true;
    if (impl_ && c_.nextRow > kAlwaysWalkedRows) {
        walk = ++impl_->changesUnwalked * kWalkEvery >= c_.nextRow;
    }
    if (walk && impl_) {
        impl_->changesUnwalked = 0;
    }
    Check(walk);
}

// Compares the write cursor with the last block and the byte counts with the blocks; when asked,
// walks every row written, in the order of their numbers, through every block, and compares
// what it finds with the notes, the runs and the dead bytes.
void RowStore::Check(bool walkRows) const {
    if (!impl_) {  // moved from
        assert(c_.rows == 0 && c_.nextRow == 0 && c_.cur == nullptr && !c_.inRow);
        return;
    }
    const Impl& s = *impl_;
    assert(!c_.inRow);
    assert(s.runs.empty() == (c_.rows == 0));
    assert(c_.appending == s.LastRunAppends(c_.rows, c_.nextRow));
    assert(s.notes.size() == (c_.nextRow + kNoteEvery - 1) / kNoteEvery);

    // 4. The write cursor lies in the last block, which it names; with no block it is null.
    if (s.blocks.empty()) {
        assert(c_.nextRow == 0 && c_.blockBase == nullptr && c_.cur == nullptr &&
               c_.end == nullptr && s.sealedBytes == 0 && s.deadBytes == 0);
        return;
    }
    const Block& last = s.blocks.back();
    assert(c_.blockBase == last.data() && c_.end == last.data() + last.capacity());
    assert(c_.cur >= c_.blockBase && c_.cur <= c_.end);
    assert(c_.blockTag == static_cast<std::uint64_t>(s.blocks.size() - 1) << 32);
    std::size_t sealed = 0;
    for (std::size_t b = 0; b + 1 < s.blocks.size(); ++b) {
        assert(s.blocks[b].used <= s.blocks[b].capacity());
        sealed += s.blocks[b].used;
    }
    assert(sealed == s.sealedBytes);
    if (!walkRows) {
        return;
    }

    // 1. The runs cover 0..size()-1 in order, each at least one position, each within the rows
    //    written, no row at two positions.
    std::vector<bool> referred(c_.nextRow, false);
    for (std::size_t r = 0; r < s.runs.size(); ++r) {
        const std::size_t end = r + 1 < s.runs.size() ? s.runs[r + 1].position : c_.rows;
        assert(r > 0 || s.runs[r].position == 0);
        assert(s.runs[r].position < end && end <= c_.rows);
        assert(s.runs[r].row + (end - s.runs[r].position) <= c_.nextRow);
        for (std::size_t row = s.runs[r].row; row < s.runs[r].row + (end - s.runs[r].position);
             ++row) {
            assert(!referred[row]);
            referred[row] = true;
        }
    }

    // 2 and 4. Rows of exactly columns() well-formed values follow one another from the start of
    //    the first block, each within its block, the next block starting with the next row, the
    //    last ending at the cursor; every kNoteEvery-th row's place is noted.
    const RowWalk walk{s.blocks, c_.cur, s.columns};
    std::size_t block = 0;
    const std::uint8_t* p = s.blocks.front().data();
    while (p == walk.End(block) && block + 1 < s.blocks.size()) {
        p = s.blocks[++block].data();  // a block left with no row
    }
    std::size_t liveBytes = 0;
    for (std::size_t row = 0; row < c_.nextRow; ++row) {
        assert(block < s.blocks.size());
        const std::uint8_t* end = walk.End(block);
        if (row % kNoteEvery == 0) {
            assert(s.notes[row / kNoteEvery] ==
                   (static_cast<std::uint64_t>(block) << 32 |
                    static_cast<std::uint64_t>(p - s.blocks[block].data())));
        }
        const std::uint8_t* value = p;
        for (std::size_t c = 0; c < s.columns; ++c) {
            assert(value < end && (*value & 7) <= kBlob);
            value = Skip(value);
            assert(value <= end);
        }
        const auto length = static_cast<std::size_t>(value - p);
        assert(s.columns == 0 || length > 0);
        if (referred[row]) {
            liveBytes += length;
        }
        p = walk.Next(block, p);
    }
    assert(block == s.blocks.size() - 1 && p == c_.cur);

    // 3 and 5. The dead bytes are those of rows no position refers to, and at most the live ones
    //    (or less than half a first block) unless the last compaction ran out of memory.
    assert(liveBytes + s.deadBytes == WrittenBytes());
    assert(s.deadBytes <= liveBytes || s.deadBytes < kCompactionFloor || s.compactionFailed);
}
#endif

}  // namespace qv
