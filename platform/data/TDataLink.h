// What a view receives from its data source. A view (grid, navigator) derives from TDataLink,
// is attached to one TDataSource and reacts to these notifications only. Like the data set and
// its data sources, links live on the GUI thread, and every notification arrives there (rows
// read in the background included).
#pragma once

namespace qv {

class TDataSource;
class TDataSet;

class TDataLink {
  public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    // Attaches to a data source (or detaches with nullptr); the source keeps a list of links.
    void SetDataSource(TDataSource* source);
    TDataSource* DataSource() const noexcept { return source_; }
    // The data source's data set, when there is a source, it has one and it is enabled.
    TDataSet* DataSet() const noexcept;
    // The data set exists and is open.
    bool Active() const noexcept;

    // Notifications, each after the change is complete:
    // the data set was opened or closed (state inactive <-> browse);
    virtual void ActiveChanged() {}
    // the state changed (browse, edit, insert, inactive);
    virtual void StateChanged() {}
    // rows may have been added, removed or replaced, or the field list changed: reread all;
    virtual void DataChanged() {}
    // one field of the current (pending) row changed;
    virtual void FieldChanged(int /*fieldIndex*/) {}
    // the current row moved (from and to are view positions);
    virtual void RowMoved(int /*from*/, int /*to*/) {}
    // rows read in the background were appended after the last row (the view positions from
    // the count the view knew up to ViewCount() - 1; nothing else changed), or the reading
    // ended (TDataSet::Reading() is then false).
    virtual void RowsArrived() {}
    // Before the pending row is posted or settled: write into it what the view holds and the
    // data set does not have yet (an open cell editor's text). May raise, which stops the post.
    virtual void UpdateData() {}
    // A post is about to be refused for this field (a required field without a value): a view
    // that shows the field puts its current position and the focus there, so the person can
    // give it a value. Sent before the refusal is raised.
    virtual void FocusField(int /*fieldIndex*/) {}

  private:
    TDataSource* source_ = nullptr;
};

}  // namespace qv
