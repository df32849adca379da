// The static cursor's rows: a compact in-memory store of every row fetched at open.
//
// Rows live in an append-only arena of fixed-size blocks, each row one encoded run of its
// values, numbered in the order they are written (a row's number is its place in the arena).
// Which row is at which position is kept as runs: a run maps consecutive positions to
// consecutive row numbers, so a table as fetched is one run, and inserting or removing a row at
// a position splits a run and moves only the runs after it, never the rows. Every 32nd row's
// place in the arena is noted; a row is found from the note before it, skipping at most 31 rows.
// The store thus holds its rows' bytes and about a quarter of a byte per row more. Replacing a row
// appends its new encoding. The bytes of a replaced or erased row are dead; once they outnumber
// the live ones (and come to half a first block), or the runs come to one per eight rows, the
// live rows are copied, in position order, into new blocks and the old ones freed. A compaction
// copies fewer bytes than died (or than were written since the runs began to split) since the
// last one, so it costs amortised O(1) per byte written, and however many edits there are, the
// store holds about twice what its rows need at most.
// Invariants:
//  1. size() == the positions the runs cover; positions are 0..size()-1.
//  2. Every row holds exactly columns() values, in at least one byte when columns() > 0.
//  3. heapBytes() counts every byte the store has allocated (blocks, notes and runs).
//  4. Outside a row being written, the write cursor is the end of the last block's used bytes
//     (or null when there is no block). Rows follow one another in a block in the order of
//     their numbers; the row after the last one in a block is at the start of a later block.
//  5. The dead bytes are at most the live ones, or less than half a first block (unless the
//     last compaction ran out of memory).
//
// The Add* calls are inline: a fetch of a million rows makes several million of them, and the
// common case is a bounds check and a few stores. Taking a new block is out of line.
#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/data/Value.h"

namespace qv {

// Encoding of one value in the store: a tag byte, then its payload.
//   tag & 7   the kind (below)
//   tag >> 3  for Integer: the zigzag value when below kSmallInteger, else kSmallInteger + n - 1
//             and the n low bytes of the zigzag value follow, least significant first (n = 1..8,
//             the fewest that hold it);
//             for Text and Blob: the byte length when below kInline, else kInline and a varint
//             length follows; then the bytes.
// A Real is its 8 bytes as stored in memory. A row is its values one after another.
namespace row_encoding {

enum Kind : std::uint8_t { kNull = 0, kInteger = 1, kReal = 2, kText = 3, kBlob = 4 };
inline constexpr std::uint64_t kInline = 31;
inline constexpr std::uint64_t kSmallInteger = 24;      // 24 + 8 byte counts fill the 5 bits
inline constexpr std::size_t kMaxValueHeader = 1 + 10;  // tag and the longest varint

inline std::uint64_t ZigZag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

inline std::uint8_t* PutVarint(std::uint8_t* p, std::uint64_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<std::uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<std::uint8_t>(v);
    return p;
}

// Writes an integer: its zigzag value in the tag, or the byte count in the tag and the bytes.
// Stores 8 bytes whatever the count: there must be room for 9.
inline std::uint8_t* PutInteger(std::uint8_t* p, std::int64_t v) {
    std::uint64_t n = ZigZag(v);
    if (n < kSmallInteger) {
        *p++ = static_cast<std::uint8_t>(kInteger | (n << 3));
        return p;
    }
    const int bytes = (64 - __builtin_clzll(n) + 7) / 8;
    *p++ = static_cast<std::uint8_t>(kInteger | ((kSmallInteger + bytes - 1) << 3));
    if constexpr (std::endian::native == std::endian::big) {
        n = __builtin_bswap64(n);
    }
    std::memcpy(p, &n, sizeof n);
    return p + bytes;
}

// Writes a tag with an inline number, or the escape and a varint.
inline std::uint8_t* PutTagged(std::uint8_t* p, Kind kind, std::uint64_t n) {
    if (n < kInline) {
        *p++ = static_cast<std::uint8_t>(kind | (n << 3));
        return p;
    }
    *p++ = static_cast<std::uint8_t>(kind | (kInline << 3));
    return PutVarint(p, n);
}

}  // namespace row_encoding

class RowStore {
  public:
    explicit RowStore(std::size_t columns = 0);
    ~RowStore();
    RowStore(RowStore&&) noexcept;
    RowStore& operator=(RowStore&&) noexcept;

