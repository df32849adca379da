// What the data set says after a write refused as a conflict, once the row was read again: the
// expected texts of the data set's and the table's tests, in one place.
#pragma once

#include <string>

namespace qv::test {

inline const std::string kConflictChanged =
    "Another user changed this row since it was read; nothing was written. Post again to store "
    "your values, or cancel to show the stored ones.";
inline const std::string kConflictGone =
    "Another user deleted this row since it was read; nothing was written. Cancel, or moving to "
    "another row, takes it out of the grid.";
inline const std::string kDeleteConflictChanged =
    "Another user changed this row since it was read; nothing was deleted. It now shows the "
    "stored values: delete again to delete it.";
inline const std::string kDeleteConflictGone =
    "Another user already deleted this row; it has been taken out of the grid.";

}  // namespace qv::test
