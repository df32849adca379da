// The data grid on the offscreen platform: columns and indicator, typing and the in-place editor,
// the two Escapes, row moves that settle (and a refused post that keeps the row), the keys of a
// data grid, the delete confirmation answered through the real box, refusals shown in the
// application's error box (a table that cannot be modified, a required field that gets the
// focus), and reading only shown rows.
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/ClassInfo.h"
#include "platform/core/DescriptionReader.h"
#include "platform/core/Exceptions.h"
#include "platform/data/TDataSource.h"
#include "platform/ui/BusyWait.h"
#include "platform/ui/DBGridEditor.h"
#include "platform/ui/DBGridIndicator.h"
#include "platform/ui/DBGridModel.h"
#include "platform/ui/DBGridView.h"
#include "platform/ui/ErrorText.h"
#include "platform/ui/EventDelivery.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TDBGrid.h"
#include "platform/ui/TDBNavigator.h"
#include "platform/ui/TForm.h"
#include "support/MemoryDataSet.h"
#include "support/ModalBox.h"

using qv::DataSetState;
using qv::DBGridIndicator;
using qv::FieldType;
using qv::Value;
using qv::test::MemoryDataSet;
using qv::test::ModalBox;
using qv::test::SeenBox;

namespace {

// The program the application object of the error-box cases is named after: its title, the
// boxes' caption, is "quelvar".
constexpr const char* kProgram = "/usr/local/bin/quelvar";

// Does what act does, which must open the application's error box, and returns what the box
// showed. The box is answered with Escape, so a confirmation shown instead is cancelled, never
// accepted; when no box was answered, the text says why. Returns once the window that was
// active is active again, so that the next key goes where the focus went back to.
SeenBox ErrorBox(const std::function<void()>& act) {
    QWidget* window = QApplication::activeWindow();
    ModalBox box = ModalBox::Escape();
    act();
    if (window != nullptr && !QTest::qWaitForWindowActive(window)) {
        SeenBox none;
        none.text = "(the window did not become active again)";
        return none;
    }
    if (!box.Answered()) {
        SeenBox none;
        none.text =
            "(no box answered: " + (box.SawBox() ? box.Error() : QString("none appeared")) + ")";
        return none;
    }
    return box.Seen();
}

// The error box's text for what a data set raises.
QString BoxText(const std::string& message) {
    return QString::fromStdString(qv::RunTimeErrorText(message));
}

// A window with a grid over an in-memory table and a line edit to take the focus elsewhere.
// The grid is linked before the table opens, as a stored description does it.
struct Fixture {
    explicit Fixture(std::vector<qv::FieldDef> columns, std::vector<std::vector<Value>> rows,
                     bool canModify = true)
        : dataSet(
              root.CreateComponent<MemoryDataSet>(std::move(columns), std::move(rows), canModify)),
          source(root.CreateComponent<qv::TDataSource>()),
          grid(root.CreateComponent<qv::TDBGrid>()) {
        window.resize(760, 400);
        grid.Widget()->setParent(&window);
        grid.SetBounds(8, 8, 633, 289);
        other = new QLineEdit(&window);
        other->setGeometry(8, 320, 200, 20);
        source.SetDataSet(&dataSet);
        grid.SetDataSource(&source);
        dataSet.Open();
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
        grid.Widget()->setFocus();
    }
    explicit Fixture(int rows, bool canModify = true)
        : Fixture(MemoryDataSet::ShipperColumns(), MemoryDataSet::ShipperRows(rows), canModify) {}

    qv::DBGridView& View() const { return grid.View(); }
    qv::DBGridModel& Model() const { return grid.View().GridModel(); }
    qv::DBGridEditor* Editor() const { return grid.View().Editor(); }
    int Column() const { return grid.View().CurrentColumn(); }
    QString Cell(int row, int column) const { return Model().Cell(row, column).toString(); }
    std::string Text(int field) const { return dataSet.Field(field).AsString(); }
    DBGridIndicator::Glyph Glyph() const {
        return grid.View().Indicator().GlyphAt(dataSet.RecNo());
    }
    // Sends a key to whatever holds the focus in the window (the view or its editor).
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) const {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : grid.Widget(), key, mods);
    }
    // Keys written "Key" or "Ctrl+Key" / "Shift+Key", separated by spaces.
    void Keys(const QString& keys) const {
        for (const QString& token : keys.split(' ', Qt::SkipEmptyParts)) {
            const QKeySequence sequence(token);
            QVERIFY2(sequence.count() == 1, qPrintable(token));
            const QKeyCombination combination = sequence[0];
            Key(combination.key(), combination.keyboardModifiers());
        }
    }
    void Type(const QString& text) const {
        for (QChar c : text) {
            QWidget* target = QApplication::focusWidget();
            QTest::keyClick(target != nullptr ? target : grid.Widget(), c.toLatin1());
        }
    }
    // One key per character, its text a whole character of any plane (as a keyboard sends it).
    void TypeKeys(const QString& text) const {
        for (const char32_t c : text.toUcs4()) {
            QWidget* target = QApplication::focusWidget();
            QTest::sendKeyEvent(QTest::Click, target != nullptr ? target : grid.Widget(),
                                Qt::Key_unknown, QString::fromUcs4(&c, 1), Qt::NoModifier);
        }
    }
    void ClickCell(int row, int column) const {
        const QRect cell = View().CellRect(row, column);
        QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, cell.center());
    }
    void ClickIndicator(int row) const {
        const int y = View().CellRect(row, 0).center().y();
        QTest::mouseClick(View().Indicator().viewport(), Qt::LeftButton, {}, QPoint(4, y));
    }
    // The current cell of the view, which must always be the data set's current row.
    void CheckCurrent() const {
        QVERIFY(active);
        const QModelIndex current = View().currentIndex();
        QCOMPARE(Model().Top() + current.row(), dataSet.RecNo());
        QCOMPARE(current.column(), Column());
    }

    qv::TComponent root;
    MemoryDataSet& dataSet;
    qv::TDataSource& source;
    qv::TDBGrid& grid;
    QWidget window;  // after root: destroyed first, freeing the grid's widget with it
    QLineEdit* other = nullptr;
    bool active = false;  // the window became active: keys go to the focused widget
};

// U+1F69A: one character, two UTF-16 units, four bytes of UTF-8.
QString Emoji(int count) {
    return QString::fromUtf8("\xF0\x9F\x9A\x9A").repeated(count);
}

std::vector<qv::FieldDef> NumberColumns() {
    return {{"ID", FieldType::AutoInc, 0, true, true, true, false},
            {"Weight", FieldType::Integer, 0, false, false, false, false}};
}

}  // namespace

class TestDBGrid : public QObject {
    Q_OBJECT

  private slots:
    void columnsTitlesAndIndicator();
    void modelUnderTester();
    void typingStartsEdit_data();
    void typingStartsEdit();
    void composedTextStartsEdit();
    void typedTextReachesAMoveFromElsewhere();
    void textLongerThanTheFieldCannotBeTyped();
    void fieldSizeCountsCharactersOfAnyPlane_data();
    void fieldSizeCountsCharactersOfAnyPlane();
    void storedTextLongerThanTheFieldIsKeptWhole();
    void invalidTextTypedBackToWhatWasShownIsKeptByteForByte();
    void undoTakesBackACutPaste();
    void twoEscapes();
    void escapeAfterTabCancelsTheWholeRow();
    void conversionErrorKeepsTheEditor();
    void postFromElsewhereSeesUnconvertedText();
    void f2AndEnterEditInPlace();
    void editorOnAnEmptyTable_data();
    void editorOnAnEmptyTable();
    void keys_data();
    void keys();
    void downOnLastRowAppendsAndUntouchedRowIsDropped();
    void leavingTheGridDropsAnUntouchedNewRow();
    void ctrlShiftTabLeavesTheGridBackwards();
    void refusedPostOnAMoveKeepsTheRow();
    void ctrlDeleteAskedFirst_data();
    void ctrlDeleteAskedFirst();
    void readOnlyTable();
    void refusalsOnATableThatCannotBeModified_data();
    void refusalsOnATableThatCannotBeModified();
    void requiredFieldGetsTheFocus();
    void whatAssistiveTechnologyReads();
    void ctrlCCopiesTheCell_data();
    void ctrlCCopiesTheCell();
    void scrollingMovesTheWindowNotTheCurrentRow();
    void aLongTextShowsItsStartAndIsNeverCut();
    void onlyShownRowsAreRead();
    void arrivingRowsGrowTheScrollRangeAndMoveNothing();
    void theBusyPointerComesWithTheFirstPaint();
    void aWaitForRowsPaintsAndRefusesInput();
    void aFailedReadingIsToldOnceAndTheTableRefusesChanges();
    void classDescription();
};

