/*
 * Keeps a data source tied to one data set and a list of links, and passes events from the first
 * to the second. An event enters through a Notify method, is dropped while the source is disabled,
 * and otherwise goes through ForEachLink to the attached links. Replacing the data set or flipping
 * the enabled flag makes the links reread, after the new state has been stored.
 */
#include "platform/data/TDataSource.h"

#include <algorithm>

#include "platform/core/ClassInfoBuilder.h"
#include "platform/data/TDataSet.h"

namespace qv {

namespace {

// Calls each link attached when the call starts and still attached when its turn comes: a view
// may detach itself, or another view, while it is being told.
template <class Call>
void ForEachLink(const std::vector<TDataLink*>& links, Call call) {
    // A callback can reach AddLink or RemoveLink and change the vector, which would invalidate
    // iterators over it, so the walk uses a copy.
    const std::vector<TDataLink*> snapshot = links;
    for (TDataLink* link : snapshot) {
        // The search compares pointers in the live list without dereferencing them. With A, B and
        // C attached, if A removes B, B is skipped and C is still called; a link added meanwhile
        // waits for the next event.
        if (std::find(links.begin(), links.end(), link) != links.end()) {
            call(*link);
        }
    }
}

}  // namespace

TDataSource::~TDataSource() {
    if (dataSet_ != nullptr) {
        dataSet_->DetachDataSource(this);
        dataSet_ = nullptr;
    }
    // A link that leaves can call RemoveLink, which erases from links_, so this loop also walks a
    // copy.
    const std::vector<TDataLink*> links = links_;
    for (TDataLink* link : links) {
        link->SetDataSource(nullptr);
    }
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet == dataSet_) {
        return;
    }
    if (dataSet_ != nullptr) {
        dataSet_->DetachDataSource(this);
    }
    dataSet_ = dataSet;
    if (dataSet_ != nullptr) {
        dataSet_->AttachDataSource(this);
    }
    // Both ends are joined before the links hear of it, so a link that asks for DataSet() gets the
    // new one. They are told for a null data set too, and can then drop what they showed.
    NotifyActiveChanged();
    NotifyDataChanged();
}

void TDataSource::SetEnabled(bool value) {
    if (value == enabled_) {
        return;
    }
    // The flag changes first so that links reading Enabled() see the new value. The calls below
    // bypass the Notify methods, which would stay silent after a switch to false.
    enabled_ = value;
    // The links see a data set again, or no longer: they reread everything.
    ForEachLink(links_, [](TDataLink& link) {
        link.ActiveChanged();
        link.DataChanged();
    });
}

bool TDataSource::Edit() {
    if (!enabled_ || dataSet_ == nullptr) {
        return false;
    }
    if (autoEdit_ && dataSet_->State() == DataSetState::Browse && dataSet_->CanModify()) {
        dataSet_->Edit();
    }
    // The state is read again because Edit() may have changed it. A data set already in edit or
    // insert state gives true even with AutoEdit off.
    const DataSetState state = dataSet_->State();
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

void TDataSource::AddLink(TDataLink* link) {
    // Null and repeated links are ignored, so a link is told once per event.
    if (link != nullptr && std::find(links_.begin(), links_.end(), link) == links_.end()) {
        links_.push_back(link);
    }
}

void TDataSource::RemoveLink(TDataLink* link) {
    std::erase(links_, link);
}

void TDataSource::NotifyActiveChanged() {
    if (enabled_) {
        ForEachLink(links_, [](TDataLink& link) { link.ActiveChanged(); });
    }
}

void TDataSource::NotifyStateChanged() {
    if (enabled_) {
        ForEachLink(links_, [](TDataLink& link) { link.StateChanged(); });
    }
}

void TDataSource::NotifyDataChanged() {
    if (enabled_) {
        ForEachLink(links_, [](TDataLink& link) { link.DataChanged(); });
    }
}

void TDataSource::NotifyUpdateData() {
    if (enabled_) {
        // An exception from one link ends the loop and reaches the caller, leaving the later links
        // uncalled.
        ForEachLink(links_, [](TDataLink& link) { link.UpdateData(); });
    }
}

void TDataSource::NotifyFieldChanged(int fieldIndex) {
    if (enabled_) {
        ForEachLink(links_, [fieldIndex](TDataLink& link) { link.FieldChanged(fieldIndex); });
    }
}

void TDataSource::NotifyRowMoved(int from, int to) {
    if (enabled_) {
        ForEachLink(links_, [from, to](TDataLink& link) { link.RowMoved(from, to); });
    }
}

void TDataSource::NotifyRowsArrived() {
    if (enabled_) {
        ForEachLink(links_, [](TDataLink& link) { link.RowsArrived(); });
    }
}

void TDataSource::NotifyFocusField(int fieldIndex) {
    if (enabled_) {
        ForEachLink(links_, [fieldIndex](TDataLink& link) { link.FocusField(fieldIndex); });
    }
}

const ClassInfo* TDataSource::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

const ClassInfo& TDataSource::StaticClassInfo() {
    static const ClassInfo& info = ClassInfoBuilder<TDataSource>("TDataSource", nullptr)
                                       .Factory()
                                       .Reference<TDataSet>("DataSet", &TDataSource::SetDataSet)
                                       .Boolean("AutoEdit", &TDataSource::SetAutoEdit)
                                       .Boolean("Enabled", &TDataSource::SetEnabled)
                                       .Build();
    return info;
}

}  // namespace qv
