// A data set over rows held in memory, standing in for a database table in the data set's and
// the widgets' tests: no file. It can be told to refuse opening or writing the way a database
// refuses, counts what reached it, and fills a generated key on insert.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/data/TDataSet.h"

namespace qv::test {

class MemoryDataSet : public TDataSet {
  public:
    MemoryDataSet(std::vector<FieldDef> columns, std::vector<std::vector<Value>> rows,
                  bool canModify = true);
    ~MemoryDataSet() override;

    // While set, every insert, update and delete raises EProviderError with this message.
    void RefuseWrites(std::string message) { refusal_ = std::move(message); }
    void AcceptWrites() { refusal_.reset(); }
    // While set, opening raises EProviderError with this message.
    void RefuseOpen(std::string message) { openRefusal_ = std::move(message); }

    // What SourceName() answers; empty until set.
    void SetSourceName(std::string name) { sourceName_ = std::move(name); }
    std::string SourceName() const override { return sourceName_; }

    const std::vector<std::vector<Value>>& Stored() const noexcept { return stored_; }
    int Writes() const noexcept { return writes_; }
    int Closes() const noexcept { return closes_; }
    // What the last update was told had changed.
    const std::vector<bool>& LastChanged() const noexcept { return lastChanged_; }

    // ID (AutoInc key, read-only), Name (String 10, required), Phone (String 24).
    static std::vector<FieldDef> Columns();
    // Rows {i, "Name<i>", "Phone<i>"} for i = 1..count.
    static std::vector<std::vector<Value>> Rows(int count);
    // The Shippers-like columns: ShipperID (AutoInc key), CompanyName (String 40, required),
    // Phone (String 24).
    static std::vector<FieldDef> ShipperColumns();
    // Rows {i, "Carrier <i>", "(11) 5555-<1000+i>"} for i = 1..count.
    static std::vector<std::vector<Value>> ShipperRows(int count);

  protected:
    OpenResult InternalOpen() override;
    void InternalClose() override { ++closes_; }
    std::vector<Value> InternalInsert(const std::vector<Value>& row,
                                      const std::vector<bool>& assigned) override;
    std::vector<Value> InternalUpdate(const std::vector<Value>& original,
                                      const std::vector<Value>& edited,
                                      const std::vector<bool>& changed) override;
    void InternalDelete(const std::vector<Value>& original) override;

  private:
    void CheckRefusal() const;
    std::size_t Find(const std::vector<Value>& original) const;

    std::vector<FieldDef> columns_;
    std::vector<std::vector<Value>> stored_;
    bool canModify_;
    std::optional<std::string> refusal_;
    std::optional<std::string> openRefusal_;
    std::string sourceName_;
    std::vector<bool> lastChanged_;
    std::int64_t nextKey_ = 1;
    int writes_ = 0;
    int closes_ = 0;
};

}  // namespace qv::test