void TestDBGrid::columnsTitlesAndIndicator() {
    Fixture f(3);
    QHeaderView* titles = f.View().horizontalHeader();
    QCOMPARE(f.Model().columnCount(), 3);
    QCOMPARE(f.Model().Rows(), 3);
    QCOMPARE(f.Model().headerData(0, Qt::Horizontal).toString(), QString("ShipperID"));
    QCOMPARE(f.Model().headerData(2, Qt::Horizontal).toString(), QString("Phone"));
    QVERIFY(!f.Model().headerData(0, Qt::Vertical).isValid());  // no row numbers
    QCOMPARE(f.Cell(1, 1), QString("Carrier 2"));
    // Widths follow the display widths: CompanyName (40) > Phone (24) > ShipperID (10).
    QVERIFY(titles->sectionSize(1) > titles->sectionSize(2));
    QVERIFY(titles->sectionSize(2) > titles->sectionSize(0));
    QVERIFY(titles->sectionSize(0) >= titles->fontMetrics().horizontalAdvance("ShipperID"));
    QVERIFY(titles->sectionsClickable() == false);
    QCOMPARE(titles->sectionResizeMode(0), QHeaderView::Interactive);
    QVERIFY(f.View().showGrid());

    // The indicator follows the state on the current row only.
    QCOMPARE(f.Glyph(), DBGridIndicator::Glyph::Arrow);
    QCOMPARE(f.View().Indicator().GlyphAt(1), DBGridIndicator::Glyph::None);
    f.dataSet.Next();
    QCOMPARE(f.View().Indicator().GlyphAt(1), DBGridIndicator::Glyph::Arrow);
    f.dataSet.Edit();
    QCOMPARE(f.Glyph(), DBGridIndicator::Glyph::Edit);
    f.dataSet.Insert();
    QCOMPARE(f.Glyph(), DBGridIndicator::Glyph::Insert);
    f.CheckCurrent();
    f.dataSet.Close();
    QCOMPARE(f.Model().Rows(), 0);
    QCOMPARE(f.Model().columnCount(), 0);
    f.dataSet.Open();
    QCOMPARE(f.Model().Rows(), 3);
    f.CheckCurrent();
}

void TestDBGrid::modelUnderTester() {
    Fixture f(4);
    QAbstractItemModelTester tester(&f.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Insert);  // a new row before row 1
    QCOMPARE(f.Model().Rows(), 5);
    f.Key(Qt::Key_Tab);
    f.Type("New");
    f.Key(Qt::Key_Down);  // posts it
    QCOMPARE(f.dataSet.Stored().size(), size_t(5));
    f.Key(Qt::Key_Insert);
    f.Key(Qt::Key_Escape);  // drops the untouched new row
    QCOMPARE(f.Model().Rows(), 5);
    {
        ModalBox box = ModalBox::Press("OK");
        f.Key(Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY2(box.Answered(), qPrintable(box.Error()));
    }
    QCOMPARE(f.Model().Rows(), 4);
    f.Key(Qt::Key_End, Qt::ControlModifier);
    f.Key(Qt::Key_Down);  // appends
    QCOMPARE(f.Model().Rows(), 5);
    f.Key(Qt::Key_Up);  // drops it
    QCOMPARE(f.Model().Rows(), 4);
    f.dataSet.Close();
    f.dataSet.Open();
    QCOMPARE(f.Model().Rows(), 4);
    f.CheckCurrent();
}

void TestDBGrid::typingStartsEdit_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("canModify");
    QTest::addColumn<bool>("edits");
    QTest::newRow("text field") << 3 << 1 << true << true;
    QTest::newRow("generated key is read-only") << 3 << 0 << true << false;
    QTest::newRow("empty table: the key starts a new row") << 0 << 1 << true << true;
    QTest::newRow("empty table, generated key is read-only") << 0 << 0 << true << false;
}

void TestDBGrid::typingStartsEdit() {
    QFETCH(int, rows);
    QFETCH(int, column);
    QFETCH(bool, canModify);
    QFETCH(bool, edits);
    Fixture f(rows, canModify);
    for (int i = 0; i < column; ++i) {
        f.Key(Qt::Key_Right);
    }
    QCOMPARE(f.Column(), column);
    const bool empty = rows == 0;
    const std::string before = empty ? std::string() : f.Text(column);
    f.Type("Z");
    if (!edits) {
        QCOMPARE(f.dataSet.State(), DataSetState::Browse);
        QVERIFY(f.Editor() == nullptr);
        QCOMPARE(f.Model().Rows(), rows);
        if (!empty) {
            QCOMPARE(f.Text(column), before);
        }
        return;
    }
    // The first keystroke edits the row (on an empty table, starts a new one), and that key is
    // the cell's new text.
    QCOMPARE(f.dataSet.State(), empty ? DataSetState::Insert : DataSetState::Edit);
    QCOMPARE(f.dataSet.RecNo(), 0);
    QCOMPARE(f.Glyph(), empty ? DBGridIndicator::Glyph::Insert : DBGridIndicator::Glyph::Edit);
    QVERIFY(f.Editor() != nullptr);
    QCOMPARE(f.Editor()->text(), QString("Z"));
    QCOMPARE(f.Text(column), std::string("Z"));
    f.CheckCurrent();
    f.Type("ed");
    QCOMPARE(f.Editor()->text(), QString("Zed"));
    f.Key(Qt::Key_Down);  // posts; below the only row of a table it appends a new one
    QCOMPARE(f.dataSet.State(), empty ? DataSetState::Insert : DataSetState::Browse);
    QCOMPARE(f.dataSet.RecNo(), 1);
    QCOMPARE(f.dataSet.Stored()[0][1], Value("Zed"));
    QCOMPARE(f.Cell(0, 1), QString("Zed"));
    f.CheckCurrent();
}

void TestDBGrid::composedTextStartsEdit() {
    // A letter composed by an input method (a dead key, then a vowel) edits as a key does.
    Fixture f(2);
    f.Key(Qt::Key_Right);
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("\xc3\xa1"));
    QApplication::sendEvent(&f.View(), &composed);
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    QCOMPARE(f.Text(1), std::string("\xc3\xa1"));
}

void TestDBGrid::typedTextReachesAMoveFromElsewhere() {
    // A navigator's Next while the editor is open settles the row with what was typed.
    Fixture f(3);
    f.Key(Qt::Key_Right);
    f.Type("Q");
    f.Key(Qt::Key_End);  // in the editor: caret to the end, no move
    f.Type("r");
    f.dataSet.Next();
    QCOMPARE(f.dataSet.Stored()[0][1], Value("Qr"));
    QVERIFY(f.Editor() == nullptr);
    QCOMPARE(f.dataSet.RecNo(), 1);
    f.CheckCurrent();
    // A post from elsewhere closes the editor and leaves the typed value.
    f.Type("S");
    f.dataSet.Post();
    QVERIFY(f.Editor() == nullptr);
    QCOMPARE(f.dataSet.Stored()[1][1], Value("S"));
}

void TestDBGrid::textLongerThanTheFieldCannotBeTyped() {
    Fixture f(2);
    f.Key(Qt::Key_Right);
    f.Type(QString(45, QChar('w')));
    QCOMPARE(f.Editor()->text().size(), 40);
    QCOMPARE(f.Text(1), std::string(40, 'w'));
}

