/*
 * Adds two totals of one mallinfo2 snapshot, as uordblks leaves out mapped chunks.
 */
#include "HeapCounter.h"

#include <malloc.h>

namespace qv::bench {

std::size_t HeapBytesInUse() noexcept {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace qv::bench
