#include "platform/data/TDataSource.h"

#include <algorithm>

#include "platform/core/ClassInfo.h"
#include "platform/core/Exceptions.h"
#include "platform/data/TDataSet.h"

namespace qv {

namespace {

// Calls each link attached when the call starts and still attached when its turn comes: a view
// may detach itself, or another view, while it is being told.
template <class Call>
void ForEachLink(const std::vector<TDataLink*>& links, Call call) {
    const std::vector<TDataLink*> snapshot = links;
    for (TDataLink* link : snapshot) {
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
    NotifyActiveChanged();
    NotifyDataChanged();
}

void TDataSource::SetEnabled(bool value) {
    if (value == enabled_) {
        return;
    }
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
    const DataSetState state = dataSet_->State();
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

void TDataSource::AddLink(TDataLink* link) {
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

const ClassInfo* TDataSource::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

namespace {

PropertyInfo BooleanProperty(std::string name, void (TDataSource::*setter)(bool)) {
    PropertyInfo p;
    p.name = std::move(name);
    p.type = PropertyInfo::Type::Boolean;
    p.set = [setter](TComponent& component, const PropertyValue& value) {
        (static_cast<TDataSource&>(component).*setter)(value.boolean);
    };
    return p;
}

ClassInfo MakeDataSourceInfo() {
    ClassInfo info;
    info.name = "TDataSource";
    info.create = [] { return std::make_unique<TDataSource>(); };
    PropertyInfo dataSet;
    dataSet.name = "DataSet";
    dataSet.type = PropertyInfo::Type::Reference;
    dataSet.setReference = [](TComponent& component, TComponent* target) {
        auto* asDataSet = dynamic_cast<TDataSet*>(target);
        if (target != nullptr && asDataSet == nullptr) {
            throw EReadError("DataSet of '" + component.Name() + "' must name a data set; '" +
                             target->Name() + "' is not one");
        }
        static_cast<TDataSource&>(component).SetDataSet(asDataSet);
    };
    info.properties.push_back(std::move(dataSet));
    info.properties.push_back(BooleanProperty("AutoEdit", &TDataSource::SetAutoEdit));
    info.properties.push_back(BooleanProperty("Enabled", &TDataSource::SetEnabled));
    return info;
}

}  // namespace

const ClassInfo& TDataSource::StaticClassInfo() {
    static const ClassInfo info = MakeDataSourceInfo();
    static const bool registered = (ClassRegistry::Instance().Register(info), true);
    (void)registered;
    return info;
}

}  // namespace qv