void TestDBGrid::fieldSizeCountsCharactersOfAnyPlane_data() {
    // CompanyName takes 40 characters. Text comes in by `how` after `typed` was typed (empty:
    // the keys go to the grid, "F2": into the read-only editor F2 opens) and the caret was
    // moved `left` characters left (-1: all selected). What does not fit is cut between whole
    // characters, where a cut at 40 UTF-16 units would fall inside an emoji.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("caret");  // in UTF-16 units
    QTest::newRow("41 emoji keys in the grid") << "" << 0 << "keys" << Emoji(41) << Emoji(40) << 80;
    QTest::newRow("41 emoji keys in a read-only editor")
        << "F2" << 0 << "keys" << Emoji(41) << Emoji(40) << 80;
    QTest::newRow("paste") << "a" << 0 << "paste" << Emoji(45) << "a" + Emoji(39) << 79;
    QTest::newRow("paste in the middle")
        << "ab" << 1 << "paste" << Emoji(45) << "a" + Emoji(38) + "b" << 77;
    QTest::newRow("paste over a selection")
        << "abc" << -1 << "paste" << Emoji(45) << Emoji(40) << 80;
    QTest::newRow("paste into a full field")
        << QString(40, 'w') << 0 << "paste" << Emoji(3) << QString(40, 'w') << 40;
    QTest::newRow("drop") << "a" << 0 << "drop" << Emoji(45) << "a" + Emoji(39) << 79;
    QTest::newRow("input method") << "a" << 0 << "input method" << Emoji(45) << "a" + Emoji(39)
                                  << 79;
    QTest::newRow("input method in the grid")
        << "" << 0 << "input method" << Emoji(45) << Emoji(40) << 80;
    QTest::newRow("mixed planes") << "a" << 0 << "paste"
                                  << QString::fromUtf8("\xC3\xA9\xE6\xBC\xA2").repeated(10) +
                                         Emoji(30)
                                  << "a" + QString::fromUtf8("\xC3\xA9\xE6\xBC\xA2").repeated(10) +
                                         Emoji(19)
                                  << 59;
}

void TestDBGrid::fieldSizeCountsCharactersOfAnyPlane() {
    QFETCH(QString, typed);
    QFETCH(int, left);
    QFETCH(QString, how);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QFETCH(int, caret);
    Fixture f(2);
    f.Key(Qt::Key_Right);
    if (typed == "F2") {
        f.Key(Qt::Key_F2);
        QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    } else if (!typed.isEmpty()) {
        f.Type(typed);
        QCOMPARE(f.Editor()->text(), typed);
    }
    if (left < 0) {
        f.Key(Qt::Key_A, Qt::ControlModifier);
    }
    for (int i = 0; i < left; ++i) {
        f.Key(Qt::Key_Left);
    }
    QWidget* target = QApplication::focusWidget();
    QVERIFY(target != nullptr);
    if (how == "keys") {
        f.TypeKeys(text);
    } else if (how == "paste") {
        QGuiApplication::clipboard()->setText(text);
        f.Key(Qt::Key_V, Qt::ControlModifier);
    } else if (how == "drop") {
        QMimeData data;
        data.setText(text);
        const QPoint end(target->width() - 2, target->height() / 2);
        QDragEnterEvent enter(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(end, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    } else {
        QInputMethodEvent composed;
        composed.setCommitString(text);
        QApplication::sendEvent(target, &composed);
    }
    QVERIFY(f.Editor() != nullptr);
    QCOMPARE(f.Editor()->text(), expected);
    QCOMPARE(f.Editor()->cursorPosition(), caret);
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    f.Key(Qt::Key_Down);  // posts the row
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.dataSet.Stored()[0][1], Value(expected.toStdString()));
}

void TestDBGrid::storedTextLongerThanTheFieldIsKeptWhole() {
    // Written by another program: 45 characters in a 40-character field. Showing it in the
    // editor neither cuts it nor lets it grow; leaving the cell unchanged writes nothing.
    const std::string stored = Emoji(45).toStdString();
    Fixture f(MemoryDataSet::ShipperColumns(),
              {{Value(1), Value(stored), Value()}, {Value(2), Value("Next"), Value()}});
    f.Key(Qt::Key_Right);
    f.Key(Qt::Key_F2);
    QCOMPARE(f.Editor()->text(), Emoji(45));
    f.Key(Qt::Key_End);
    f.TypeKeys("y");  // edits the row; no room for it
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    QCOMPARE(f.Editor()->text(), Emoji(45));
    f.Key(Qt::Key_Down);
    QCOMPARE(f.dataSet.RecNo(), 1);
    QCOMPARE(f.dataSet.Stored()[0][1], Value(stored));
}

void TestDBGrid::invalidTextTypedBackToWhatWasShownIsKeptByteForByte() {
    // Written by another program: byte E9 alone is no UTF-8, shown as a replacement character.
    // A letter typed and taken back leaves the text as shown: the stored bytes stay as they were.
    const std::string stored = "Caf\xE9";
    Fixture f(MemoryDataSet::ShipperColumns(),
              {{Value(1), Value(stored), Value()}, {Value(2), Value("Next"), Value()}});
    f.Key(Qt::Key_Right);
    f.Key(Qt::Key_F2);
    QCOMPARE(f.Editor()->text(), QString::fromUtf8("Caf\xEF\xBF\xBD"));
    f.Key(Qt::Key_End);
    f.TypeKeys("x");
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    f.Key(Qt::Key_Backspace);
    f.Key(Qt::Key_Down);
    QCOMPARE(f.dataSet.RecNo(), 1);
    QCOMPARE(f.dataSet.Stored()[0][1], Value(stored));
    // A real change writes the text as typed.
    f.Key(Qt::Key_Up);
    f.Key(Qt::Key_F2);
    f.Key(Qt::Key_End);
    f.TypeKeys("s");
    f.Key(Qt::Key_Down);
    QCOMPARE(f.dataSet.Stored()[0][1], Value(std::string("Caf\xEF\xBF\xBDs")));
}

void TestDBGrid::undoTakesBackACutPaste() {
    Fixture f(2);
    f.Key(Qt::Key_Right);
    f.Type("ab");
    f.Key(Qt::Key_Left);
    QGuiApplication::clipboard()->setText(Emoji(45));
    f.Key(Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(f.Editor()->text(), "a" + Emoji(38) + "b");
    f.Key(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Editor()->text(), QString("ab"));
    QCOMPARE(f.Editor()->cursorPosition(), 1);
    QCOMPARE(f.Text(1), std::string("ab"));
}

void TestDBGrid::twoEscapes() {
    Fixture f(3);
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Right);
    f.Type("Zed");
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    // First Escape: the cell is back to its value, the row still being edited.
    f.Key(Qt::Key_Escape);
    QVERIFY(f.Editor() != nullptr);
    QCOMPARE(f.Editor()->text(), QString("Carrier 2"));
    QCOMPARE(f.Text(1), std::string("Carrier 2"));
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    // Second Escape: the pending row is cancelled.
    f.Key(Qt::Key_Escape);
    QVERIFY(f.Editor() == nullptr);
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.dataSet.RecNo(), 1);
    QCOMPARE(f.dataSet.Stored()[1][1], Value("Carrier 2"));
    QCOMPARE(f.Glyph(), DBGridIndicator::Glyph::Arrow);
    QVERIFY(f.View().hasFocus());
}

void TestDBGrid::escapeAfterTabCancelsTheWholeRow() {
    Fixture f(2);
    f.Key(Qt::Key_Right);
    f.Type("Alpha");
    f.Key(Qt::Key_Tab);  // CompanyName written, now in Phone
    QCOMPARE(f.Column(), 2);
    QCOMPARE(f.Cell(0, 1), QString("Alpha"));
    f.Type("99");
    f.Key(Qt::Key_Escape);  // Phone back to its value
    QCOMPARE(f.Text(2), std::string("(11) 5555-1001"));
    QCOMPARE(f.Text(1), std::string("Alpha"));
    f.Key(Qt::Key_Escape);  // the whole row cancelled
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.Cell(0, 1), QString("Carrier 1"));
}

