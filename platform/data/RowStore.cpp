#include "platform/data/RowStore.h"

#include <algorithm>
#include <cassert>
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

// Skips one encoded value.
const std::uint8_t* Skip(const std::uint8_t* p) {
    const std::uint8_t tag = *p++;
    std::uint64_t n = 0;
    switch (tag & 7) {
        case kNull:
            return p;
        case kInteger:
            return GetTagged(p, tag, n);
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

Value Decode(const std::uint8_t* p) {
    const std::uint8_t tag = *p++;
    std::uint64_t n = 0;
    switch (tag & 7) {
        case kInteger:
            GetTagged(p, tag, n);
            return Value(UnZigZag(n));
        case kReal: {
            double d = 0;
            std::memcpy(&d, p, sizeof d);
            return Value(d);
        }
        case kText:
            p = GetTagged(p, tag, n);
            return Value(std::string(reinterpret_cast<const char*>(p), n));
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

// Anonymous memory mapped straight from the system, for the blocks and the location table. It
// goes back to the system when freed, whatever the C library's heap does, so a large table never
// leaves a large heap behind; a range of whole huge pages is aligned to, and advised as, huge
// pages where the system offers them (one page fault per 2 MiB, not per 4 KiB, while rows are
// fetched).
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

    // Grows or shrinks to at least `bytes` bytes, keeping the contents; the pages are moved, not
    // copied. Raises std::bad_alloc and changes nothing on failure.
    void Resize(std::size_t bytes) {
        if (data_ == nullptr) {
            *this = PageMemory(bytes);
            return;
        }
        const std::size_t size = RoundToPages(bytes);
        void* moved = mremap(data_, size_, size, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) {
            throw std::bad_alloc();
        }
        data_ = moved;
        size_ = size;
        AdviseHuge();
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
    std::uint8_t* data() const noexcept { return memory.data(); }
    std::size_t capacity() const noexcept { return memory.size(); }
};

}  // namespace

struct RowStore::Impl {
    std::size_t columns = 0;
    std::vector<Block> blocks;
    // The row locations (Cursor::where), grown in place: growing moves their pages instead of
    // copying them, so it costs neither a copy nor touching fresh memory twice.
    PageMemory where;
    // Bytes written in every block but the last, up to where each block's last row ends.
    std::size_t sealedBytes = 0;
    // Of the bytes written, those of rows that no location refers to any more.
    std::size_t deadBytes = 0;
    // Every block of the largest size, the first too (WithLargeBlocks).
    bool largeBlocks = false;

    const std::uint8_t* RowBytes(std::uint64_t location) const {
        return RowBytes(blocks, location);
    }
    static const std::uint8_t* RowBytes(const std::vector<Block>& blocks, std::uint64_t location) {
        return blocks[location >> 32].data() + (location & 0xffffffffu);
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
    if (c_.blockBase != nullptr) {
        impl_->sealedBytes += static_cast<std::size_t>(c_.rowStart - c_.blockBase);
    }
    if (written > 0) {
        std::memcpy(block.data(), c_.rowStart, written);
    }
    // A block that held nothing but the start of this row is given up.
    const bool replaceLast = !blocks.empty() && blocks.back().data() == c_.rowStart;
    if (replaceLast) {
        blocks.back() = std::move(block);
    } else {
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
std::uint64_t RowStore::FinishRow() {
    assert(c_.inRow && c_.valuesInRow == impl_->columns);
    if (c_.blockBase == nullptr) {
        Grow(1);
    }
    c_.inRow = false;
    return c_.blockTag | static_cast<std::uint64_t>(c_.rowStart - c_.blockBase);
}

void RowStore::AbandonRow() noexcept {
    c_.cur = c_.rowStart;
    c_.inRow = false;
}

void RowStore::MakeRoomForOneLocation() {
    if (c_.whereSize < c_.whereCapacity) {
        return;
    }
    PageMemory& memory = impl_->where;
    memory.Resize((c_.whereCapacity + c_.whereCapacity / 4 + 1024) * sizeof(std::uint64_t));
    c_.where = reinterpret_cast<std::uint64_t*>(memory.data());
    c_.whereCapacity = memory.size() / sizeof(std::uint64_t);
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

std::uint64_t RowStore::Encode(const std::vector<Value>& row) {
    assert(row.size() == impl_->columns);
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
    MakeRoomForOneLocation();
    c_.where[c_.whereSize++] = FinishRow();
}

Value RowStore::Get(std::size_t position, std::size_t column) const {
    assert(position < size() && column < columns());
    const std::uint8_t* p = impl_->RowBytes(c_.where[position]);
    for (std::size_t c = 0; c < column; ++c) {
        p = Skip(p);
    }
    return Decode(p);
}

std::vector<Value> RowStore::Row(std::size_t position) const {
    assert(position < size());
    std::vector<Value> row;
    row.reserve(impl_->columns);
    const std::uint8_t* p = impl_->RowBytes(c_.where[position]);
    for (std::size_t c = 0; c < impl_->columns; ++c) {
        row.push_back(Decode(p));
        p = Skip(p);
    }
    return row;
}

void RowStore::Insert(std::size_t position, const std::vector<Value>& row) {
    assert(position <= c_.whereSize);
    MakeRoomForOneLocation();
    // Nothing below allocates but the encoding; the table has room.
    const std::uint64_t location = Encode(row);
    std::uint64_t* where = c_.where;
    std::memmove(where + position + 1, where + position, (c_.whereSize - position) * sizeof *where);
    where[position] = location;
    ++c_.whereSize;
}

void RowStore::Replace(std::size_t position, const std::vector<Value>& row) {
    assert(position < c_.whereSize);
    const std::uint64_t old = c_.where[position];
    c_.where[position] = Encode(row);
    Discard(old);
}

void RowStore::Erase(std::size_t position) {
    assert(position < c_.whereSize);
    std::uint64_t* where = c_.where;
    const std::uint64_t old = where[position];
    std::memmove(where + position, where + position + 1,
                 (c_.whereSize - position - 1) * sizeof *where);
    --c_.whereSize;
    Discard(old);
}

std::size_t RowStore::WrittenBytes() const noexcept {
    const std::size_t last =
        c_.blockBase == nullptr ? 0 : static_cast<std::size_t>(c_.cur - c_.blockBase);
    return impl_->sealedBytes + last;
}

void RowStore::Discard(std::uint64_t location) noexcept {
    Impl& s = *impl_;
    s.deadBytes += RowLength(s.RowBytes(location), s.columns);
    const std::size_t live = WrittenBytes() - s.deadBytes;
    if (s.deadBytes > live && s.deadBytes >= kCompactionFloor) {
        try {
            Compact();
        } catch (const std::bad_alloc&) {
            // The rows stay where they are, whole; compaction is tried again on the next change.
        }
    }
}

// The live rows are copied, in position order, into new blocks laid out as an open lays them
// out; the old blocks go back to the system. Everything that can fail happens before the store
// changes: on failure it is as it was.
void RowStore::Compact() {
    assert(!c_.inRow);
    Impl& s = *impl_;
    const std::size_t count = c_.whereSize;
    PageMemory moved(c_.whereCapacity * sizeof(std::uint64_t));
    auto* movedWhere = reinterpret_cast<std::uint64_t*>(moved.data());
    std::vector<Block> old = std::exchange(s.blocks, {});
    const Cursor saved = c_;
    const std::size_t savedSealed = std::exchange(s.sealedBytes, 0);
    c_.rowStart = c_.cur = c_.end = c_.blockBase = nullptr;
    c_.blockTag = 0;
    try {
        for (std::size_t p = 0; p < count; ++p) {
            const std::uint8_t* from = Impl::RowBytes(old, saved.where[p]);
            const std::size_t length = RowLength(from, s.columns);
            c_.inRow = true;
            c_.rowStart = c_.cur;
            std::uint8_t* to = Room(length);
            if (c_.blockBase == nullptr) {
                Grow(1);  // a row of no bytes still needs a block to point into
                to = c_.cur;
            }
            if (length > 0) {
                std::memcpy(to, from, length);
            }
            c_.cur = to + length;
            c_.inRow = false;
            movedWhere[p] = c_.blockTag | static_cast<std::uint64_t>(c_.rowStart - c_.blockBase);
        }
    } catch (...) {
        s.blocks = std::move(old);
        s.sealedBytes = savedSealed;
        c_ = saved;
        throw;
    }
    s.where = std::move(moved);
    c_.where = movedWhere;
    c_.whereCapacity = s.where.size() / sizeof(std::uint64_t);
    s.deadBytes = 0;
}

void RowStore::TakeRows(RowStore&& batch) {
    assert(!c_.inRow && !batch.c_.inRow && batch.columns() == columns());
    if (&batch == this || batch.empty()) {
        return;
    }
    Impl& s = *impl_;
    Impl& b = *batch.impl_;
    // Room first, so that nothing below can fail.
    const std::size_t count = c_.whereSize + batch.c_.whereSize;
    if (count > c_.whereCapacity) {
        s.where.Resize((count + count / 4 + 1024) * sizeof(std::uint64_t));
        c_.where = reinterpret_cast<std::uint64_t*>(s.where.data());
        c_.whereCapacity = s.where.size() / sizeof(std::uint64_t);
    }
    s.blocks.reserve(s.blocks.size() + b.blocks.size());

    // The batch's block indices follow this store's; its last block becomes the one written to.
    const std::uint64_t shift = static_cast<std::uint64_t>(s.blocks.size()) << 32;
    if (c_.blockBase != nullptr) {
        s.sealedBytes += static_cast<std::size_t>(c_.cur - c_.blockBase);
    }
    s.sealedBytes += b.sealedBytes;
    s.deadBytes += b.deadBytes;
    for (Block& block : b.blocks) {
        s.blocks.push_back(std::move(block));
    }
    for (std::size_t i = 0; i < batch.c_.whereSize; ++i) {
        c_.where[c_.whereSize++] = batch.c_.where[i] + shift;
    }
    c_.rowStart = batch.c_.rowStart;
    c_.cur = batch.c_.cur;
    c_.end = batch.c_.end;
    c_.blockBase = batch.c_.blockBase;
    c_.blockTag = batch.c_.blockTag + shift;
    b.blocks.clear();
    batch.Clear();
}

void RowStore::Clear() noexcept {
    if (impl_) {
        std::vector<Block>().swap(impl_->blocks);
        impl_->where = PageMemory();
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
    bytes += s.where.size();
    return bytes;
}

}  // namespace qv
