/*
 * Registers a link with one data source at a time, and asks that source for the data set on each
 * call instead of storing it.
 */
#include "platform/data/TDataLink.h"

#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"

namespace qv {

TDataLink::~TDataLink() {
    if (source_ != nullptr) {
        source_->RemoveLink(this);
        source_ = nullptr;
    }
}

void TDataLink::SetDataSource(TDataSource* source) {
    if (source == source_) {
        return;
    }
    // Taken before source_ changes, as Active() depends on it; going from one open data set to
    // another compares equal and skips ActiveChanged() below.
    const bool wasActive = Active();
    if (source_ != nullptr) {
        source_->RemoveLink(this);
    }
    source_ = source;
    if (source_ != nullptr) {
        source_->AddLink(this);
    }
    if (Active() != wasActive) {
        ActiveChanged();
    }
}

TDataSet* TDataLink::DataSet() const noexcept {
    return source_ != nullptr && source_->Enabled() ? source_->DataSet() : nullptr;
}

bool TDataLink::Active() const noexcept {
    const TDataSet* dataSet = DataSet();
    return dataSet != nullptr && dataSet->Active();
}

}  // namespace qv