void TestDBGrid::conversionErrorKeepsTheEditor() {
    // The refusal is shown in the error box from the key handler; the editor keeps the text.
    qv::TApplication application(kProgram);
    Fixture f(NumberColumns(), {{Value(1), Value(5)}, {Value(2), Value(7)}});
    f.Key(Qt::Key_Right);
    f.Type("12a");
    const QString refusal = BoxText("'12a' is not a valid integer value for field 'Weight'");
    QCOMPARE(ErrorBox([&] { f.Key(Qt::Key_Return); }).text, refusal);
    QVERIFY(f.Editor() != nullptr);
    QCOMPARE(f.Editor()->text(), QString("12a"));
    QCOMPARE(ErrorBox([&] { f.Key(Qt::Key_Down); }).text, refusal);
    QCOMPARE(f.dataSet.RecNo(), 0);
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    f.Key(Qt::Key_Backspace);
    f.Key(Qt::Key_Down);
    QCOMPARE(f.dataSet.Stored()[0][1], Value(12));
    QCOMPARE(f.dataSet.RecNo(), 1);
}

void TestDBGrid::postFromElsewhereSeesUnconvertedText() {
    // A navigator's Post or Next while the editor holds text that does not convert is refused
    // with the conversion error; nothing is written and the text stays for the user to correct.
    Fixture f(NumberColumns(), {{Value(1), Value(5)}, {Value(2), Value(7)}});
    f.Key(Qt::Key_Right);
    f.Type("12a");
    QVERIFY_THROWS_EXCEPTION(qv::EConvertError, f.dataSet.Post());
    QVERIFY_THROWS_EXCEPTION(qv::EConvertError, f.dataSet.Next());
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    QCOMPARE(f.dataSet.RecNo(), 0);
    QCOMPARE(f.dataSet.Stored()[0][1], Value(5));
    QVERIFY(f.Editor() != nullptr);
    QCOMPARE(f.Editor()->text(), QString("12a"));
    f.Key(Qt::Key_Backspace);
    f.dataSet.Post();
    QCOMPARE(f.dataSet.Stored()[0][1], Value(12));
}

void TestDBGrid::f2AndEnterEditInPlace() {
    Fixture f(2);
    f.Key(Qt::Key_Right);
    f.Key(Qt::Key_F2);  // opens the editor; the row is still browsed
    QVERIFY(f.Editor() != nullptr);
    QCOMPARE(f.Editor()->text(), QString("Carrier 1"));
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    f.Key(Qt::Key_End);
    f.Type("!");  // the first change edits the row
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    f.Key(Qt::Key_Return);  // writes the cell and closes the editor; the row stays pending
    QVERIFY(f.Editor() == nullptr);
    QCOMPARE(f.Text(1), std::string("Carrier 1!"));
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    f.Key(Qt::Key_Return);  // Enter opens it again
    QVERIFY(f.Editor() != nullptr);
    f.Key(Qt::Key_Escape);  // unchanged text: cancels the row
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.Cell(0, 1), QString("Carrier 1"));
}

void TestDBGrid::editorOnAnEmptyTable_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("canModify");
    QTest::addColumn<bool>("opens");
    QTest::newRow("F2 starts a new row") << int(Qt::Key_F2) << false << true << true;
    QTest::newRow("Enter starts a new row") << int(Qt::Key_Return) << false << true << true;
    QTest::newRow("keypad Enter starts a new row") << int(Qt::Key_Enter) << true << true << true;
}

void TestDBGrid::editorOnAnEmptyTable() {
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(bool, canModify);
    QFETCH(bool, opens);
    Fixture f(0, canModify);
    f.Key(Qt::Key_Right);
    f.Key(Qt::Key(key), keypad ? Qt::KeypadModifier : Qt::NoModifier);
    if (!opens) {
        QCOMPARE(f.dataSet.State(), DataSetState::Browse);
        QVERIFY(f.Editor() == nullptr);
        QCOMPARE(f.Model().Rows(), 0);
        return;
    }
    // The editor opens on the new row, ready for typing.
    QCOMPARE(f.dataSet.State(), DataSetState::Insert);
    QCOMPARE(f.Model().Rows(), 1);
    QCOMPARE(f.Glyph(), DBGridIndicator::Glyph::Insert);
    QVERIFY(f.Editor() != nullptr);
    QVERIFY(!f.Editor()->isReadOnly());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.Editor()));
    f.CheckCurrent();
    f.Type("New");
    f.Key(Qt::Key_Return);  // writes the cell and closes the editor; the row stays pending
    QVERIFY(f.Editor() == nullptr);
    QCOMPARE(f.Text(1), std::string("New"));
    f.dataSet.Post();
    QCOMPARE(f.dataSet.Stored().size(), size_t(1));
    QCOMPARE(f.dataSet.Stored()[0][1], Value("New"));
}

// Keys, written "Key" or "Ctrl+Key" / "Shift+Key", separated by spaces.
void TestDBGrid::keys_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("bof");
    QTest::addColumn<bool>("eof");
    QTest::newRow("down") << "Down Down" << 2 << 0 << false << false;
    QTest::newRow("up from the first row sets the beginning flag")
        << "Up" << 0 << 0 << true << false;
    QTest::newRow("down then up to the first row") << "Down Up" << 0 << 0 << false << false;
    QTest::newRow("ctrl+end to the last row") << "Ctrl+End" << 29 << 0 << false << true;
    QTest::newRow("ctrl+home") << "Down Ctrl+Home" << 0 << 0 << true << false;
    QTest::newRow("end to the last column") << "Right End" << 0 << 2 << true << false;
    QTest::newRow("home to the first column") << "End Home" << 0 << 0 << true << false;
    QTest::newRow("left at the first column stays") << "Left" << 0 << 0 << true << false;
    QTest::newRow("tab across the row into the next") << "Tab Tab Tab" << 1 << 0 << false << false;
    QTest::newRow("shift+tab back into the previous row")
        << "Down Shift+Tab" << 0 << 2 << false << false;
    QTest::newRow("page down by a page") << "PgDown" << -1 << 0 << false << false;
    QTest::newRow("page down past the end stops on the last row")
        << "PgDown PgDown PgDown PgDown" << 29 << 0 << false << true;
    QTest::newRow("page up past the beginning") << "PgDown PgUp PgUp" << 0 << 0 << true << false;
}

void TestDBGrid::keys() {
    QFETCH(QString, keys);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, bof);
    QFETCH(bool, eof);
    Fixture f(30);
    f.Keys(keys);
    if (row < 0) {
        row = f.View().viewport()->height() / f.View().Indicator().defaultSectionSize();
        QVERIFY(row > 1 && row < 29);
    }
    QCOMPARE(f.dataSet.RecNo(), row);
    QCOMPARE(f.Column(), column);
    QCOMPARE(f.dataSet.Bof(), bof);
    QCOMPARE(f.dataSet.Eof(), eof);
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    f.CheckCurrent();
    QVERIFY(f.View().visualRect(f.View().currentIndex()).intersects(f.View().viewport()->rect()));
}

void TestDBGrid::downOnLastRowAppendsAndUntouchedRowIsDropped() {
    Fixture f(3);
    f.Key(Qt::Key_End, Qt::ControlModifier);
    f.Key(Qt::Key_Down);  // a new row at the end
    QCOMPARE(f.dataSet.State(), DataSetState::Insert);
    QCOMPARE(f.dataSet.RecNo(), 3);
    QCOMPARE(f.Model().Rows(), 4);
    f.Key(Qt::Key_Down);  // nothing below an untouched new row
    QCOMPARE(f.dataSet.RecNo(), 3);
    QCOMPARE(f.Model().Rows(), 4);
    f.Key(Qt::Key_Up);  // leaving it untouched drops it
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.dataSet.RecNo(), 2);
    QCOMPARE(f.Model().Rows(), 3);
    f.CheckCurrent();

    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Right);
    f.Type("Fresh");
    f.Key(Qt::Key_Up);  // typed into: posted
    QCOMPARE(f.dataSet.Stored().size(), size_t(4));
    QCOMPARE(f.dataSet.Stored()[3][1], Value("Fresh"));
    QCOMPARE(f.Cell(3, 0), QString("4"));  // the generated key shown
    QCOMPARE(f.dataSet.RecNo(), 2);
    f.CheckCurrent();

    // Insert puts a new row before the current one; clicking a row below it drops it.
    f.Key(Qt::Key_Insert);
    QCOMPARE(f.dataSet.RecNo(), 2);
    QCOMPARE(f.Cell(3, 1), QString("Carrier 3"));
    f.ClickCell(4, 1);
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.Model().Rows(), 4);
    QCOMPARE(f.Cell(f.dataSet.RecNo(), 1), QString("Fresh"));
    f.CheckCurrent();
}

