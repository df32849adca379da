// The row being edited or inserted: what it was, what the user made of it, and which fields the
// user assigned. A refused post leaves it exactly as it was.
#pragma once

#include <vector>

#include "platform/data/Value.h"

namespace qv {

struct PendingRow {
    enum class Kind { None, Edit, Insert };
    Kind kind = Kind::None;
    std::vector<Value> original;  // the stored row (Edit) or all NULL (Insert)
    std::vector<Value> edited;    // what will be written
    std::vector<bool> assigned;   // fields the user set since the row became pending
    // Edit: a refused post found that another writer deleted the stored row; it is never
    // written again, and settling takes it out of the rows.
    bool storedGone = false;

    // Column i was assigned a value different from the original.
    bool Changed(std::size_t i) const { return assigned[i] && !(edited[i] == original[i]); }
    // Any column was.
    bool Modified() const {
        for (std::size_t i = 0; i < edited.size(); ++i) {
            if (Changed(i)) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace qv
