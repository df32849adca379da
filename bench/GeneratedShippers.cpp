/*
 * Opening generates all rows_ rows in one loop, so its time and memory grow with the row count.
 * The result is marked not modifiable, and the insert, update, delete and re-read overrides throw
 * without looking at their arguments.
 */
#include "GeneratedShippers.h"

#include <array>
#include <cstdio>

#include "platform/core/Exceptions.h"

namespace qv::bench {

GeneratedShippers::~GeneratedShippers() {
    // Runs here because virtual calls made from the base destructor would no longer reach this
    // class's overrides.
    CloseInDestructor();
}

TDataSet::OpenResult GeneratedShippers::InternalOpen() {
    OpenResult result;
    result.columns = {
        {"ShipperID", FieldType::AutoInc, 0, true, true, true, false},
        {"CompanyName", FieldType::String, 40, true, false, false, false},
        {"Phone", FieldType::String, 24, false, false, false, false},
    };
    // Sized from the columns, so they must be filled in first.
    result.rows = RowStore(result.columns.size());
    std::array<char, 64> name{};
    std::array<char, 32> phone{};
    for (int i = 1; i <= rows_; ++i) {
        // At most 23 characters for any int, so the returned length never exceeds the buffer.
        const int nameLength = std::snprintf(name.data(), name.size(), "Expresso Sul %07d", i);
        // Both halves stay four digits: the first runs from 2000 to 9918, so i = 7919 gives "(11)
        // 2000-7919".
        const int phoneLength =
            std::snprintf(phone.data(), phone.size(), "(11) %04d-%04d", 2000 + i % 7919, i % 10000);
        result.rows.BeginRow();
        result.rows.AddInteger(1000000 + i);
        result.rows.AddText({name.data(), static_cast<std::size_t>(nameLength)});
        result.rows.AddText({phone.data(), static_cast<std::size_t>(phoneLength)});
        result.rows.EndRow();
    }
    result.canModify = false;
    return result;
}

std::vector<Value> GeneratedShippers::InternalInsert(const std::vector<Value>&,
                                                     const std::vector<bool>&) {
    throw EDatabaseError("The generated benchmark table cannot be written.");
}

std::vector<Value> GeneratedShippers::InternalUpdate(const std::vector<Value>&,
                                                     const std::vector<Value>&,
                                                     const std::vector<bool>&) {
    throw EDatabaseError("The generated benchmark table cannot be written.");
}

void GeneratedShippers::InternalDelete(const std::vector<Value>&) {
    throw EDatabaseError("The generated benchmark table cannot be written.");
}

std::optional<std::vector<Value>> GeneratedShippers::InternalReadRow(const std::vector<Value>&) {
    throw EDatabaseError("The generated benchmark table cannot read a row again.");
}

}  // namespace qv::bench