void TestDBGrid::leavingTheGridDropsAnUntouchedNewRow() {
    Fixture f(3);
    f.Key(Qt::Key_Insert);
    QCOMPARE(f.Model().Rows(), 4);
    f.Key(Qt::Key_Tab, Qt::ControlModifier);  // Ctrl+Tab leaves the grid
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.other));
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.Model().Rows(), 3);

    // A new row with a typed value stays pending when the focus leaves, with the editor's text.
    f.grid.Widget()->setFocus(Qt::TabFocusReason);
    f.Key(Qt::Key_Insert);
    f.Key(Qt::Key_Right);
    f.Type("Kept");
    f.other->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.dataSet.State(), DataSetState::Insert);
    QCOMPARE(f.Text(1), std::string("Kept"));
    QVERIFY(f.Editor() != nullptr);
    f.grid.Widget()->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.Editor()));
}

void TestDBGrid::ctrlShiftTabLeavesTheGridBackwards() {
    // Backwards from the cell or from its editor, with the typed text written to the row.
    Fixture f(3);
    auto* before = new QLineEdit(&f.window);  // last in the focus chain: before the grid
    before->setGeometry(220, 320, 200, 20);
    before->show();
    const QKeyCombination backwards[] = {Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Backtab,
                                         Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Tab};
    for (const QKeyCombination keys : backwards) {
        f.grid.Widget()->setFocus(Qt::TabFocusReason);
        f.Key(Qt::Key_Home);
        f.Key(Qt::Key_Right);
        f.Key(keys.key(), keys.keyboardModifiers());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(before));
        QCOMPARE(f.Column(), 1);
        f.grid.Widget()->setFocus(Qt::TabFocusReason);
        f.Type("x");
        f.Key(keys.key(), keys.keyboardModifiers());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(before));
        QVERIFY(f.Editor() == nullptr);
        QCOMPARE(f.Text(1), std::string("x"));
        QCOMPARE(f.dataSet.State(), DataSetState::Edit);
        f.dataSet.Cancel();
    }
}

void TestDBGrid::refusedPostOnAMoveKeepsTheRow() {
    qv::TApplication application(kProgram);
    Fixture f(4);
    f.Key(Qt::Key_Right);
    f.Type("Bad");
    f.dataSet.RefuseWrites("The database refused the row");
    // Down, clicks on another row and Ctrl+End all settle the row: each post is refused, and
    // each refusal is shown in the error box.
    const QString refusal = BoxText("The database refused the row");
    QCOMPARE(ErrorBox([&] { f.Key(Qt::Key_Down); }).text, refusal);
    QCOMPARE(ErrorBox([&] { f.ClickCell(2, 2); }).text, refusal);
    QCOMPARE(ErrorBox([&] { f.ClickIndicator(3); }).text, refusal);
    QCOMPARE(ErrorBox([&] { f.Key(Qt::Key_End, Qt::ControlModifier); }).text, refusal);
    QCOMPARE(f.dataSet.RecNo(), 0);
    QCOMPARE(f.Column(), 1);
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    QCOMPARE(f.Text(1), std::string("Bad"));
    QCOMPARE(f.Cell(0, 1), QString("Bad"));
    QCOMPARE(f.dataSet.Stored()[0][1], Value("Carrier 1"));
    QCOMPARE(f.Glyph(), DBGridIndicator::Glyph::Edit);
    f.CheckCurrent();

    f.dataSet.AcceptWrites();
    f.ClickCell(2, 2);
    QCOMPARE(f.dataSet.RecNo(), 2);
    QCOMPARE(f.Column(), 2);
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.dataSet.Stored()[0][1], Value("Bad"));
    f.CheckCurrent();
    f.ClickIndicator(3);
    QCOMPARE(f.dataSet.RecNo(), 3);
    QCOMPARE(f.Column(), 2);
    f.CheckCurrent();
}

void TestDBGrid::ctrlDeleteAskedFirst_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("rowsAfter");
    QTest::newRow("cancel leaves the row") << "Cancel" << 3;
    QTest::newRow("ok deletes it") << "OK" << 2;
}

void TestDBGrid::ctrlDeleteAskedFirst() {
    QFETCH(QString, answer);
    QFETCH(int, rowsAfter);
    Fixture f(3);
    f.Key(Qt::Key_Down);
    {
        ModalBox box = ModalBox::Press(answer);
        f.Key(Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY2(box.Answered(), qPrintable(box.Error()));
        QCOMPARE(box.Seen().caption, QString("Confirm"));
        QCOMPARE(box.Seen().text, QString("Delete record?"));
    }
    QCOMPARE(int(f.dataSet.Stored().size()), rowsAfter);
    QCOMPARE(f.Model().Rows(), rowsAfter);
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.dataSet.RecNo(), 1);
    QCOMPARE(f.Cell(1, 1), rowsAfter == 3 ? QString("Carrier 2") : QString("Carrier 3"));
    f.CheckCurrent();
}

void TestDBGrid::readOnlyTable() {
    Fixture f(3, false);
    QVERIFY(!(f.Model().flags(f.Model().index(0, 1)) & Qt::ItemIsEditable));
    // Looking around changes nothing and says nothing.
    f.Keys("Right Down Ctrl+End Up PgUp Ctrl+Home End Tab Escape");
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.Model().Rows(), 3);
    QCOMPARE(f.dataSet.RecNo(), 1);
    f.CheckCurrent();
}

void TestDBGrid::refusalsOnATableThatCannotBeModified_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("before");     // keys that lead to the refused one
    QTest::addColumn<QString>("key");        // the refused key
    QTest::addColumn<QString>("operation");  // the data set's operation the key asks for
    QTest::newRow("typing") << 3 << "Right"
                            << "Z"
                            << "edit";
    QTest::newRow("typing into the generated key") << 3 << ""
                                                   << "Z"
                                                   << "edit";
    QTest::newRow("typing on an empty table") << 0 << "Right"
                                              << "Z"
                                              << "edit";
    QTest::newRow("F2") << 3 << "Right"
                        << "F2"
                        << "edit";
    QTest::newRow("F2 on an empty table") << 0 << "Right"
                                          << "F2"
                                          << "edit";
    QTest::newRow("Enter") << 3 << "Right"
                           << "Return"
                           << "edit";
    QTest::newRow("Enter on an empty table") << 0 << "Right"
                                             << "Return"
                                             << "edit";
    QTest::newRow("Insert") << 3 << "Down"
                            << "Ins"
                            << "insert";
    QTest::newRow("Insert on an empty table") << 0 << ""
                                              << "Ins"
                                              << "insert";
    QTest::newRow("Ctrl+Delete, without asking first") << 3 << "Down"
                                                       << "Ctrl+Del"
                                                       << "delete";
    QTest::newRow("Down on the last row") << 3 << "Ctrl+End"
                                          << "Down"
                                          << "append";
    QTest::newRow("Down on an empty table") << 0 << ""
                                            << "Down"
                                            << "append";
    QTest::newRow("Tab off the end of the last row") << 3 << "Ctrl+End End"
                                                     << "Tab"
                                                     << "append";
}

