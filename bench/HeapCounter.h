// What the C library's allocator has handed out and not taken back, to cross-check what a
// structure says it holds.
#pragma once

#include <cstddef>

namespace qv::bench {

// Bytes in use through malloc (and so through operator new), mapped chunks included.
std::size_t HeapBytesInUse() noexcept;

}  // namespace qv::bench
