// A data set over rows held in memory, standing in for a database table in the data set's and
// the widgets' tests: no file. It can be told to refuse opening or writing the way a database
// refuses, counts what reached it, and fills a generated key on insert. Another writer's changes
// to the stored rows can be made behind the open data set's back, as another program would.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/TDataSet.h"
#include "support/ScriptedReader.h"

namespace qv::test {

class MemoryDataSet : public TDataSet {
  public:
    MemoryDataSet(std::vector<FieldDef> columns, std::vector<std::vector<Value>> rows,
                  bool canModify = true);
    ~MemoryDataSet() override;

    // While set, every insert, update and delete raises EDatabaseError with this message.
    void RefuseWrites(std::string message) { refusal_ = std::move(message); }
    void AcceptWrites() { refusal_.reset(); }
    // What the next open reports a table that cannot be modified is called and why.
    void SetReadOnlyReason(std::string tableName, std::string reason) {
        tableName_ = std::move(tableName);
        readOnlyReason_ = std::move(reason);
    }
    // While set, opening raises EDatabaseError with this message.
    void RefuseOpen(std::string message) { openRefusal_ = std::move(message); }
    // While set, reading a row again raises EDatabaseError with this message.
    void RefuseReads(std::string message) { readRefusal_ = std::move(message); }
    // The next opens return the first `firstRows` stored rows and read the others in the
    // background, as `script` allows (see ScriptedReader); the script is shared with the test.
    void ReadInBackground(std::size_t firstRows, std::shared_ptr<ReadScript> script) {
        firstRows_ = firstRows;
        script_ = std::move(script);
    }
    ReadScript* Script() const noexcept { return script_.get(); }

    // Another writer changes a value of, or deletes, a stored row (an index into Stored()).
    void ChangeStored(std::size_t row, std::size_t column, Value value);
    void DeleteStored(std::size_t row);

    // What the next open reports the table is called (SourceName()).
    void SetSourceName(std::string name) { tableName_ = std::move(name); }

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
    // By the key columns alone.
    std::optional<std::vector<Value>> InternalReadRow(const std::vector<Value>& original) override;

  private:
    void CheckRefusal() const;
    std::size_t Find(const std::vector<Value>& original) const;

    std::vector<FieldDef> columns_;
    std::vector<std::vector<Value>> stored_;
    bool canModify_;
    std::string tableName_;
    std::string readOnlyReason_;
    std::optional<std::string> refusal_;
    std::optional<std::string> openRefusal_;
    std::optional<std::string> readRefusal_;
    std::size_t firstRows_ = 0;
    std::shared_ptr<ReadScript> script_;
    std::vector<bool> lastChanged_;
    std::int64_t nextKey_ = 1;
    int writes_ = 0;
    int closes_ = 0;
};

}  // namespace qv::test