void TestDBGrid::refusalsOnATableThatCannotBeModified() {
    // Each attempt to change the table is refused by the data set, and its refusal, with its
    // reason, reaches the person in the run-time error box; nothing changes.
    QFETCH(int, rows);
    QFETCH(QString, before);
    QFETCH(QString, key);
    QFETCH(QString, operation);
    qv::TApplication application(kProgram);
    Fixture f(rows, false);
    std::string refusal;
    try {
        if (operation == "insert") {
            f.dataSet.Insert();
        } else if (operation == "append") {
            f.dataSet.Append();
        } else if (operation == "delete") {
            f.dataSet.Delete();
        } else {
            f.dataSet.Edit();
        }
    } catch (const qv::EDatabaseError& error) {
        refusal = error.what();
    }
    QVERIFY2(!refusal.empty(), "the data set did not refuse the change");
    f.Keys(before);
    const int row = f.dataSet.RecNo();
    const int column = f.Column();

    const SeenBox seen = ErrorBox([&] { f.Keys(key); });
    QCOMPARE(seen.text, BoxText(refusal));
    QCOMPARE(seen.caption, QString::fromStdString(application.Title()));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.dataSet.RecNo(), row);
    QCOMPARE(f.Column(), column);
    QCOMPARE(f.Model().Rows(), rows);
    QCOMPARE(int(f.dataSet.Stored().size()), rows);
    QCOMPARE(f.dataSet.Writes(), 0);
    QVERIFY(f.Editor() == nullptr);
    QTRY_VERIFY(f.View().hasFocus());
}

void TestDBGrid::requiredFieldGetsTheFocus() {
    // A new row with the required CompanyName left empty, the focus elsewhere: the navigator's
    // Post is refused, and the grid is left on CompanyName with the focus, the typed Phone kept.
    qv::TApplication application(kProgram);
    Fixture f(3);
    auto& navigator = f.root.CreateComponent<qv::TDBNavigator>();
    navigator.Widget()->setParent(&f.window);
    navigator.SetBounds(8, 350, 360, 18);
    navigator.SetDataSource(&f.source);
    navigator.Widget()->show();
    f.Keys("Down Ins Right Right");
    f.Type("555");
    QCOMPARE(f.Column(), 2);
    f.other->setFocus(Qt::TabFocusReason);
    QCOMPARE(f.dataSet.State(), DataSetState::Insert);

    const SeenBox seen = ErrorBox(
        [&] { QTest::mouseClick(navigator.Button(qv::TNavigateBtn::nbPost), Qt::LeftButton); });
    QCOMPARE(seen.text, BoxText("Field 'CompanyName' must have a value"));
    QCOMPARE(f.Column(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&f.View()));
    QCOMPARE(f.dataSet.State(), DataSetState::Insert);
    QCOMPARE(f.dataSet.RecNo(), 1);
    QCOMPARE(f.Text(2), std::string("555"));
    QVERIFY(f.Editor() == nullptr);
    f.CheckCurrent();

    // The person types the name where the focus is, and the row posts.
    f.Type("Acme");
    f.Key(Qt::Key_Down);
    QCOMPARE(f.dataSet.Stored().size(), size_t(4));
    QCOMPARE(f.dataSet.Stored().back()[1], Value("Acme"));
    QCOMPARE(f.dataSet.Stored().back()[2], Value("555"));
    QCOMPARE(f.Cell(1, 1), QString("Acme"));
    navigator.SetDataSource(nullptr);
}

// The names of the grid's row headers, top to bottom, as assistive technology reads them.
QStringList RowHeaderNames(QAccessibleInterface& table) {
    QStringList names;
    for (int i = 0; i < table.childCount(); ++i) {
        QAccessibleInterface* child = table.child(i);
        if (child != nullptr && child->role() == QAccessible::RowHeader) {
            names.append(child->text(QAccessible::Name));
        }
    }
    return names;
}

void TestDBGrid::whatAssistiveTechnologyReads() {
    std::vector<std::vector<Value>> rows = MemoryDataSet::ShipperRows(2);
    rows.push_back({Value(3), Value(""), Value()});
    Fixture f(MemoryDataSet::ShipperColumns(), std::move(rows));
    f.dataSet.SetSourceName("Shippers");
    f.dataSet.Close();
    f.dataSet.Open();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&f.View());
    QVERIFY(table != nullptr && table->tableInterface() != nullptr);
    QCOMPARE(table->role(), QAccessible::Table);
    QCOMPARE(table->text(QAccessible::Name), QString("Shippers"));

    // A NULL cell is said, though blank on screen; an empty text is not.
    const auto cellName = [table](int row, int column) {
        return table->tableInterface()->cellAt(row, column)->text(QAccessible::Name);
    };
    QCOMPARE(cellName(0, 1), QString("Carrier 1"));
    QCOMPARE(cellName(2, 0), QString("3"));
    QCOMPARE(cellName(2, 1), QString(""));
    QCOMPARE(cellName(2, 2), QString("no value"));
    QCOMPARE(f.Cell(2, 2), QString(""));

    // The current row's header says its state, as the indicator's glyph shows it.
    QCOMPARE(RowHeaderNames(*table), QStringList({"Current row", "", ""}));
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_Right);
    QCOMPARE(RowHeaderNames(*table), QStringList({"", "Current row", ""}));
    f.Type("X");
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    QCOMPARE(RowHeaderNames(*table), QStringList({"", "Editing", ""}));

    // The editor is editable text, named after its column, holding what was typed.
    QVERIFY(f.Editor() != nullptr);
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(f.Editor());
    QCOMPARE(editor->role(), QAccessible::EditableText);
    QCOMPARE(editor->text(QAccessible::Name), QString("CompanyName"));
    QVERIFY(editor->state().editable && editor->state().focused);
    QVERIFY(editor->textInterface() != nullptr);
    QCOMPARE(editor->textInterface()->text(0, editor->textInterface()->characterCount()),
             QString("X"));

    f.Key(Qt::Key_Escape);
    f.Key(Qt::Key_Escape);
    f.Key(Qt::Key_Insert);  // a new row before the second
    QCOMPARE(RowHeaderNames(*table), QStringList({"", "New row", "", ""}));

    // Without a data set the grid has no name.
    f.grid.SetDataSource(nullptr);
    QCOMPARE(table->text(QAccessible::Name), QString());
}

void TestDBGrid::ctrlCCopiesTheCell_data() {
    QTest::addColumn<QString>("keys");  // before Ctrl+C; "type:word" types the word
    QTest::addColumn<bool>("canModify");
    QTest::addColumn<QString>("copied");
    QTest::addColumn<bool>("editorOpen");

    QTest::newRow("a key") << "" << true << "1" << false;
    QTest::newRow("a name") << "Right" << true << "Carrier 1" << false;
    QTest::newRow("NULL copies as empty") << "Down End" << true << "" << false;
    QTest::newRow("an empty text") << "Down Right" << true << "" << false;
    QTest::newRow("on a read-only table") << "Right" << false << "Carrier 1" << false;
    QTest::newRow("the pending value once the editor closed")
        << "Right type:Novo Return" << true << "Novo" << false;
    QTest::newRow("in the editor, its selection")
        << "Right F2 End Shift+Left Shift+Left" << true << " 1" << true;
}

void TestDBGrid::ctrlCCopiesTheCell() {
    QFETCH(QString, keys);
    QFETCH(bool, canModify);
    QFETCH(QString, copied);
    QFETCH(bool, editorOpen);

    std::vector<std::vector<Value>> rows = MemoryDataSet::ShipperRows(1);
    rows.push_back({Value(2), Value(""), Value()});
    Fixture f(MemoryDataSet::ShipperColumns(), std::move(rows), canModify);
    for (const QString& token : keys.split(' ', Qt::SkipEmptyParts)) {
        if (token.startsWith("type:")) {
            f.Type(token.mid(5));
            continue;
        }
        const QKeySequence sequence(token);
        QVERIFY2(sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown, qPrintable(token));
        f.Key(sequence[0].key(), sequence[0].keyboardModifiers());
    }
    const DataSetState state = f.dataSet.State();
    QGuiApplication::clipboard()->setText("before");
    f.Key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(f.Editor() != nullptr, editorOpen);
    QCOMPARE(f.dataSet.State(), state);  // copying starts no edit
}

