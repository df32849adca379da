/*
 * Joins a data link to the table view that draws it: notifications from the data source are passed
 * on to the view, and font changes are applied to it. These calls go through LiveView, because the
 * toolkit can free the view before the grid. Teardown has a fixed order: the data source is let
 * go, the view is detached, and TControl then frees it.
 */
#include "platform/ui/TDBGrid.h"

#include <QHeaderView>

#include "platform/core/ClassInfoBuilder.h"
#include "platform/data/TDataSource.h"
#include "platform/ui/DBGridView.h"

namespace qv {

// The view receives this grid before font_ and titleFont_ are constructed (they are declared after
// view_), so the view's constructor must not read them.
TDBGrid::TDBGrid(TComponent* enclosing) : view_(new DBGridView(this, BuildParent(enclosing))) {
    SetWidget(view_);  // the control owns the view from here on
}

TDBGrid::~TDBGrid() {
    // Unlinked while this class's overrides still work. The base version is named because the
    // grid's own would go on to call the view's OnActiveChanged.
    TDataLink::SetDataSource(nullptr);
    // TControl frees the view after this part of the object is gone: cut it off first.
    if (DBGridView* view = LiveView()) {
        view->Detach();
    }
}

DBGridView* TDBGrid::LiveView() const noexcept {
    // view_ is not cleared when the widget is freed, but the guarded pointer behind Widget() is,
    // so that one decides.
    return Widget() != nullptr ? view_ : nullptr;  // the toolkit may have freed it with its parent
}

void TDBGrid::SetDataSource(TDataSource* source) {
    TDataLink::SetDataSource(source);
    if (DBGridView* view = LiveView()) {
        view->OnActiveChanged();  // a data set already open is shown at once
    }
}

void TDBGrid::FontChanged() {
    if (DBGridView* view = LiveView()) {
        // The font goes in before the metrics, because the column widths are worked out from it.
        font_.ApplyTo(*view);
        view->ApplyMetrics();
    }
}

void TDBGrid::TitleFontChanged() {
    if (DBGridView* view = LiveView()) {
        titleFont_.ApplyTo(*view->horizontalHeader());
        view->ApplyMetrics();
    }
}

void TDBGrid::ActiveChanged() {
    if (DBGridView* view = LiveView()) {
        view->OnActiveChanged();
    }
}

void TDBGrid::StateChanged() {
    if (DBGridView* view = LiveView()) {
        view->OnStateChanged();
    }
}

void TDBGrid::DataChanged() {
    if (DBGridView* view = LiveView()) {
        view->OnDataChanged();
    }
}

void TDBGrid::FieldChanged(int fieldIndex) {
    if (DBGridView* view = LiveView()) {
        view->OnFieldChanged(fieldIndex);
    }
}

void TDBGrid::UpdateData() {
    if (DBGridView* view = LiveView()) {
        view->FlushEditor();
    }
}

void TDBGrid::RowMoved(int from, int to) {
    if (DBGridView* view = LiveView()) {
        view->OnRowMoved(from, to);
    }
}

void TDBGrid::RowsArrived() {
    if (DBGridView* view = LiveView()) {
        view->OnRowsArrived();
    }
}

void TDBGrid::FocusField(int fieldIndex) {
    if (DBGridView* view = LiveView()) {
        view->OnFocusField(fieldIndex);
    }
}

const ClassInfo* TDBGrid::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

const ClassInfo& TDBGrid::StaticClassInfo() {
    static const ClassInfo* info = [] {
        // A named builder, because DescribeFont adds to it between the other calls. The address
        // kept is that of Build's result, which has to outlive this local.
        ClassInfoBuilder<TDBGrid> builder("TDBGrid", &TControl::StaticClassInfo());
        builder.Factory().Reference<TDataSource>("DataSource", &TDBGrid::SetDataSource);
        DescribeFont(builder, "Font", &TDBGrid::Font, &TDBGrid::FontChanged);
        DescribeFont(builder, "TitleFont", &TDBGrid::TitleFont, &TDBGrid::TitleFontChanged);
        return &builder.Build();
    }();
    return *info;
}

}  // namespace qv
