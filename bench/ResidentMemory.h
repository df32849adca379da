// What the process holds in memory of its own, to cross-check what a structure says it holds.
#pragma once

#include <cstddef>

namespace qv::bench {

// Anonymous memory resident in the process (the "RssAnon" of /proc/self/status): the
// allocator's heap and any pages a structure maps for itself, as far as they have been touched.
// Zero when the figure cannot be read.
std::size_t AnonymousResidentBytes();

}  // namespace qv::bench