void TestDBGrid::scrollingMovesTheWindowNotTheCurrentRow() {
    Fixture f(1000);
    QScrollBar& bar = *f.View().verticalScrollBar();
    const int page = bar.pageStep();
    QVERIFY(page > 3);
    QCOMPARE(bar.maximum(), 1000 - page);
    QVERIFY(f.Model().rowCount() <= page + 1);  // a screenful of model rows
    QCOMPARE(f.View().verticalHeader()->count(), f.Model().rowCount());

    bar.setValue(500);  // as a drag of the scroll bar does
    QCOMPARE(f.Model().Top(), 500);
    QCOMPARE(f.Model().data(f.Model().index(0, 1)).toString(), QString("Carrier 501"));
    QCOMPARE(f.dataSet.RecNo(), 0);
    QVERIFY(!f.View().currentIndex().isValid());  // the current row is not shown
    QCOMPARE(f.View().rowAt(0), 0);

    QWheelEvent wheel(QPointF(20, 20), f.View().viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f.View().viewport(), &wheel);
    QVERIFY(f.Model().Top() > 500);
    QCOMPARE(f.dataSet.RecNo(), 0);

    f.Key(Qt::Key_Down);  // a move brings the current row back into view
    QCOMPARE(f.dataSet.RecNo(), 1);
    QCOMPARE(f.Model().Top(), 1);
    f.CheckCurrent();
    f.ClickCell(3, 2);
    QCOMPARE(f.dataSet.RecNo(), 3);
    QCOMPARE(f.Column(), 2);
    f.ClickIndicator(2);
    QCOMPARE(f.dataSet.RecNo(), 2);
    f.CheckCurrent();

    bar.setValue(bar.maximum());
    QCOMPARE(f.Model().Top(), 1000 - page);
    QCOMPARE(f.Model().Cell(999, 1).toString(), QString("Carrier 1000"));
    f.Key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(f.Model().Top(), 1000 - page);
    f.CheckCurrent();
}

void TestDBGrid::aLongTextShowsItsStartAndIsNeverCut() {
    qv::TApplication application(kProgram);
    // A text of 20 million characters, its first line break after 5000 of them, beside one
    // of 20000 characters on two lines, and one short enough for the editor.
    std::string longText(20'000'000, 'a');
    longText[5000] = '\n';
    const std::string lines = std::string(10000, 'b') + "\r\n" + std::string(9998, 'c');
    Fixture f({{"ID", FieldType::AutoInc, 0, false, true, true, false},
               {"Notes", FieldType::String, 0, false, false, false, false}},
              {{Value(1), Value(longText)}, {Value(2), Value(lines)}, {Value(3), Value("short")}});
    f.Key(Qt::Key_Right);
    QCOMPARE(f.Column(), 1);

    // Shown: the first kShownCharacters characters of the first line, whatever the rest is.
    QCOMPARE(f.Cell(0, 1), QString(qv::kShownCharacters, 'a'));
    QCOMPARE(f.Cell(1, 1), QString(qv::kShownCharacters, 'b'));
    f.View().viewport()->grab();
    f.Keys("Down Up");
    QCOMPARE(f.dataSet.RecNo(), 0);

    // Copied whole.
    f.Key(Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text().size(), qsizetype(longText.size()));

    // Too long for the in-place editor, which would cut it: refused, the value kept whole.
    const QString refusal = BoxText(
        "The value of field 'Notes' is too long to be edited in the grid (more than "
        "32767 characters).");
    QCOMPARE(ErrorBox([&] { f.Type("x"); }).text, refusal);
    QCOMPARE(ErrorBox([&] { f.Key(Qt::Key_F2); }).text, refusal);
    QVERIFY(f.Editor() == nullptr);
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QCOMPARE(f.dataSet.Stored()[0][1], Value(longText));

    // A text the editor holds is edited in place, all of it.
    f.Key(Qt::Key_Down);
    f.Key(Qt::Key_F2);
    QVERIFY(f.Editor() != nullptr);
    QCOMPARE(f.Editor()->text(), QString::fromStdString(lines));
    f.Key(Qt::Key_End);
    f.Type("d");
    f.Key(Qt::Key_Down);  // posts
    QCOMPARE(f.dataSet.Stored()[1][1], Value(lines + "d"));
}

void TestDBGrid::onlyShownRowsAreRead() {
    const int rows = 1000000;
    std::vector<std::vector<Value>> values;
    values.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        values.push_back({Value(i + 1)});
    }
    Fixture f({{"N", FieldType::Integer, 0, false, false, true, false}}, std::move(values));
    QCOMPARE(f.Model().Rows(), rows);
    const int shown = f.View().viewport()->height() / f.View().Indicator().defaultSectionSize();

    f.Model().ResetReadStats();
    f.View().viewport()->grab();
    QVERIFY(f.Model().Reads().values > 0);
    QCOMPARE(f.Model().Reads().firstRow, 0);
    QVERIFY(f.Model().Reads().lastRow <= shown + 1);

    f.Key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(f.dataSet.RecNo(), rows - 1);
    f.Model().ResetReadStats();
    f.View().viewport()->grab();
    QVERIFY(f.Model().Reads().firstRow >= rows - shown - 2);
    QCOMPARE(f.Model().Reads().lastRow, rows - 1);
    QVERIFY(f.Model().Reads().values <= 2 * (shown + 2));
}

// Reopens the fixture's table with its first `first` rows held, the others read in the
// background as `script` allows, taken in through the event loop as the program does it.
void ReopenReadingInBackground(Fixture& f, std::size_t first,
                               const std::shared_ptr<qv::test::ReadScript>& script) {
    qv::TDataSet::SetArrivalPoster(&qv::PostEvent);
    qv::TDataSet::SetRowWaiter(&qv::BusyWait::Until);
    f.dataSet.Close();
    f.dataSet.ReadInBackground(first, script);
    f.dataSet.Open();
}

// A table that opens reading in the background, before its window is first shown: the busy
// pointer is set once the grid has painted (loading it is no part of the first paint), and goes
// when the last row is held.
void TestDBGrid::theBusyPointerComesWithTheFirstPaint() {
    qv::TDataSet::SetArrivalPoster(&qv::PostEvent);
    qv::TDataSet::SetRowWaiter(&qv::BusyWait::Until);
    qv::TComponent root;
    auto& dataSet = root.CreateComponent<MemoryDataSet>(MemoryDataSet::ShipperColumns(),
                                                        MemoryDataSet::ShipperRows(500));
    auto& source = root.CreateComponent<qv::TDataSource>();
    auto& grid = root.CreateComponent<qv::TDBGrid>();
    QWidget window;  // after root: destroyed first, freeing the grid's widget with it
    window.resize(760, 400);
    grid.Widget()->setParent(&window);
    grid.SetBounds(8, 8, 633, 289);
    source.SetDataSet(&dataSet);
    grid.SetDataSource(&source);
    auto script = std::make_shared<qv::test::ReadScript>();
    dataSet.ReadInBackground(100, script);
    dataSet.Open();
    QVERIFY(dataSet.Reading());
    QWidget* cells = grid.View().viewport();
    QVERIFY(!cells->testAttribute(Qt::WA_SetCursor));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(cells->testAttribute(Qt::WA_SetCursor));
    QCOMPARE(cells->cursor().shape(), Qt::BusyCursor);
    script->Allow(400);
    QTRY_VERIFY(!dataSet.Reading());
    QTRY_VERIFY(!cells->testAttribute(Qt::WA_SetCursor));
}

