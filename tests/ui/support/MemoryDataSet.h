// A data set over rows held in memory, for widget tests: no file, and a switch that makes the
// storage refuse the next writes the way a database refuses a constraint.
#pragma once

#include <string>
#include <vector>

#include "platform/data/TDataSet.h"

namespace qv::test {

class MemoryDataSet : public TDataSet {
public:
    // Columns and rows to open with; the first column, when AutoInc, is filled in on insert.
    MemoryDataSet(std::vector<FieldDef> columns, std::vector<std::vector<Value>> rows,
                  bool canModify = true);

    // While set, every insert, update and delete raises EProviderError with this message.
    void RefuseWrites(std::string message) { refusal_ = std::move(message); }
    void AcceptWrites() { refusal_.clear(); }

    // What storage holds now, in order.
    const std::vector<std::vector<Value>>& Stored() const noexcept { return stored_; }

    // The Shippers-like columns: ShipperID (AutoInc key), CompanyName (String 40, required),
    // Phone (String 24).
    static std::vector<FieldDef> ShipperColumns();
    static std::vector<std::vector<Value>> ShipperRows(int count);

protected:
    OpenResult InternalOpen() override;
    std::vector<Value> InternalInsert(const std::vector<Value>& row,
                                      const std::vector<bool>& assigned) override;
    std::vector<Value> InternalUpdate(const std::vector<Value>& original,
                                      const std::vector<Value>& edited,
                                      const std::vector<bool>& changed) override;
    void InternalDelete(const std::vector<Value>& original) override;

private:
    void CheckRefusal() const;
    std::size_t FindStored(const std::vector<Value>& original) const;

    std::vector<FieldDef> columns_;
    std::vector<std::vector<Value>> stored_;
    bool canModify_;
    std::string refusal_;
    std::int64_t nextKey_ = 1;
};

}  // namespace qv::test
