// A read-only data set of generated Shippers rows held in memory, for the benchmarks that need a
// data set of a given size without a file.
#pragma once

#include "platform/data/TDataSet.h"

namespace qv::bench {

class GeneratedShippers : public TDataSet {
  public:
    // Rows {1000000 + i, "Expresso Sul <i, 7 digits>", "(11) <phone>"} for i = 1..rows: every
    // value of a column has the same width (below ten million rows), so a page of the grid
    // draws as many characters whatever rows it shows.
    explicit GeneratedShippers(int rows) : rows_(rows) {}
    ~GeneratedShippers() override;

  protected:
    OpenResult InternalOpen() override;
    // Every write raises EDatabaseError: the benchmarks only read.
    std::vector<Value> InternalInsert(const std::vector<Value>& row,
                                      const std::vector<bool>& assigned) override;
    std::vector<Value> InternalUpdate(const std::vector<Value>& original,
                                      const std::vector<Value>& edited,
                                      const std::vector<bool>& changed) override;
    void InternalDelete(const std::vector<Value>& original) override;
    std::optional<std::vector<Value>> InternalReadRow(const std::vector<Value>& original) override;

  private:
    int rows_;
};

}  // namespace qv::bench