    std::size_t size() const noexcept { return c_.rows; }
    std::size_t columns() const noexcept;
    bool empty() const noexcept { return size() == 0; }

    // Appending while fetching, value by value, without building Value objects:
    // BeginRow(); then exactly columns() Add* calls; then EndRow().
    void BeginRow() noexcept {
        assert(!c_.inRow);
        c_.rowStart = c_.cur;
        c_.valuesInRow = 0;
        c_.inRow = true;
    }
    void AddNull() {
        std::uint8_t* p = Room(1);
        *p = row_encoding::kNull;
        Advance(p + 1);
    }
    void AddInteger(std::int64_t v) {
        std::uint8_t* p = Room(1 + sizeof v);
        Advance(row_encoding::PutInteger(p, v));
    }
    void AddReal(double v) {
        std::uint8_t* p = Room(1 + sizeof v);
        *p++ = row_encoding::kReal;
        std::memcpy(p, &v, sizeof v);
        Advance(p + sizeof v);
    }
    void AddText(std::string_view v) { AddBytes(row_encoding::kText, v.data(), v.size()); }
    void AddBlob(const void* data, std::size_t size) { AddBytes(row_encoding::kBlob, data, size); }
    void EndRow() {
        // The common case: the row extends the last run and needs no note of its place.
        if (!c_.appending || (c_.nextRow & (kNoteEvery - 1)) == 0 || c_.blockBase == nullptr)
            [[unlikely]] {
            EndRowSlow();
            return;
        }
        assert(c_.inRow && c_.valuesInRow == columns());
        ++c_.nextRow;
        ++c_.rows;
        c_.inRow = false;
    }

    // The value at a position and column. Position and column must be in range.
    Value Get(std::size_t position, std::size_t column) const;
    // The same with a text cut to its first `mostTextBytes` bytes (a blob is whole).
    Value Get(std::size_t position, std::size_t column, std::size_t mostTextBytes) const;
    std::vector<Value> Row(std::size_t position) const;

    // Row changes; position in range (Insert also accepts size()). Strong guarantee: on failure
    // (out of memory) the store is unchanged. Replace and Erase may compact the store, which
    // moves rows but changes no position; a compaction that runs out of memory is left undone.
    void Insert(std::size_t position, const std::vector<Value>& row);
    void Replace(std::size_t position, const std::vector<Value>& row);
    void Erase(std::size_t position);
    // Frees every row and block, keeping the number of columns; allocates nothing.
    void Clear() noexcept;
    // A store whose blocks are all of the largest size, the first too: for a batch of many rows
    // that another store takes over whole (TakeRows), laid out as that store's own large blocks.
    static RowStore WithLargeBlocks(std::size_t columns);
    // Bytes left in the block rows are being appended to (0 before the first row): a batch can
    // be handed over when its last block is nearly full, so that little of it stays unused.
    std::size_t RoomInLastBlock() const noexcept {
        return static_cast<std::size_t>(c_.end - c_.cur);
    }
    // Appends every row of `batch` (of the same number of columns) after the last row, taking
    // over its blocks instead of copying the rows; `batch` is left empty. Neither store may be
    // in the middle of a row. Strong guarantee: on failure (out of memory) both are unchanged.
    // A batch that fills less than three quarters of its one block (rows that arrived slowly)
    // is copied after the last row instead, so that no block stays mostly unused.
    void TakeRows(RowStore&& batch);

    std::size_t heapBytes() const noexcept;

    // Asserts the invariants above, walking every row written. Every change checks them when it
    // returns, the walk of every row at most as often as keeps a change O(1) amortised (see
    // CheckAfterChange). Compiled only in debug builds: in a release build it does nothing.
#ifdef NDEBUG
    void CheckInvariants() const noexcept {}
    void CheckAfterChange() const noexcept {}
#else
    void CheckInvariants() const {
        Check(true);
    }
    // The invariants after a change: the cursor's, the blocks' and the notes' count each time;
    // the walk of every row after each change while few rows are written, then once the
    // changes since the last walk come to a 64th of the rows written.
    void CheckAfterChange() const;
#endif

