#include "platform/ui/GridAccessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include "platform/ui/Announcer.h"
#include "platform/ui/DBGridEditor.h"
#include "platform/ui/DBGridModel.h"
#include "platform/ui/DBGridView.h"
#include "platform/ui/PlatformTexts.h"

namespace qv {

namespace {

// The grid's viewport, the editor's parent widget: a plain client area whose parent, for
// assistive technology, is the cell being edited (else the table, with no editor open).
class GridViewportAccessible : public QAccessibleWidget {
  public:
    explicit GridViewportAccessible(QWidget* viewport)
        : QAccessibleWidget(viewport, QAccessible::Client) {}
    QAccessibleInterface* parent() const override {
        // Looked up each time: while the view is being destroyed it is no grid view any more.
        auto* view = qobject_cast<DBGridView*>(widget()->parentWidget());
        if (view == nullptr) {
            return QAccessibleWidget::parent();
        }
        if (QAccessibleInterface* cell = view->Accessibility().CurrentCell()) {
            return cell;
        }
        return QAccessible::queryAccessibleInterface(view);
    }
};

QAccessibleInterface* GridInterface(const QString& /*className*/, QObject* object) {
    // The toolkit's accessibility cache owns what is made here.
    auto* widget = qobject_cast<QWidget*>(object);
    auto* view = widget != nullptr ? qobject_cast<DBGridView*>(widget->parentWidget()) : nullptr;
    if (view != nullptr && view->viewport() == widget) {
        return new GridViewportAccessible(widget);
    }
    return nullptr;
}

}  // namespace

GridAccessibility::GridAccessibility(DBGridView& view)
    : view_(view), toldState_(view.GridModel().State()) {
    static const bool installed = (QAccessible::installFactory(&GridInterface), true);
    (void)installed;
}

QString GridAccessibility::CellDescription(const QString& column, int row, int rows,
                                           DataSetState state) {
    QString text = column + QStringLiteral(", ") + texts::RowPosition(row + 1, rows);
    const QString said = texts::RowState(state);
    if (!said.isEmpty()) {
        text += QStringLiteral(", ") + said;
    }
    return text;
}

QAccessibleInterface* GridAccessibility::CurrentCell() const {
    const DBGridModel& model = view_.GridModel();
    // The model holds the window of rows on the screen: the current row's place in it.
    const int row = model.CurrentRow() - model.Top();
    const int column = view_.CurrentColumn();
    if (row < 0 || row >= model.rowCount() || column < 0 || column >= model.columnCount()) {
        return nullptr;
    }
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view_);
    QAccessibleTableInterface* cells = table != nullptr ? table->tableInterface() : nullptr;
    return cells != nullptr ? cells->cellAt(row, column) : nullptr;
}

void GridAccessibility::FocusCurrentCell() {
    // Queued: the toolkit announces the table itself once the focus event has been handled.
    QPointer<DBGridView> view(&view_);
    QMetaObject::invokeMethod(
        &view_,
        [this, view] {
            if (view.isNull() || !view_.hasFocus()) {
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
    const DataSetState state = view_.GridModel().State();
    const bool focused =
        view_.hasFocus() || (view_.Editor() != nullptr && view_.Editor()->hasFocus());
    if (state == toldState_ || !focused) {
        toldState_ = state;
        return;
    }
    toldState_ = state;
    if (DBGridEditor* editor = view_.Editor()) {
        // The editor's description follows its row's state, for when it is read again.
        const QAccessibleInterface* cell = CurrentCell();
        editor->setAccessibleDescription(cell != nullptr ? cell->text(QAccessible::Description)
                                                         : QString());
    }
    if (cancelling_) {
        cancelSeen_ = true;  // said once the cancel is done and the row is where it stays
        return;
    }
    Announcer::Say(&view_, texts::RowState(state));
}

GridAccessibility::Cancelling::Cancelling(GridAccessibility& accessibility)
    : accessibility_(accessibility) {
    accessibility_.cancelling_ = true;
    accessibility_.cancelSeen_ = false;
}

GridAccessibility::Cancelling::~Cancelling() {
    GridAccessibility& a = accessibility_;
    a.cancelling_ = false;
    const TDataSet* ds = a.view_.GridModel().DataSet();
    if (!a.cancelSeen_ || ds == nullptr || ds->State() != DataSetState::Browse) {
        return;  // nothing was cancelled, or the grid had not the focus
    }
    Announcer::Say(&a.view_, texts::PressOutcome(texts::Outcome::Cancelled, ds->State(),
                                                 ds->RecNo() + 1, ds->ViewCount()));
}

}  // namespace qv