void TestDBGrid::arrivingRowsGrowTheScrollRangeAndMoveNothing() {
    Fixture f(3000);
    auto script = std::make_shared<qv::test::ReadScript>();
    ReopenReadingInBackground(f, 100, script);
    QCOMPARE(f.Model().Rows(), 100);
    QCOMPARE(f.View().viewport()->cursor().shape(), Qt::BusyCursor);
    f.Keys("Down Down Down PgDown Right");
    f.Type("Abc");  // a cell being edited stays open, with its text, as rows arrive
    const int current = f.dataSet.RecNo();
    QVERIFY(current > 3);
    QScrollBar& bar = *f.View().verticalScrollBar();
    const int range = bar.maximum();
    const int scrolled = bar.value();
    const int top = f.Model().Top();
    QVERIFY(scrolled > 0);

    script->Allow(900);
    QTRY_COMPARE(f.Model().Rows(), 1000);
    QVERIFY(bar.maximum() > range);
    QCOMPARE(bar.value(), scrolled);
    QCOMPARE(f.Model().Top(), top);
    QCOMPARE(f.dataSet.RecNo(), current);
    f.CheckCurrent();
    QVERIFY(f.Editor() != nullptr);
    QCOMPARE(f.Editor()->text(), QString("Abc"));
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    QCOMPARE(f.View().viewport()->cursor().shape(), Qt::BusyCursor);
    f.Keys("Escape Escape");

    // An untouched new row near the last row held: a page down drops it and moves a whole page,
    // waiting for the rows below, not just to the last row held.
    f.dataSet.MoveTo(995);
    f.Key(Qt::Key_Insert);
    QCOMPARE(f.dataSet.State(), DataSetState::Insert);
    script->AllowLater(1000);
    f.Key(Qt::Key_PageDown);
    QCOMPARE(f.dataSet.State(), DataSetState::Browse);
    QVERIFY(f.dataSet.RecNo() > 1000);
    f.CheckCurrent();

    // Ctrl+End waits for the last row, however far it is still to come.
    script->AllowLater(qv::test::ReadScript::kAll);
    f.Key(Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(f.dataSet.RecNo(), 2999);
    QCOMPARE(f.Model().Rows(), 3000);
    QCOMPARE(f.Cell(2999, 1), QString("Carrier 3000"));
    f.CheckCurrent();
    QVERIFY(!f.dataSet.Reading());
    QVERIFY(!f.View().viewport()->testAttribute(Qt::WA_SetCursor));
    qv::TDataSet::SetRowWaiter(nullptr);
    qv::TDataSet::SetArrivalPoster(nullptr);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

void TestDBGrid::aWaitForRowsPaintsAndRefusesInput() {
    Fixture f(3000);
    auto script = std::make_shared<qv::test::ReadScript>();
    // What a timer saw while an operation waited for rows still to come: the busy pointer, the
    // grid repainted, and a typed key and a request to close the window both refused.
    struct Seen {
        bool busy = false;
        int paints = 0;
        bool stillOpen = false;
        bool ran = false;
    };
    auto during = [&](Seen& seen) {
        QTimer::singleShot(0, &f.window, [&] {
            seen.ran = true;
            const QCursor* cursor = QGuiApplication::overrideCursor();
            seen.busy = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
            PaintCounter counter(f.View().viewport());
            f.View().viewport()->repaint();
            seen.paints = counter.paints;
            QTest::keyClick(f.View().viewport(), Qt::Key_Z);  // would start an edit
            f.window.close();
            seen.stillOpen = f.window.isVisible();
            script->Allow(qv::test::ReadScript::kAll);
        });
    };
    for (const char* wait : {"Ctrl+End", "RecordCount"}) {
        ReopenReadingInBackground(f, 100, script);
        QVERIFY(f.dataSet.Reading());
        if (f.Column() == 0) {
            f.Key(Qt::Key_Right);  // a column a typed key edits
        }
        QCOMPARE(f.Column(), 1);
        script->AllowLater(50);  // a few more, by and by, but not the last
        Seen seen;
        during(seen);
        if (std::string(wait) == "Ctrl+End") {
            f.Key(Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(f.dataSet.RecNo(), 2999);
            f.CheckCurrent();
        } else {
            QCOMPARE(f.dataSet.RecordCount(), 3000);
        }
        QVERIFY2(seen.ran && seen.busy, wait);
        QVERIFY2(seen.paints > 0, wait);
        QVERIFY2(seen.stillOpen, wait);
        QCOMPARE(f.dataSet.State(), DataSetState::Browse);
        QCOMPARE(f.dataSet.Stored()[2999][1], Value("Carrier 3000"));
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        QVERIFY(f.window.isVisible());
        // RecordCount counts the rows still to be taken in; they are shown soon after.
        QTRY_COMPARE(f.Model().Rows(), 3000);
        script = std::make_shared<qv::test::ReadScript>();
    }
    f.Type("Z");  // input is taken again once the wait is over
    QCOMPARE(f.dataSet.State(), DataSetState::Edit);
    f.Key(Qt::Key_Escape);
    f.Key(Qt::Key_Escape);
    qv::TDataSet::SetRowWaiter(nullptr);
    qv::TDataSet::SetArrivalPoster(nullptr);
}

void TestDBGrid::aFailedReadingIsToldOnceAndTheTableRefusesChanges() {
    qv::TApplication application(kProgram);
    Fixture f(3000);
    auto script = std::make_shared<qv::test::ReadScript>();
    ReopenReadingInBackground(f, 100, script);
    const std::string failure =
        "Cannot read the rows of table \"Shippers\" from the database \"big.db\" (file "
        "/data/big.db): the file is damaged.";
    {
        ModalBox box = ModalBox::Escape();
        script->Allow(400);
        script->FailAfterAllowed(failure);
        QTRY_VERIFY(box.Answered());
        QCOMPARE(
            box.Seen().text,
            BoxText(failure + " Only the first 500 rows were read: they are shown, and the table "
                              "cannot be changed, as they are not all of it."));
    }
    QCOMPARE(f.Model().Rows(), 500);
    QVERIFY(!f.dataSet.Reading());
    QVERIFY(!(f.Model().flags(f.Model().index(0, 1)) & Qt::ItemIsEditable));
    {
        ModalBox again = ModalBox::Escape(300);
        QTest::qWait(400);
        QVERIFY(!again.SawBox());  // told once
    }
    QCOMPARE(ErrorBox([&] { f.Key(Qt::Key_Z); }).text,
             BoxText("The data set cannot be changed: only its first 500 rows could be read."));
    qv::TDataSet::SetRowWaiter(nullptr);
    qv::TDataSet::SetArrivalPoster(nullptr);
}

void TestDBGrid::classDescription() {
    const qv::ClassInfo& info = qv::TDBGrid::StaticClassInfo();
    QCOMPARE(QString::fromStdString(info.name), QString("TDBGrid"));
    QVERIFY(info.create);
    QVERIFY(info.InheritsFrom(qv::TControl::StaticClassInfo()));
    for (const char* name :
         {"DataSource", "Left", "TabOrder", "Font.Name", "Font.Height", "TitleFont.Name",
          "TitleFont.Height", "TitleFont.Color", "TitleFont.Charset", "TitleFont.Style"}) {
        QVERIFY2(info.FindProperty(name) != nullptr, name);
    }
    QCOMPARE(info.FindProperty("DataSource")->type, qv::PropertyInfo::Type::Reference);

    // Read from a description inside a form: linked to its data source, the title row in the
    // title font, the cells in the form's font.
    (void)qv::TDataSource::StaticClassInfo();  // a form's published fields register these
    qv::TForm form;
    qv::ReadDescription(form, R"(object Form1: TForm
  Font.Height = -11
  object DataSource1: TDataSource
  end
  object DBGrid1: TDBGrid
    Left = 8
    Top = 8
    Width = 633
    Height = 289
    DataSource = DataSource1
    TitleFont.Height = -20
    TitleFont.Style = [fsBold]
  end
end
)",
                        "grid.form");
    auto* grid = dynamic_cast<qv::TDBGrid*>(form.FindComponent("DBGrid1"));
    QVERIFY(grid != nullptr);
    QCOMPARE(static_cast<qv::TComponent*>(grid->DataSource()), form.FindComponent("DataSource1"));
    QCOMPARE(grid->View().horizontalHeader()->font().pixelSize(), qv::TControl::Scale(20));
    QVERIFY(grid->View().horizontalHeader()->font().bold());
    QCOMPARE(grid->View().font().pixelSize(), qv::TControl::Scale(11));
    MemoryDataSet data(MemoryDataSet::ShipperColumns(), MemoryDataSet::ShipperRows(2));
    grid->DataSource()->SetDataSet(&data);
    data.Open();
    QCOMPARE(grid->View().GridModel().Rows(), 2);

    // A larger form font makes taller rows and wider columns.
    const int rowHeight = grid->View().Indicator().defaultSectionSize();
    const int nameWidth = grid->View().horizontalHeader()->sectionSize(1);
    form.Font().SetHeight(-22);
    form.FontChanged();
    QVERIFY(grid->View().Indicator().defaultSectionSize() > rowHeight);
    QVERIFY(grid->View().horizontalHeader()->sectionSize(1) > nameWidth);
    grid->DataSource()->SetDataSet(nullptr);
}

QTEST_MAIN(TestDBGrid)
#include "tst_dbgrid.moc"
