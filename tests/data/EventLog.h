// A view that writes down every notification it receives as one compact string, e.g.
// "state:edit;field:1;state:browse;data;moved:0>1" ("focus:1": go to field 1, "arrived:12": rows
// read in the background were appended, 12 rows held now).
#pragma once

#include <string>

#include "platform/data/TDataLink.h"
#include "platform/data/TDataSet.h"

namespace qv::test {

class EventLog : public TDataLink {
  public:
    // The notifications since the last call, then forgets them.
    std::string Take() {
        std::string text = std::move(log_);
        log_.clear();
        return text;
    }

    void ActiveChanged() override { Add(Active() ? "active" : "inactive"); }
    void StateChanged() override {
        Add(std::string("state:") + (DataSet() ? StateName(DataSet()->State()) : "none"));
    }
    void DataChanged() override { Add("data"); }
    void FieldChanged(int fieldIndex) override { Add("field:" + std::to_string(fieldIndex)); }
    void RowMoved(int from, int to) override {
        Add("moved:" + std::to_string(from) + ">" + std::to_string(to));
    }
    void FocusField(int fieldIndex) override { Add("focus:" + std::to_string(fieldIndex)); }
    // "arrived:12" (rows held now), "arrived:12,end" once the reading ended.
    void RowsArrived() override {
        Add("arrived:" + std::to_string(DataSet()->RowsHeld()) +
            (DataSet()->Reading() ? "" : ",end"));
    }

  private:
    void Add(const std::string& entry) {
        if (!log_.empty()) {
            log_ += ';';
        }
        log_ += entry;
    }
    std::string log_;
};

}  // namespace qv::test
