#include "platform/ui/GridAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTableView>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ui/Announcer.h"
#include "platform/ui/DBGridEditor.h"
#include "platform/ui/DBGridModel.h"
#include "platform/ui/PlatformTexts.h"

namespace qv {

namespace {

// Every grid's accessibility while it lives (the GUI thread's only).
std::vector<GridAccessibility*>& Speakers() {
    static std::vector<GridAccessibility*> speakers;
    return speakers;
}

// The grid's viewport, the editor's parent widget: a plain client area whose parent, for
// assistive technology, is the cell being edited (else the table, with no editor open).
class GridViewportAccessible : public QAccessibleWidget {
  public:
    explicit GridViewportAccessible(QWidget* viewport)
        : QAccessibleWidget(viewport, QAccessible::Client) {}
    QAccessibleInterface* parent() const override {
        // Looked up each time: while the view is being destroyed it has no grid any more.
        GridAccessibility* grid = GridAccessibility::OfViewport(widget());
        if (grid == nullptr) {
            return QAccessibleWidget::parent();
        }
        if (QAccessibleInterface* cell = grid->CurrentCell()) {
            return cell;
        }
        return QAccessible::queryAccessibleInterface(widget()->parentWidget());
    }
};

QAccessibleInterface* GridInterface(const QString& /*className*/, QObject* object) {
    // The toolkit's accessibility cache owns what is made here.
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && GridAccessibility::OfViewport(widget) != nullptr) {
        return new GridViewportAccessible(widget);
    }
    return nullptr;
}

}  // namespace

GridAccessibility::GridAccessibility(Grid grid)
    : grid_(std::move(grid)), toldState_(grid_.model.State()) {
    static const bool installed = (QAccessible::installFactory(&GridInterface), true);
    (void)installed;
    Speakers().push_back(this);
}

GridAccessibility::~GridAccessibility() {
    std::vector<GridAccessibility*>& speakers = Speakers();
    speakers.erase(std::remove(speakers.begin(), speakers.end(), this), speakers.end());
}

GridAccessibility* GridAccessibility::OfViewport(const QWidget* viewport) {
    if (viewport == nullptr) {
        return nullptr;
    }
    for (GridAccessibility* speaker : Speakers()) {
        if (speaker->grid_.view.viewport() == viewport) {
            return speaker;
        }
    }
    return nullptr;
}

QAccessibleInterface* GridAccessibility::CurrentCell() const {
    const DBGridModel& model = grid_.model;
    // The model holds the window of rows on the screen: the current row's place in it.
    const int row = model.CurrentRow() - model.Top();
    const int column = grid_.currentColumn();
    if (row < 0 || row >= model.rowCount() || column < 0 || column >= model.columnCount()) {
        return nullptr;
    }
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid_.view);
    QAccessibleTableInterface* cells = table != nullptr ? table->tableInterface() : nullptr;
    return cells != nullptr ? cells->cellAt(row, column) : nullptr;
}

void GridAccessibility::FocusCurrentCell() {
    // Queued: the toolkit announces the table itself once the focus event has been handled.
    QPointer<QTableView> view(&grid_.view);
    QMetaObject::invokeMethod(
        &grid_.view,
        [this, view] {
            if (view.isNull() || !grid_.view.hasFocus()) {
                return;
            }
            if (QAccessibleInterface* cell = CurrentCell()) {
                QAccessibleEvent event(cell, QAccessible::Focus);
                QAccessible::updateAccessibility(&event);
            }
        },
        Qt::QueuedConnection);
}

void GridAccessibility::StateChanged() {
    const DataSetState state = grid_.model.State();
    DBGridEditor* const editor = grid_.editor();
    const bool focused = grid_.view.hasFocus() || (editor != nullptr && editor->hasFocus());
    if (state == toldState_ || !focused) {
        toldState_ = state;
        return;
    }
    toldState_ = state;
    if (editor != nullptr) {
        // The editor's description follows its row's state, for when it is read again.
        const QAccessibleInterface* cell = CurrentCell();
        editor->setAccessibleDescription(cell != nullptr ? cell->text(QAccessible::Description)
                                                         : QString());
    }
    if (cancelling_) {
        cancelSeen_ = true;  // said once the cancel is done and the row is where it stays
        return;
    }
    Announcer::Say(&grid_.view, texts::RowState(state));
}

GridAccessibility::Cancelling::Cancelling(GridAccessibility& accessibility)
    : accessibility_(accessibility) {
    accessibility_.cancelling_ = true;
    accessibility_.cancelSeen_ = false;
}

GridAccessibility::Cancelling::~Cancelling() {
    GridAccessibility& a = accessibility_;
    a.cancelling_ = false;
    const TDataSet* ds = a.grid_.model.DataSet();
    if (!a.cancelSeen_ || ds == nullptr || ds->State() != DataSetState::Browse) {
        return;  // nothing was cancelled, or the grid had not the focus
    }
    Announcer::Say(&a.grid_.view, texts::PressOutcome(texts::Outcome::Cancelled, ds->State(),
                                                      ds->RecNo() + 1, ds->ViewCount()));
}

}  // namespace qv
