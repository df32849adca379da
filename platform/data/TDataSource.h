// The data source: the one link between a data set and its views. The data set tells its data
// sources of every change; each source relays to its links while Enabled. Views change the data
// set through it; with AutoEdit, Edit() puts a browsed row into edit state as a view starts
// typing.
#pragma once

#include <vector>

#include "platform/core/TComponent.h"
#include "platform/data/TDataLink.h"

namespace qv {

class TDataSet;

class TDataSource : public TComponent {
  public:
    TDataSource() = default;
    ~TDataSource() override;

    TDataSet* DataSet() const noexcept { return dataSet_; }
    void SetDataSet(TDataSet* dataSet);
    bool AutoEdit() const noexcept { return autoEdit_; }  // default true
    void SetAutoEdit(bool value) noexcept { autoEdit_ = value; }
    bool Enabled() const noexcept { return enabled_; }  // default true
    void SetEnabled(bool value);

    // AutoEdit on, data set browsing a row that can be modified: Edit(); otherwise a no-op.
    // Returns whether the data set is now in edit or insert state.
    bool Edit();

    // Called by the data set (and by links attaching and leaving).
    void AddLink(TDataLink* link);
    void RemoveLink(TDataLink* link);
    void NotifyActiveChanged();
    void NotifyStateChanged();
    void NotifyDataChanged();
    void NotifyFieldChanged(int fieldIndex);
    void NotifyUpdateData();  // relays UpdateData; may raise
    void NotifyRowMoved(int from, int to);
    void NotifyRowsArrived();
    void NotifyFocusField(int fieldIndex);

    const ClassInfo* GetClassInfo() const noexcept override;
    static const ClassInfo& StaticClassInfo();

  private:
    TDataSet* dataSet_ = nullptr;
    bool autoEdit_ = true;
    bool enabled_ = true;
    std::vector<TDataLink*> links_;
};

}  // namespace qv
