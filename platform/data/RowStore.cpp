#include "platform/data/RowStore.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace qv {

namespace {

// Encoding of one value: a tag byte, then its payload.
//   tag & 7   the kind (below)
//   tag >> 3  for Integer: the zigzag value when below kInline, else kInline and a varint follows;
//             for Text and Blob: the byte length when below kInline, else kInline and a varint
//             length follows; then the bytes.
// A Real is its 8 bytes as stored in memory. A row is its values one after another.
enum Kind : std::uint8_t { kNull = 0, kInteger = 1, kReal = 2, kText = 3, kBlob = 4 };
constexpr std::uint64_t kInline = 31;
// Blocks start at 64 KiB and double up to 2 MiB, so a small table holds little and a large one
// is laid out in huge pages where the system offers them (one page fault per 2 MiB, not per
// 4 KiB, while rows are fetched).
constexpr std::size_t kFirstBlockSize = 64 * 1024;
constexpr std::size_t kLargeBlockSize = 2 * 1024 * 1024;
constexpr std::size_t kMaxValueHeader = 1 + 10;  // tag and the longest varint

std::uint64_t ZigZag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

std::int64_t UnZigZag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

std::uint8_t* PutVarint(std::uint8_t* p, std::uint64_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<std::uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(v);
    return p;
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

// Writes a tag with an inline number, or the escape and a varint.
std::uint8_t* PutTagged(std::uint8_t* p, Kind kind, std::uint64_t n) {
    if (n < kInline) {
        *p++ = static_cast<std::uint8_t>(kind | (n << 3));
        return p;
    }
    *p++ = static_cast<std::uint8_t>(kind | (kInline << 3));
    return PutVarint(p, n);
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

struct FreeBytes {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};

// Memory for one block; large blocks are aligned to, and advised as, huge pages.
std::unique_ptr<std::uint8_t, FreeBytes> AllocateBlock(std::size_t capacity) {
    void* p = nullptr;
    if (capacity % kLargeBlockSize == 0) {
        p = std::aligned_alloc(kLargeBlockSize, capacity);
        if (p != nullptr) {
            (void)madvise(p, capacity, MADV_HUGEPAGE);
        }
    } else {
        p = std::malloc(capacity);
    }
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return std::unique_ptr<std::uint8_t, FreeBytes>(static_cast<std::uint8_t*>(p));
}

struct Block {
    std::unique_ptr<std::uint8_t, FreeBytes> data;
    std::size_t capacity = 0;
    std::size_t used = 0;
};

// An array of row locations grown in place with realloc: for a large table the C library moves
// the pages instead of copying them, so growing costs neither a copy nor touching fresh memory
// twice. It grows by a quarter, which keeps the unused capacity small.
class LocationTable {
  public:
    LocationTable() = default;
    LocationTable(const LocationTable&) = delete;
    LocationTable& operator=(const LocationTable&) = delete;

    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    std::uint64_t operator[](std::size_t i) const noexcept { return data_.get()[i]; }
    std::uint64_t& operator[](std::size_t i) noexcept { return data_.get()[i]; }

    // Makes room for one more entry; raises std::bad_alloc and changes nothing on failure.
    void MakeRoomForOne() {
        if (size_ < capacity_) {
            return;
        }
        const std::size_t capacity = capacity_ + capacity_ / 4 + 1024;
        void* grown = std::realloc(data_.get(), capacity * sizeof(std::uint64_t));
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        (void)data_.release();
        data_.reset(static_cast<std::uint64_t*>(grown));
        capacity_ = capacity;
    }
    // Both need room for one (MakeRoomForOne).
    void PushBack(std::uint64_t v) noexcept { data_.get()[size_++] = v; }
    void Insert(std::size_t at, std::uint64_t v) noexcept {
        std::uint64_t* p = data_.get();
        std::memmove(p + at + 1, p + at, (size_ - at) * sizeof *p);
        p[at] = v;
        ++size_;
    }
    void Erase(std::size_t at) noexcept {
        std::uint64_t* p = data_.get();
        std::memmove(p + at, p + at + 1, (size_ - at - 1) * sizeof *p);
        --size_;
    }

  private:
    struct Free {
        void operator()(std::uint64_t* p) const noexcept { std::free(p); }
    };
    std::unique_ptr<std::uint64_t, Free> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace

struct RowStore::Impl {
    std::size_t columns = 0;
    std::vector<Block> blocks;
    // Position -> (block index << 32 | offset in block) of the row's encoding. Inserting or
    // erasing a row moves these eight bytes per row, never the rows themselves.
    LocationTable where;

    // The row being written: it starts at rowStart in the last block; cur is the next byte.
    std::uint8_t* rowStart = nullptr;
    std::uint8_t* cur = nullptr;
    std::uint8_t* end = nullptr;
    std::size_t valuesInRow = 0;
    bool inRow = false;

    // Makes room for n more bytes of the row being written.
    void Reserve(std::size_t n) {
        if (static_cast<std::size_t>(end - cur) < n) {
            Grow(n);
        }
    }

    // Moves what is written of the row to a new block, with room for n more bytes: a row stays
    // contiguous.
    [[gnu::noinline]] void Grow(std::size_t n) {
        const std::size_t written = static_cast<std::size_t>(cur - rowStart);
        const std::size_t need = written + n;
        const std::size_t usual =
            std::min(kLargeBlockSize, kFirstBlockSize << std::min<std::size_t>(blocks.size(), 5));
        const std::size_t capacity = need <= usual ? usual : need + need / 2;
        MakeRoomForOne(blocks);
        Block block;
        block.data = AllocateBlock(capacity);
        block.capacity = capacity;
        if (written > 0) {
            std::memcpy(block.data.get(), rowStart, written);
        }
        // A block that held nothing but the start of this row is given up.
        const bool replaceLast = !blocks.empty() && blocks.back().used == 0;
        if (replaceLast) {
            blocks.back() = std::move(block);
        } else {
            blocks.push_back(std::move(block));
        }
        Block& last = blocks.back();
        rowStart = last.data.get();
        cur = rowStart + written;
        end = rowStart + last.capacity;
    }

    void Begin() {
        assert(!inRow);
        if (blocks.empty()) {
            rowStart = cur = end = nullptr;
        } else {
            Block& last = blocks.back();
            rowStart = cur = last.data.get() + last.used;
            end = last.data.get() + last.capacity;
        }
        valuesInRow = 0;
        inRow = true;
    }

    void PutNull() {
        Reserve(1);
        *cur++ = kNull;
        ++valuesInRow;
    }
    void PutInteger(std::int64_t v) {
        Reserve(kMaxValueHeader);
        cur = PutTagged(cur, kInteger, ZigZag(v));
        ++valuesInRow;
    }
    void PutReal(double v) {
        Reserve(1 + sizeof v);
        *cur++ = kReal;
        std::memcpy(cur, &v, sizeof v);
        cur += sizeof v;
        ++valuesInRow;
    }
    void PutBytes(Kind kind, const void* data, std::size_t size) {
        Reserve(kMaxValueHeader + size);
        cur = PutTagged(cur, kind, size);
        if (size > 0) {
            std::memcpy(cur, data, size);
        }
        cur += size;
        ++valuesInRow;
    }
    void Put(const Value& v) {
        if (v.IsNull()) {
            PutNull();
        } else if (v.IsInteger()) {
            PutInteger(v.Integer());
        } else if (v.IsReal()) {
            PutReal(v.Real());
        } else if (v.IsText()) {
            PutBytes(kText, v.Text().data(), v.Text().size());
        } else {
            PutBytes(kBlob, v.Bytes().data(), v.Bytes().size());
        }
    }

    // Completes the row being written and returns where it lives. A row of no bytes (no
    // columns) still gets a place.
    std::uint64_t Finish() {
        assert(inRow && valuesInRow == columns);
        Reserve(0);
        if (blocks.empty()) {
            Reserve(1);
        }
        Block& last = blocks.back();
        const std::size_t offset = static_cast<std::size_t>(rowStart - last.data.get());
        last.used = static_cast<std::size_t>(cur - last.data.get());
        inRow = false;
        return (static_cast<std::uint64_t>(blocks.size() - 1) << 32) | offset;
    }

    // Abandons the row being written (its bytes are left unused).
    void Abandon() noexcept { inRow = false; }

    std::uint64_t Encode(const std::vector<Value>& row) {
        assert(row.size() == columns);
        Begin();
        try {
            for (const Value& v : row) {
                Put(v);
            }
            return Finish();
        } catch (...) {
            Abandon();
            throw;
        }
    }

    const std::uint8_t* RowBytes(std::size_t position) const {
        const std::uint64_t w = where[position];
        return blocks[w >> 32].data.get() + (w & 0xffffffffu);
    }
};

RowStore::RowStore(std::size_t columns) : impl_(std::make_unique<Impl>()) {
    impl_->columns = columns;
}

RowStore::~RowStore() = default;
RowStore::RowStore(RowStore&&) noexcept = default;
RowStore& RowStore::operator=(RowStore&&) noexcept = default;

std::size_t RowStore::size() const noexcept {
    return impl_ ? impl_->where.size() : 0;
}

std::size_t RowStore::columns() const noexcept {
    return impl_ ? impl_->columns : 0;
}

void RowStore::BeginRow() {
    impl_->Begin();
}
void RowStore::AddNull() {
    impl_->PutNull();
}
void RowStore::AddInteger(std::int64_t v) {
    impl_->PutInteger(v);
}
void RowStore::AddReal(double v) {
    impl_->PutReal(v);
}
void RowStore::AddText(std::string_view v) {
    impl_->PutBytes(kText, v.data(), v.size());
}
void RowStore::AddBlob(const void* data, std::size_t size) {
    impl_->PutBytes(kBlob, data, size);
}

void RowStore::EndRow() {
    Impl& s = *impl_;
    s.where.MakeRoomForOne();
    s.where.PushBack(s.Finish());
}

Value RowStore::Get(std::size_t position, std::size_t column) const {
    assert(position < size() && column < columns());
    const std::uint8_t* p = impl_->RowBytes(position);
    for (std::size_t c = 0; c < column; ++c) {
        p = Skip(p);
    }
    return Decode(p);
}

std::vector<Value> RowStore::Row(std::size_t position) const {
    assert(position < size());
    std::vector<Value> row;
    row.reserve(impl_->columns);
    const std::uint8_t* p = impl_->RowBytes(position);
    for (std::size_t c = 0; c < impl_->columns; ++c) {
        row.push_back(Decode(p));
        p = Skip(p);
    }
    return row;
}

void RowStore::Insert(std::size_t position, const std::vector<Value>& row) {
    Impl& s = *impl_;
    assert(position <= s.where.size());
    s.where.MakeRoomForOne();
    // Nothing below allocates but the encoding; the table has room.
    s.where.Insert(position, s.Encode(row));
}

void RowStore::Replace(std::size_t position, const std::vector<Value>& row) {
    Impl& s = *impl_;
    assert(position < s.where.size());
    s.where[position] = s.Encode(row);
}

void RowStore::Erase(std::size_t position) {
    Impl& s = *impl_;
    assert(position < s.where.size());
    s.where.Erase(position);
}

void RowStore::Clear() {
    const std::size_t columns = impl_->columns;
    impl_ = std::make_unique<Impl>();
    impl_->columns = columns;
}

std::size_t RowStore::heapBytes() const noexcept {
    if (!impl_) {
        return 0;
    }
    const Impl& s = *impl_;
    std::size_t bytes = sizeof(Impl);
    bytes += s.blocks.capacity() * sizeof(Block);
    for (const Block& b : s.blocks) {
        bytes += b.capacity;
    }
    bytes += s.where.capacity() * sizeof(std::uint64_t);
    return bytes;
}

}  // namespace qv