  private:
    struct Impl;
    // Every kNoteEvery-th row's place in the arena is noted.
    static constexpr std::size_t kNoteEvery = 32;

    // The write cursor with room for n more bytes of the row being written.
    std::uint8_t* Room(std::size_t n) {
        if (static_cast<std::size_t>(c_.end - c_.cur) < n) [[unlikely]] {
            Grow(n);
        }
        return c_.cur;
    }
    void Advance(std::uint8_t* next) noexcept {
        c_.cur = next;
        ++c_.valuesInRow;
    }
    void AddBytes(row_encoding::Kind kind, const void* data, std::size_t size) {
        std::uint8_t* p = Room(row_encoding::kMaxValueHeader + size);
        p = row_encoding::PutTagged(p, kind, size);
        CopyBytes(p, data, size);
        Advance(p + size);
    }
    // memcpy, with the short runs most texts are copied inline (two overlapping moves) instead of
    // through a call.
    static void CopyBytes(std::uint8_t* to, const void* data, std::size_t size) noexcept {
        const auto* from = static_cast<const std::uint8_t*>(data);
        if (size >= 8 && size <= 16) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else if (size > 16 && size <= 32) {
            std::memcpy(to, from, 16);
            std::memcpy(to + size - 16, from + size - 16, 16);
        } else if (size > 0) {
            std::memcpy(to, from, size);
        }
    }
    // TakeRows for a batch of one block little filled: its bytes copied into this store's.
    void CopyRows(RowStore&& batch);
    // Moves what is written of the row to a new block with room for n more bytes.
    void Grow(std::size_t n);
    // Completes the row being written, notes its place when its number calls for it (room for
    // the note is made beforehand) and returns its number.
    std::size_t FinishRow();
    // EndRow when the row needs a note, starts a run, or there is no block yet.
    void EndRowSlow();
    // Bytes written into the blocks so far, live and dead.
    std::size_t WrittenBytes() const noexcept;
    // The first byte of row number `row`.
    const std::uint8_t* RowBytes(std::size_t row) const noexcept;
    // The number of the row at a position.
    std::size_t RowAt(std::size_t position) const noexcept;
    // Counts the bytes of a row no longer referred to as dead, and compacts when they outnumber
    // the live ones.
    void Discard(std::size_t row) noexcept;
    // Compacts when the runs have come to outnumber what a compaction costs.
    void CompactWhenSplit() noexcept;
    // Copies the live rows into new blocks and frees the old ones. Raises std::bad_alloc and
    // changes nothing on failure.
    void Compact();
    // Makes room for the note of one more row; raises std::bad_alloc and changes nothing on
    // failure.
    void MakeRoomForOneNote();
    // Abandons the row being written; its bytes become free again.
    void AbandonRow() noexcept;
    std::size_t Encode(const std::vector<Value>& row);
#ifndef NDEBUG
    void Check(bool walkRows) const;
#endif
    void Put(const Value& v);

    // What the append path touches, kept here so that it can be inline; the memory it points
    // into is owned by Impl.
    struct Cursor {
        // The row being written starts at rowStart in the last block; cur is its next byte and
        // end the end of that block.
        std::uint8_t* rowStart = nullptr;
        std::uint8_t* cur = nullptr;
        std::uint8_t* end = nullptr;
        // The last block's first byte and its index shifted into place for a noted place
        // (block index << 32 | offset in block).
        std::uint8_t* blockBase = nullptr;
        std::uint64_t blockTag = 0;
        // Positions held, and the number the next row written gets.
        std::size_t rows = 0;
        std::size_t nextRow = 0;
        // Whether the last run ends at the last position with the last row written, so that a
        // row appended at the end only extends it.
        bool appending = false;
        std::size_t valuesInRow = 0;
        bool inRow = false;
    };

    std::unique_ptr<Impl> impl_;
    Cursor c_;
};

}  // namespace qv
