// The static cursor's rows: a compact in-memory store of every row fetched at open.
//
// Rows live in an append-only arena of fixed-size blocks, each row one encoded run of its
// values; a separate order vector maps positions to rows, so inserting or removing a row at a
// position moves only that vector, never the rows. Replacing a row appends its new encoding.
// Invariants:
//  1. size() == number of entries in the order vector; positions are 0..size()-1.
//  2. Every row holds exactly columns() values.
//  3. heapBytes() counts every byte the store has allocated (blocks and the location table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/data/Value.h"

namespace qv {

class RowStore {
  public:
    explicit RowStore(std::size_t columns = 0);
    ~RowStore();
    RowStore(RowStore&&) noexcept;
    RowStore& operator=(RowStore&&) noexcept;

    std::size_t size() const noexcept;
    std::size_t columns() const noexcept;
    bool empty() const noexcept { return size() == 0; }

    // Appending while fetching, value by value, without building Value objects:
    // BeginRow(); then exactly columns() Add* calls; then EndRow().
    void BeginRow();
    void AddNull();
    void AddInteger(std::int64_t v);
    void AddReal(double v);
    void AddText(std::string_view v);
    void AddBlob(const void* data, std::size_t size);
    void EndRow();

    // The value at a position and column. Position and column must be in range.
    Value Get(std::size_t position, std::size_t column) const;
    std::vector<Value> Row(std::size_t position) const;

    // Row changes; position in range (Insert also accepts size()). Strong guarantee: on failure
    // (out of memory) the store is unchanged.
    void Insert(std::size_t position, const std::vector<Value>& row);
    void Replace(std::size_t position, const std::vector<Value>& row);
    void Erase(std::size_t position);
    void Clear();

    std::size_t heapBytes() const noexcept;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv
