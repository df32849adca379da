// What a screen reader is told of the grid and the navigator: cells described by column, position
// and the row's state; a change of state and what a navigator press did said through the
// window's announcer; the editor inside the cell it edits, in a tree the toolkit walks without
// warnings. (That the current cell takes the focus is seen over AT-SPI, in tests/e2e: this
// platform has no assistive technology to send events to.)
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include <vector>

#include "platform/core/TComponent.h"
#include "platform/data/TDataSource.h"
#include "platform/ui/Announcer.h"
#include "platform/ui/DBGridEditor.h"
#include "platform/ui/DBGridView.h"
#include "platform/ui/GridAccessibility.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBNavigator.h"
#include "support/MemoryDataSet.h"

using qv::DataSetState;
using qv::TNavigateBtn;
using qv::test::MemoryDataSet;

namespace {

// The toolkit's warnings while assistive technology walks the tree.
QStringList warnings;
QtMessageHandler previousHandler = nullptr;

void KeepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg) {
        warnings.append(message);
        return;
    }
    previousHandler(type, context, message);
}

// A window with a grid and a navigator over an in-memory table of shippers (three by default).
struct Fixture {
    explicit Fixture(int rows = 3)
        : dataSet(root.CreateComponent<MemoryDataSet>(MemoryDataSet::ShipperColumns(),
                                                      MemoryDataSet::ShipperRows(rows), true)),
          source(root.CreateComponent<qv::TDataSource>()),
          grid(root.CreateComponent<qv::TDBGrid>()),
          navigator(root.CreateComponent<qv::TDBNavigator>()) {
        window.resize(760, 400);
        grid.Widget()->setParent(&window);
        grid.SetBounds(8, 8, 633, 289);
        navigator.Widget()->setParent(&window);
        navigator.SetBounds(8, 320, 360, 18);
        navigator.SetConfirmDelete(false);
        source.SetDataSet(&dataSet);
        grid.SetDataSource(&source);
        navigator.SetDataSource(&source);
        dataSet.SetSourceName("Shippers");
        dataSet.Open();
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
    }
    // Sends a key to whatever has the focus, then lets queued announcements run.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) const {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        QCoreApplication::processEvents();
    }
    // What the window's announcer said last ("" before it said anything).
    QString Said() const {
        const auto* announcer = window.findChild<qv::Announcer*>();
        return announcer != nullptr ? announcer->Text() : QString();
    }
    QString Description(int row, int column) const {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&grid.View());
        return table->tableInterface()->cellAt(row, column)->text(QAccessible::Description);
    }

    qv::TComponent root;
    MemoryDataSet& dataSet;
    qv::TDataSource& source;
    qv::TDBGrid& grid;
    qv::TDBNavigator& navigator;
    QWidget window;  // after root: destroyed first, freeing the widgets with it
    bool active = false;
};

}  // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

  private slots:
    void init() { warnings.clear(); }

    void theGridDescribesItsCellsAndSaysTheRowsState() {
        Fixture f;
        QVERIFY(f.active);
        f.grid.Widget()->setFocus();
        // A cell is described by its column and place, and on the current row by its state.
        QCOMPARE(f.Description(0, 0), QString("ShipperID, row 1 of 3, Current row"));
        QCOMPARE(f.Description(2, 1), QString("CompanyName, row 3 of 3"));
        f.Key(Qt::Key_Down);
        f.Key(Qt::Key_Right);
        QCOMPARE(f.Description(0, 0), QString("ShipperID, row 1 of 3"));
        QCOMPARE(f.Description(1, 1), QString("CompanyName, row 2 of 3, Current row"));
        QCOMPARE(f.Said(), QString());  // a move is told by the focus, not said

        // Typing starts editing: said, and the editor is described with it.
        QTest::keyClick(QApplication::focusWidget(), 'X');
        QCOMPARE(f.dataSet.State(), DataSetState::Edit);
        QCOMPARE(f.Said(), QString("Editing"));
        QVERIFY(f.grid.View().Editor() != nullptr);
        QCOMPARE(f.grid.View().Editor()->accessibleDescription(),
                 QString("CompanyName, row 2 of 3, Editing"));
        QCOMPARE(f.Description(1, 1), QString("CompanyName, row 2 of 3, Editing"));

        // Enter closes the editor; Escape then cancels: said as the navigator's Cancel says it.
        f.Key(Qt::Key_Return);
        f.Key(Qt::Key_Escape);
        QCOMPARE(f.dataSet.State(), DataSetState::Browse);
        QCOMPARE(f.Said(), QString("Cancelled, row 2 of 3"));
        // Insert: a new row, said, and its cells described as new.
        f.Key(Qt::Key_Insert);
        QCOMPARE(f.Said(), QString("New row"));
        QCOMPARE(f.Description(1, 2), QString("Phone, row 2 of 4, New row"));
        QVERIFY(warnings.isEmpty());
    }

    // The grid's model holds only the rows on the screen: far down a long table the current cell
    // is still found, and told by its place in the whole table.
    void aCellFarDownIsFoundAndToldByItsPlaceInTheTable() {
        Fixture f(1000);
        QVERIFY(f.active);
        f.grid.Widget()->setFocus();
        f.Key(Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(f.dataSet.RecNo(), 999);
        QAccessibleInterface* cell = f.grid.View().Accessibility().CurrentCell();
        QVERIFY(cell != nullptr);
        QCOMPARE(cell->text(QAccessible::Description),
                 QString("ShipperID, row 1000 of 1000, Current row"));
        f.Key(Qt::Key_Up);
        cell = f.grid.View().Accessibility().CurrentCell();
        QVERIFY(cell != nullptr);
        QCOMPARE(cell->text(QAccessible::Description),
                 QString("ShipperID, row 999 of 1000, Current row"));
        QVERIFY(warnings.isEmpty());
    }

    // A cancel from the grid's keys is said as the navigator's Cancel says it, once the row is
    // where it stays, not as the state it leaves ("Current row").
    void aCancelFromTheKeysIsSaidAsCancelled_data() {
        QTest::addColumn<QString>("keys");  // i: Insert, x: types X, e: Escape, d: Down, r: Right
        QTest::addColumn<QString>("said");
        QTest::newRow("edit: Esc Esc in the editor") << "drxee"
                                                     << "Cancelled, row 2 of 3";
        QTest::newRow("edit on the last row") << "ddrxee"
                                              << "Cancelled, row 3 of 3";
        QTest::newRow("new row: Esc") << "die"
                                      << "Cancelled, row 2 of 3";
        QTest::newRow("new row typed in: Esc Esc") << "irxee"
                                                   << "Cancelled, row 1 of 3";
        QTest::newRow("first Esc only: nothing cancelled") << "drxe"
                                                           << "Editing";
    }
    void aCancelFromTheKeysIsSaidAsCancelled() {
        QFETCH(QString, keys);
        QFETCH(QString, said);
        Fixture f;
        QVERIFY(f.active);
        f.grid.Widget()->setFocus();
        for (const QChar key : keys) {
            switch (key.unicode()) {
                case 'i':
                    f.Key(Qt::Key_Insert);
                    break;
                case 'x':
                    QTest::keyClick(QApplication::focusWidget(), 'X');
                    break;
                case 'e':
                    f.Key(Qt::Key_Escape);
                    break;
                case 'd':
                    f.Key(Qt::Key_Down);
                    break;
                case 'r':
                    f.Key(Qt::Key_Right);
                    break;
                default:
                    QFAIL("unknown key");
            }
        }
        QCOMPARE(f.Said(), said);
        QCOMPARE(f.dataSet.RecordCount(), 3);
    }

    void theNavigatorSaysWhatAPressDid_data() {
        QTest::addColumn<QString>("before");  // a name typed into the first row first, or ""
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("said");
        QTest::newRow("last") << "" << int(TNavigateBtn::nbLast) << "row 3 of 3";
        QTest::newRow("insert") << "" << int(TNavigateBtn::nbInsert) << "New row, row 1 of 4";
        QTest::newRow("edit") << "" << int(TNavigateBtn::nbEdit) << "Editing, row 1 of 3";
        QTest::newRow("post") << "X" << int(TNavigateBtn::nbPost) << "Posted, row 1 of 3";
        QTest::newRow("cancel") << "X" << int(TNavigateBtn::nbCancel) << "Cancelled, row 1 of 3";
        QTest::newRow("delete") << "" << int(TNavigateBtn::nbDelete) << "Deleted, row 1 of 2";
    }
    void theNavigatorSaysWhatAPressDid() {
        QFETCH(QString, before);
        QFETCH(int, button);
        QFETCH(QString, said);
        Fixture f;
        QVERIFY(f.active);
        f.grid.Widget()->setFocus();
        if (!before.isEmpty()) {
            f.dataSet.Edit();
            f.dataSet.Field(1).SetAsString(before.toStdString());
        }
        f.navigator.Button(static_cast<TNavigateBtn>(button))->click();
        QCOMPARE(f.Said(), said);
    }

    void theEditorLiesInsideTheCellItEdits() {
        Fixture f;
        QVERIFY(f.active);
        f.grid.Widget()->setFocus();
        f.Key(Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), 'X');
        QVERIFY(f.grid.View().Editor() != nullptr);
        previousHandler = qInstallMessageHandler(KeepWarnings);
        // Up from the editor as a screen reader walks it: each object's place in its parent.
        QStringList chain;
        QAccessibleInterface* object =
            QAccessible::queryAccessibleInterface(f.grid.View().Editor());
        for (int depth = 0; object != nullptr && depth < 6; ++depth) {
            QAccessibleInterface* parent = object->parent();
            if (parent != nullptr) {
                (void)parent->indexOfChild(object);
            }
            chain.append(QString::number(object->role(), 16));
            object = parent;
        }
        qInstallMessageHandler(previousHandler);
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join("\n")));
        // The editor, the viewport, the edited cell, then the table.
        QCOMPARE(chain.mid(0, 4), QStringList({QString::number(QAccessible::EditableText, 16),
                                               QString::number(QAccessible::Client, 16),
                                               QString::number(QAccessible::Cell, 16),
                                               QString::number(QAccessible::Table, 16)}));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
