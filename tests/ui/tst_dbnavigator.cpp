// The record navigator on the offscreen platform: its buttons' layout and look, their enabling
// over states and positions, their actions, the delete confirmation box, and its description.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QtTest>

#include <memory>

#include "platform/core/ClassInfo.h"
#include "platform/core/Exceptions.h"
#include "platform/data/TDataSource.h"
#include "platform/ui/NavigatorButton.h"
#include "platform/ui/NavigatorGlyphs.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TControl.h"
#include "platform/ui/TDBNavigator.h"
#include "support/MemoryDataSet.h"
#include "support/ModalBox.h"

using qv::NavButtonBit;
using qv::TNavButtonSet;
using qv::TNavigateBtn;
using qv::test::MemoryDataSet;
using qv::test::ModalBox;

namespace {

// The navigator shows every button by default, so refresh has to be masked out; nine buttons then
// share a 360 wide bar at 40 each.
constexpr TNavButtonSet kFormButtons = qv::kAllNavButtons & ~NavButtonBit(TNavigateBtn::nbRefresh);

// One letter per button, first to cancel, in the enabling strings of the tests.
constexpr char kLetters[] = "FPNLIDEOC";
// Loops over the form's buttons run from 0 to 8, which covers exactly these nine because refresh
// is the last value of the enumeration.
constexpr int kFormButtonCount = 9;

// The cast is unchecked, so index must lie within 0 to kNavigateButtonCount - 1. kLetters and
// ButtonIndex both count in this same order.
TNavigateBtn Btn(int index) {
    return static_cast<TNavigateBtn>(index);
}

// A window holding an editor (standing in for the grid, which keeps the focus) and a navigator
// of the form's nine buttons, linked through a data source to an in-memory Shippers table.
struct Fixture {
    // Links the whole chain but leaves the table closed, so a test can look at the inactive state
    // first and must open the data set itself.
    Fixture(int rows, bool canModify)
        : dataSet(MemoryDataSet::ShipperColumns(), MemoryDataSet::ShipperRows(rows), canModify) {
        window.resize(400, 100);
        editor = new QLineEdit(&window);
        editor->setGeometry(0, 40, 200, 20);
        source.SetDataSet(&dataSet);
        // Parenting comes before window.show(), because a child added to a window already visible
        // stays hidden until it is shown itself.
        navigator.Widget()->setParent(&window);
        navigator.SetBounds(0, 0, 360, 18);
        navigator.SetVisibleButtons(kFormButtons);
        navigator.SetDataSource(&source);
        window.show();
        editor->setFocus();
    }

    QAbstractButton* Button(TNavigateBtn b) const { return navigator.Button(b); }

    // A letter per enabled button, '-' per disabled one.
    QString Enabling() const {
        // Position i of the result belongs to button i, so the string always has nine characters.
        // Three rows just opened give "--NLIDE--": nothing before the first row, nothing to post
        // or cancel.
        QString result;
        for (int i = 0; i < kFormButtonCount; ++i) {
            result += Button(Btn(i))->isEnabled() ? QChar(kLetters[i]) : QChar('-');
        }
        return result;
    }

    QWidget window;
    // Owned by the window as its child, so it needs no deletion here.
    QLineEdit* editor = nullptr;
    // Shared with the data set by the "reading" step; "later" and "fail" then steer that same
    // script while the reading goes on.
    std::shared_ptr<qv::test::ReadScript> script = std::make_shared<qv::test::ReadScript>();
    MemoryDataSet dataSet;
    // Declared between the data set and the navigator, so destruction runs navigator, source, data
    // set, and a link goes before what it points to.
    qv::TDataSource source;
    qv::TDBNavigator navigator;  // destroyed first: its widget leaves the window
};

// Gives -1 for a word that is no button, which RunSteps reports as an unknown step. The list must
// keep the order of TNavigateBtn, since the position is cast straight to it.
int ButtonIndex(const QString& word) {
    static const QStringList names = {"first",  "prior", "next", "last",   "insert",
                                      "delete", "edit",  "post", "cancel", "refresh"};
    return static_cast<int>(names.indexOf(word));
}

// Runs steps separated by spaces. Button names click the real button, which must be enabled
// (delete answers its box with OK); "open", "close", "type" (what a grid's keystroke does:
// auto-edit, then a new value), "disable" (the data source) and "detach" (the navigator) act on
// the data side; so do "reading" (the next open holds the first two rows, the others are read in
// the background as allowed), "later" (every row is allowed a little later, so the next step
// waits for them) and "fail" (the reading fails after the rows allowed, and is taken in).

void RunSteps(Fixture& f, const QString& steps) {
    // A failing QVERIFY leaves only this function, not the test that called it, so callers check
    // QTest::currentTestFailed() before they compare anything. An empty string runs no steps at
    // all.
    for (const QString& step : steps.split(u' ', Qt::SkipEmptyParts)) {
        if (step == "open") {
            f.dataSet.Open();
        } else if (step == "close") {
            f.dataSet.Close();
        } else if (step == "type") {
            // Works from browse, as in "open next type", and also when the row is already being
            // edited, as in "open edit type".
            QVERIFY(f.source.Edit());
            f.dataSet.SetFieldValue(1, qv::Value("Typed"));
        } else if (step == "disable") {
            f.source.SetEnabled(false);
        } else if (step == "detach") {
            f.navigator.SetDataSource(nullptr);
        } else if (step == "reading") {
            // Has to stand before "open", because it sets up how the next opening reads. With five
            // rows, "reading open" holds rows 0 and 1 at first.
            f.dataSet.ReadInBackground(2, f.script);
        } else if (step == "later") {
            // Has to stand before the step that needs the missing rows: in "reading open later
            // last", the click on last can only reach row 4 once they come.
            f.script->AllowLater(qv::test::ReadScript::kAll);
        } else if (step == "fail") {
            f.script->FailAfterAllowed("The file is damaged.");
            // Taking in rows can throw while the reading is still under way, so the loop catches
            // inside and goes on until the data set says the reading is over.
            while (f.dataSet.Reading()) {
                try {
                    f.dataSet.TakeArrivedRows();
                } catch (const qv::EDatabaseError&) {
                    // told once, as the program's error box would
                }
            }
        } else {
            const int index = ButtonIndex(step);
            QVERIFY2(index >= 0, qPrintable("unknown step " + step));
            QAbstractButton* button = f.Button(Btn(index));
            // A click on a disabled button does nothing, so without this check a wrong enabling
            // would show up only later, as a puzzling state or row number.
            QVERIFY2(button->isEnabled(), qPrintable(step + " is disabled after " + f.Enabling()));
            if (Btn(index) == TNavigateBtn::nbDelete) {
                // The box must be awaited before the click, because the click does not return
                // until the modal box has been answered.
                ModalBox box = ModalBox::Press("OK");
                QTest::mouseClick(button, Qt::LeftButton);
                QVERIFY2(box.Answered(), qPrintable(box.Error()));
            } else {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
    }
}

}  // namespace

// Qt Test runs the private slots in order of declaration, and a slot with a matching _data slot
// once per row. The class has no members or init(), so each test builds its own navigator and no
// state passes between them.
class TestDBNavigator : public QObject {
    Q_OBJECT

  private slots:
    void layout_data();
    void layout();
    void accessibleAndQuiet();
    void enabling_data();
    void enabling();
    void deleteConfirmation_data();
    void deleteConfirmation();
    void errorsReachTheErrorBox();
    void refreshSettlesAndRereads();
    void buttonsLeaveTheFocus();
    void keys_data();
    void keys();
    void deleteFromTheKeyboardAsksFirst();
    void nothingToPressTakesNoFocus();
    void assistiveTechnologySeesAToolBar();
    void glyphs();
    void classDescription();
};

// The width is the bar's 360 divided by the number of visible buttons, rounded down; what is left
// over goes to the two ends.
void TestDBNavigator::layout_data() {
    QTest::addColumn<TNavButtonSet>("visible");
    QTest::addColumn<int>("buttonWidth");
    QTest::addColumn<int>("firstLeft");  // the margin when the width does not divide evenly

    QTest::newRow("the form's nine") << kFormButtons << 40 << 0;
    QTest::newRow("all ten by default") << qv::kAllNavButtons << 36 << 0;
    // Two buttons that are not neighbours in the enumeration: last must start at 180, right after
    // first, with no gap for the hidden ones between.
    QTest::newRow("first and last")
        << (NavButtonBit(TNavigateBtn::nbFirst) | NavButtonBit(TNavigateBtn::nbLast)) << 180 << 0;
    // Nine less post and cancel leaves seven. The remainder of 3 is halved to a left margin of 1,
    // so the buttons start at 1, 52, 103 and so on.
    QTest::newRow("seven: 360 = 7 * 51 + 3")
        << (kFormButtons & ~NavButtonBit(TNavigateBtn::nbPost) &
            ~NavButtonBit(TNavigateBtn::nbCancel))
        << 51 << 1;
}

void TestDBNavigator::layout() {
    QFETCH(TNavButtonSet, visible);
    QFETCH(int, buttonWidth);
    QFETCH(int, firstLeft);

    qv::TDBNavigator navigator;
    // The full set is never assigned, so that row also proves it is what a new navigator starts
    // with.
    if (visible != qv::kAllNavButtons) {
        navigator.SetVisibleButtons(visible);
    }
    navigator.SetBounds(152, 480, 360, 18);
    navigator.Widget()->show();  // a hidden widget gets its resize only when shown
    QCOMPARE(navigator.Widget()->size(), QSize(qv::TControl::Scale(360), qv::TControl::Scale(18)));

    int left = firstLeft;
    // Goes over all ten buttons, and left advances only past shown ones, so a hidden button that
    // still took up room would shift the next comparison.
    for (int i = 0; i < qv::kNavigateButtonCount; ++i) {
        const QAbstractButton* button = navigator.Button(Btn(i));
        const bool shown = (visible & NavButtonBit(Btn(i))) != 0;
        // isHidden() tells whether the button itself was hidden, whatever the visibility of its
        // parent.
        QCOMPARE(button->isHidden(), !shown);
        if (shown) {
            QCOMPARE(button->geometry(), QRect(left, 0, buttonWidth, 18));
            left += buttonWidth;
        }
    }
}

// The buttons show only a glyph, so the accessible name is the one place where their meaning is
// put in words.
void TestDBNavigator::accessibleAndQuiet() {
    qv::TDBNavigator navigator;
    QSet<QString> names;
    for (int i = 0; i < qv::kNavigateButtonCount; ++i) {
        const QAbstractButton* button = navigator.Button(Btn(i));
        QVERIFY(!button->accessibleName().isEmpty());
        names.insert(button->accessibleName());
        QVERIFY(button->text().isEmpty());
        QVERIFY(button->toolTip().isEmpty());
        // No single button takes the focus; the navigator's own widget does that for all of them,
        // as the keys test shows.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    // The set drops duplicates, so a size of ten means that no two buttons share a name.
    QCOMPARE(names.size(), qv::kNavigateButtonCount);
    QCOMPARE(navigator.Button(TNavigateBtn::nbPost)->accessibleName(), QString("Post edit"));
}

// Each row gives a table, a list of steps and what must hold afterwards. A recNo of -1 means there
// is no current row, because the table is closed or empty; otherwise rows count from 0.
void TestDBNavigator::enabling_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("canModify");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("enabling");  // kLetters per enabled button
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("recNo");

    // clang-format off
    QTest::newRow("never opened")            << 3 << true << ""                  << "---------" << "inactive" << -1;
    QTest::newRow("closed again")            << 3 << true << "open close"        << "---------" << "inactive" << -1;
    // Opening places the data set at its start, so first and prior are off at once, without a
    // failed move.
    QTest::newRow("opened")                  << 3 << true << "open"              << "--NLIDE--" << "browse" << 0;
    QTest::newRow("last")                    << 3 << true << "open last"         << "FP--IDE--" << "browse" << 2;
    QTest::newRow("first after last")        << 3 << true << "open last first"   << "--NLIDE--" << "browse" << 0;
    QTest::newRow("next")                    << 3 << true << "open next"         << "FPNLIDE--" << "browse" << 1;
    // Arriving at row 0 by prior keeps first and prior enabled. Only a further prior that cannot
    // move, as in the next row, turns them off; first and open do so directly.
    QTest::newRow("prior reaches first row") << 3 << true << "open next prior"   << "FPNLIDE--" << "browse" << 0;
    QTest::newRow("prior at first row")      << 3 << true << "open next prior prior" << "--NLIDE--" << "browse" << 0;
    // The same holds at the other end: two nexts reach row 2 with next and last still on, and the
    // third, which stays on row 2, turns them off.
    QTest::newRow("next reaches last row")   << 3 << true << "open next next"    << "FPNLIDE--" << "browse" << 2;
    QTest::newRow("next at last row")        << 3 << true << "open next next next" << "FP--IDE--" << "browse" << 2;
    // The only row is both the first and the last, yet opening marks just the start; a next that
    // cannot move swaps which pair is off.
    QTest::newRow("one row")                 << 1 << true << "open"              << "--NLIDE--" << "browse" << 0;
    QTest::newRow("one row, next")           << 1 << true << "open next"         << "FP--IDE--" << "browse" << 0;
    // Without a row there is nothing to delete or move to, but insert and edit stay on, and edit
    // begins a new row as shown below.
    QTest::newRow("empty")                   << 0 << true << "open"              << "----I-E--" << "browse" << -1;
    QTest::newRow("empty, edit starts a row") << 0 << true << "open edit"        << "----I--OC" << "insert" << 0;
    // Editing turns edit off and post and cancel on, while moving, inserting and deleting stay
    // possible.
    QTest::newRow("edit")                    << 3 << true << "open edit"         << "--NLID-OC" << "edit" << 0;
    QTest::newRow("typing edits")            << 3 << true << "open next type"    << "FPNLID-OC" << "edit" << 1;
    // Posting on row 0 brings first and prior back, although "open edit" alone had them off: after
    // a post the data set no longer counts as being at its start.
    QTest::newRow("post")                    << 3 << true << "open edit type post" << "FPNLIDE--" << "browse" << 0;
    // Cancel does the same at the end of the table: last had turned next and last off, and after
    // the cancel they are on again on row 2.
    QTest::newRow("cancel")                  << 3 << true << "open last edit cancel" << "FPNLIDE--" << "browse" << 2;
    // Moving away ends the edit on its own: the state is browse and the row is 1, with no click on
    // post.
    QTest::newRow("next settles the edit")   << 3 << true << "open edit type next" << "FPNLIDE--" << "browse" << 1;
    // The new row takes the current position, so RecNo stays 1 and the old row 1 moves down.
    QTest::newRow("insert")                  << 3 << true << "open next insert"  << "FPNLID-OC" << "insert" << 1;
    QTest::newRow("insert after open")       << 3 << true << "open insert"       << "--NLID-OC" << "insert" << 0;
    QTest::newRow("post the new row")        << 3 << true << "open insert type post" << "FPNLIDE--" << "browse" << 0;
    // The row after the deleted one moves up into its place, so the position stays 1.
    QTest::newRow("delete a row")            << 3 << true << "open next delete"  << "FPNLIDE--" << "browse" << 1;
    // Deleting the last remaining row must leave the same picture as opening an empty table.
    QTest::newRow("delete the only row")     << 1 << true << "open delete"       << "----I-E--" << "browse" << -1;
    // A table that cannot be modified offers moves only; insert, delete, edit, post and cancel
    // stay off wherever the cursor is.
    QTest::newRow("read-only")               << 3 << false << "open"             << "--NL-----" << "browse" << 0;
    QTest::newRow("read-only, last")         << 3 << false << "open last"        << "FP-------" << "browse" << 2;
    QTest::newRow("read-only, empty")        << 0 << false << "open"             << "---------" << "browse" << -1;
    // Row 1 is the last one held but not known to be the last of the table, so next and last must
    // stay enabled.
    QTest::newRow("reading, last row held")  << 5 << true << "reading open next" << "FPNLIDE--" << "browse" << 1;
    // The second next needs row 2, which is not held yet; it has to wait for the row and not stop
    // at row 1.
    QTest::newRow("reading, next waits")     << 5 << true << "reading open next later next" << "FPNLIDE--" << "browse" << 2;
    // Last cannot settle for the rows at hand: it waits for all five and ends on row 4, with next
    // and last off.
    QTest::newRow("reading, last waits")     << 5 << true << "reading open later last" << "FP--IDE--" << "browse" << 4;
    // After a failed reading the rows held can still be moved through, but modifying is off even
    // though canModify is true.
    QTest::newRow("reading failed")          << 5 << true << "reading open fail" << "--NL-----" << "browse" << 0;
    // The data set itself is still in browse on row 0: the buttons follow the data source, not the
    // data set behind it.
    QTest::newRow("data source disabled")    << 3 << true << "open disable"      << "---------" << "browse" << 0;
    QTest::newRow("no data source")          << 3 << true << "open detach"       << "---------" << "browse" << 0;
    // clang-format on
}

void TestDBNavigator::enabling() {
    QFETCH(int, rows);
    QFETCH(bool, canModify);
    QFETCH(QString, steps);
    QFETCH(QString, enabling);
    QFETCH(QString, state);
    QFETCH(int, recNo);

    Fixture f(rows, canModify);
    RunSteps(f, steps);
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(f.Enabling(), enabling);
    QCOMPARE(QString(qv::StateName(f.dataSet.State())), state);
    QCOMPARE(f.dataSet.RecNo(), recNo);
}

// The three ways of declining must act alike, so each has its own row; Escape and the close box
// name no button.
void TestDBNavigator::deleteConfirmation_data() {
    QTest::addColumn<int>("answer");  // ModalBox::Action
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("deletes");

    QTest::newRow("OK") << int(ModalBox::Action::PressButton) << "OK" << true;
    QTest::newRow("Cancel") << int(ModalBox::Action::PressButton) << "Cancel" << false;
    QTest::newRow("Escape") << int(ModalBox::Action::PressEscape) << "" << false;
    QTest::newRow("close box") << int(ModalBox::Action::CloseBox) << "" << false;
}

void TestDBNavigator::deleteConfirmation() {
    QFETCH(int, answer);
    QFETCH(QString, button);
    QFETCH(bool, deletes);

    // The second row is being edited: OK deletes it unwritten, any other answer keeps it all.
    Fixture f(3, true);
    RunSteps(f, "open next type");
    if (QTest::currentTestFailed()) {
        return;
    }
    // Made before the click for the same reason as in RunSteps, but with the answer taken from the
    // test row.
    ModalBox box(static_cast<ModalBox::Action>(answer), button, 5000);
    QTest::mouseClick(f.Button(TNavigateBtn::nbDelete), Qt::LeftButton);
    QVERIFY2(box.Answered(), qPrintable(box.Error()));

    const qv::test::SeenBox& seen = box.Seen();
    QCOMPARE(seen.caption, QString("Confirm"));
    QCOMPARE(seen.text, QString("Delete record?"));
    QCOMPARE(seen.icon, QMessageBox::Question);
    // Sorted because the order of buttons in a message box depends on the platform's style.
    QStringList buttons = seen.buttons;
    buttons.sort();
    QCOMPARE(buttons, QStringList({"Cancel", "OK"}));
    QCOMPARE(seen.defaultButton, QString("OK"));
    QCOMPARE(seen.escapeButton, QString("Cancel"));
    QVERIFY(seen.applicationModal);
    // Centres of whole-pixel rectangles are rounded, so the box may be off by one pixel in each
    // direction, which adds up to 2.
    const QPoint offCentre = seen.frame.center() - seen.screen.center();
    QVERIFY2(offCentre.manhattanLength() <= 2, "the box is not centred on the screen");

    // These are the table's own rows, not the edited copy, so a typed value that was never posted
    // does not appear in them.
    const auto& stored = f.dataSet.Stored();
    if (deletes) {
        QCOMPARE(f.dataSet.State(), qv::DataSetState::Browse);
        QCOMPARE(int(stored.size()), 2);
        QCOMPARE(stored[0][1], qv::Value("Carrier 1"));
        QCOMPARE(stored[1][1], qv::Value("Carrier 3"));
        // The current row is now the one that followed the deleted row, and the typed text is gone
        // with the edit.
        QCOMPARE(f.dataSet.FieldValue(1), qv::Value("Carrier 3"));
    } else {
        QCOMPARE(f.dataSet.State(), qv::DataSetState::Edit);
        QCOMPARE(f.dataSet.RecNo(), 1);
        // Declining keeps the edit alive: the typed value is still there to post, while the stored
        // row keeps "Carrier 2".
        QCOMPARE(f.dataSet.FieldValue(1), qv::Value("Typed"));
        QCOMPARE(int(stored.size()), 3);
        QCOMPARE(stored[1][1], qv::Value("Carrier 2"));
    }
}

void TestDBNavigator::errorsReachTheErrorBox() {
    // A refused post stays in edit with the typed value, a refused delete changes nothing; a
    // click shows what was raised in the application's error box.
    qv::TApplication application("/tmp/tst_dbnavigator");
    Fixture f(3, true);
    RunSteps(f, "open edit type");
    if (QTest::currentTestFailed()) {
        return;
    }
    const std::string refusal = "CompanyName breaks a rule of the table";
    // Stands for both the post and the delete below, until AcceptWrites() is called.
    f.dataSet.RefuseWrites(refusal);
    {
        // The block ends this box's life before the next ModalBox is made, so each one answers
        // only its own box.
        ModalBox errorBox = ModalBox::Press("OK");
        QTest::mouseClick(f.Button(TNavigateBtn::nbPost), Qt::LeftButton);
        QVERIFY2(errorBox.Answered(), qPrintable(errorBox.Error()));
        QVERIFY2(errorBox.Seen().text.contains(QString::fromStdString(refusal)),
                 qPrintable(errorBox.Seen().text));
        QCOMPARE(errorBox.Seen().icon, QMessageBox::Critical);
    }
    QCOMPARE(f.dataSet.State(), qv::DataSetState::Edit);
    QCOMPARE(f.dataSet.FieldValue(1), qv::Value("Typed"));
    // The same string as for a plain "open edit", so the failed post changed no button.
    QCOMPARE(f.Enabling(), QString("--NLID-OC"));

    {
        ModalBox confirm = ModalBox::Press("OK");
        // Called directly, the action lets the exception through to the caller; it is the click
        // that turns it into an error box. The confirmation still comes first, and the refusal
        // only after OK.
        QVERIFY_THROWS_EXCEPTION(qv::EDatabaseError, f.navigator.BtnClick(TNavigateBtn::nbDelete));
        QVERIFY2(confirm.Answered(), qPrintable(confirm.Error()));
    }
    QCOMPARE(f.dataSet.State(), qv::DataSetState::Edit);
    QCOMPARE(int(f.dataSet.Stored().size()), 3);

    // The edit outlived both refusals, so the same post now succeeds with nothing typed again.
    f.dataSet.AcceptWrites();
    QTest::mouseClick(f.Button(TNavigateBtn::nbPost), Qt::LeftButton);
    QCOMPARE(f.dataSet.Stored()[0][1], qv::Value("Typed"));
    QCOMPARE(f.Enabling(), QString("FPNLIDE--"));
}

void TestDBNavigator::refreshSettlesAndRereads() {
    // The hidden tenth button: posts the typed value, reads the rows again, keeps the row.
    Fixture f(3, true);
    // The fixture leaves refresh out, and the step below needs to click it. Before the table is
    // open it must be disabled like the rest.
    f.navigator.SetVisibleButtons(qv::kAllNavButtons);
    QAbstractButton* refresh = f.navigator.Button(TNavigateBtn::nbRefresh);
    QVERIFY(!refresh->isEnabled());
    RunSteps(f, "open next edit type refresh");
    if (QTest::currentTestFailed()) {
        return;
    }
    QCOMPARE(f.dataSet.State(), qv::DataSetState::Browse);
    QCOMPARE(f.dataSet.RecNo(), 1);
    // The stored row shows that the edit was posted before the rows were read again; had it been
    // dropped, "Carrier 2" would be here.
    QCOMPARE(f.dataSet.Stored()[1][1], qv::Value("Typed"));
    QCOMPARE(f.dataSet.FieldValue(1), qv::Value("Typed"));
    QVERIFY(refresh->isEnabled());
}

void TestDBNavigator::buttonsLeaveTheFocus() {
    Fixture f(3, true);
    f.dataSet.Open();
    // QApplication::focusWidget() is null while no window is active, so the window must be active
    // before the focus can be compared.
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.editor->setFocus();
    QTest::mouseClick(f.Button(TNavigateBtn::nbNext), Qt::LeftButton);
    // Shows that the click really moved the row, so the focus check after it is not passed by a
    // click that did nothing.
    QCOMPARE(f.dataSet.RecNo(), 1);
    QCOMPARE(QApplication::focusWidget(), f.editor);
}

// The letter of the button that carries the focus mark, '-' without one.
QChar MarkedLetter(const Fixture& f) {
    // Compares pointers, so a null FocusedButton() matches none of the nine and falls through to
    // '-'.
    for (int i = 0; i < kFormButtonCount; ++i) {
        if (f.navigator.FocusedButton() == f.Button(Btn(i))) {
            return QChar(kLetters[i]);
        }
    }
    return QChar('-');
}

// The marks string has one letter per key, written after that key has acted, so the starting mark
// on next is not part of it.
void TestDBNavigator::keys_data() {
    QTest::addColumn<QString>("keys");   // pressed in the navigator after Tab brought the focus
    QTest::addColumn<QString>("marks");  // the marked button after each key, kLetters
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("recNo");

    // On the first of three rows first and prior are disabled: the mark starts on next.
    // clang-format off
    QTest::newRow("Tab marks the first enabled") << "" << "" << "browse" << 0;
    QTest::newRow("Left stops at the first enabled") << "Left" << "N" << "browse" << 0;
    // From next the mark goes to last, insert, delete and edit. Post and cancel are off in browse,
    // so the fifth Right leaves it on edit.
    QTest::newRow("Right skips disabled buttons, stops at the last enabled")
        << "Right Right Right Right Right" << "LIDEE" << "browse" << 0;
    // Two presses go from row 0 to row 2; next stays enabled there, so the mark has no reason to
    // move.
    QTest::newRow("Space presses")          << "Space Space" << "NN" << "browse" << 2;
    QTest::newRow("Enter presses")          << "Return" << "N" << "browse" << 1;
    QTest::newRow("keypad Enter presses")   << "Enter" << "N" << "browse" << 1;
    // Right marks last, and pressing it jumps to row 2 and disables it, so the mark goes to
    // insert, the nearest enabled button on its right.
    QTest::newRow("a pressed button that disables itself passes the mark right")
        << "Right Space" << "LI" << "browse" << 2;
    // Space on edit disables it and passes the mark to post, and Right goes on to cancel.
    // Cancelling turns post and cancel off, and refresh is hidden, so the mark falls back left to
    // edit.
    QTest::newRow("and left when nothing is enabled or shown on its right")
        << "Right Right Right Right Space Right Space" << "LIDEOCE" << "browse" << 0;
    // The first Return starts the edit and lands on post; the second posts, which turns post and
    // cancel off and sends the mark back to edit.
    QTest::newRow("edit, then post from the keyboard")
        << "Right Right Right Right Return Return" << "LIDEOE" << "browse" << 0;
    // Insert stays enabled while a new row is being entered, so the mark does not move.
    QTest::newRow("insert stays marked")    << "Right Right Space" << "LII" << "insert" << 0;
    QTest::newRow("Left and Right with Shift do nothing") << "Shift+Right" << "N" << "browse" << 0;
    // clang-format on
}

void TestDBNavigator::keys() {
    QFETCH(QString, keys);
    QFETCH(QString, marks);
    QFETCH(QString, state);
    QFETCH(int, recNo);

    Fixture f(3, true);
    f.dataSet.Open();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QWidget* bar = f.navigator.Widget();
    // Tab brings the focus in, but a mouse click does not, which keeps the focus in the grid when
    // a button is clicked.
    QCOMPARE(bar->focusPolicy(), Qt::TabFocus);
    QTest::keyClick(f.editor, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), bar);
    QCOMPARE(MarkedLetter(f), QChar('N'));

    QString seen;
    for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts)) {
        const bool shift = key.startsWith("Shift+");
        const QString name = shift ? key.mid(6) : key;
        // A name that is none of the first four counts as Return, so the rows above must spell the
        // keys exactly.
        const Qt::Key code = name == "Left"    ? Qt::Key_Left
                             : name == "Right" ? Qt::Key_Right
                             : name == "Space" ? Qt::Key_Space
                             : name == "Enter" ? Qt::Key_Enter
                                               : Qt::Key_Return;
        Qt::KeyboardModifiers mods = shift ? Qt::ShiftModifier : Qt::NoModifier;
        // Qt reports the Enter key of the keypad with this modifier set, so the key is sent the
        // way a real one arrives.
        if (code == Qt::Key_Enter) {
            mods |= Qt::KeypadModifier;
        }
        QTest::keyClick(bar, code, mods);
        seen += MarkedLetter(f);
    }
    QCOMPARE(seen, marks);
    QCOMPARE(QString(qv::StateName(f.dataSet.State())), state);
    QCOMPARE(f.dataSet.RecNo(), recNo);
    QCOMPARE(QApplication::focusWidget(), bar);

    // Only the marked button shows the mark, and only while the navigator has the focus.
    auto* marked = static_cast<qv::NavigatorButton*>(f.navigator.FocusedButton());
    // Checks every button against the marked one, so a mark left behind on an earlier button fails
    // here.
    for (int i = 0; i < kFormButtonCount; ++i) {
        const auto* button = static_cast<const qv::NavigatorButton*>(f.Button(Btn(i)));
        QCOMPARE(button->FocusMark(), button == marked);
    }
    const QImage withMark = marked->grab().toImage();
    // Shift+Tab reaches a Qt widget as Key_Backtab with Shift held.
    QTest::keyClick(bar, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), f.editor);
    QVERIFY(!marked->FocusMark());
    // Nothing but the focus changed between the two pictures, so a difference means the mark is
    // actually drawn.
    QVERIFY(withMark != marked->grab().toImage());
}

void TestDBNavigator::deleteFromTheKeyboardAsksFirst() {
    Fixture f(3, true);
    f.dataSet.Open();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QWidget* bar = f.navigator.Widget();
    QTest::keyClick(f.editor, Qt::Key_Tab);
    for (int i = 0; i < 3; ++i) {  // from next: last, insert, delete
        QTest::keyClick(bar, Qt::Key_Right);
    }
    QCOMPARE(f.navigator.FocusedButton(), f.Button(TNavigateBtn::nbDelete));
    {
        // Space and Return each get a box of their own, one declined and one accepted, so both
        // keys are shown to ask before deleting.
        ModalBox box = ModalBox::Press("Cancel");
        QTest::keyClick(bar, Qt::Key_Space);
        QVERIFY2(box.Answered(), qPrintable(box.Error()));
        QCOMPARE(box.Seen().text, QString("Delete record?"));
    }
    QCOMPARE(int(f.dataSet.Stored().size()), 3);
    {
        ModalBox box = ModalBox::Press("OK");
        QTest::keyClick(bar, Qt::Key_Return);
        QVERIFY2(box.Answered(), qPrintable(box.Error()));
    }
    QCOMPARE(int(f.dataSet.Stored().size()), 2);
    // The window's focus stays in the navigator (it comes back there with the window's
    // activation), the mark still on delete.
    QCOMPARE(f.window.focusWidget(), bar);
    QCOMPARE(f.navigator.FocusedButton(), f.Button(TNavigateBtn::nbDelete));
}

void TestDBNavigator::nothingToPressTakesNoFocus() {
    // A read-only empty table: no button can be pressed, so Tab passes the navigator by.
    Fixture f(0, false);
    f.dataSet.Open();
    QCOMPARE(f.Enabling(), QString("---------"));
    // With every button off there is nothing to mark, and the focus policy follows: it is worked
    // out from the enabling, not fixed.
    QCOMPARE(f.navigator.FocusedButton(), nullptr);
    QCOMPARE(f.navigator.Widget()->focusPolicy(), Qt::NoFocus);
    // With rows to move through it does.
    Fixture g(2, false);
    g.dataSet.Open();
    QCOMPARE(g.navigator.Widget()->focusPolicy(), Qt::TabFocus);
    // Two rows can be moved through even when read-only, so next is the first enabled button and
    // takes the mark.
    QCOMPARE(g.navigator.FocusedButton(), g.Button(TNavigateBtn::nbNext));
}

void TestDBNavigator::assistiveTechnologySeesAToolBar() {
    Fixture f(3, true);
    f.dataSet.Open();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(f.navigator.Widget());
    QCOMPARE(bar->role(), QAccessible::ToolBar);
    QCOMPARE(bar->text(QAccessible::Name), QString("Record navigator"));
    // All ten buttons are children, the hidden refresh among them, so a button's number in the
    // enumeration is also its child index.
    QCOMPARE(bar->childCount(), qv::kNavigateButtonCount);
    QAccessibleInterface* next = bar->child(int(TNavigateBtn::nbNext));
    QCOMPARE(next->role(), QAccessible::Button);
    QCOMPARE(next->text(QAccessible::Name), QString("Next record"));
    QVERIFY(bar->child(int(TNavigateBtn::nbFirst))->state().disabled);

    // With the focus in the navigator, its focused child is the marked button.
    QVERIFY(!next->state().focused);
    QTest::keyClick(f.editor, Qt::Key_Tab);
    QCOMPARE(bar->focusChild(), next);
    QVERIFY(next->state().focused);
    QTest::keyClick(f.navigator.Widget(), Qt::Key_Right);
    QAccessibleInterface* last = bar->child(int(TNavigateBtn::nbLast));
    QCOMPARE(bar->focusChild(), last);
    QVERIFY(last->state().focused && !next->state().focused);

    // Pressing through the interface is a click.
    QVERIFY(
        next->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The mark is on last by now, yet next is the one that acts, so the action belongs to its own
    // button and not to the marked one.
    next->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(f.dataSet.RecNo(), 1);
}

void TestDBNavigator::glyphs() {
    // Every glyph is its own, fits its area, and a disabled button looks different.
    const QRectF area(10, 3, 20, 12);
    QList<QPainterPath> seen;
    for (int i = 0; i < qv::kNavigateButtonCount; ++i) {
        const QPainterPath glyph = qv::NavigatorGlyph(Btn(i), area);
        QVERIFY(!glyph.isEmpty());
        // Allows half a unit on each side. The area starts at (10, 3) and not at zero, so a glyph
        // drawn without regard to its origin would fall outside.
        QVERIFY2(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(glyph.boundingRect()),
                 qPrintable(QString("glyph %1 leaves its area").arg(i)));
        // Each glyph is compared with those before it, which covers every pair once.
        for (const QPainterPath& other : seen) {
            QVERIFY2(other != glyph, qPrintable(QString("glyph %1 repeats another").arg(i)));
        }
        seen.append(glyph);
    }

    qv::TDBNavigator navigator;
    navigator.SetBounds(0, 0, 360, 18);
    QAbstractButton* next = navigator.Button(TNavigateBtn::nbNext);
    QAbstractButton* prior = navigator.Button(TNavigateBtn::nbPrior);
    // This navigator has no data source, which leaves its buttons off, so the test switches them
    // by hand to picture both looks.
    next->setEnabled(true);
    prior->setEnabled(true);
    const QImage enabled = next->grab().toImage();
    QVERIFY(enabled != prior->grab().toImage());
    next->setEnabled(false);
    QVERIFY(enabled != next->grab().toImage());
}

void TestDBNavigator::classDescription() {
    const qv::ClassInfo& info = qv::TDBNavigator::StaticClassInfo();
    // Found by a lower-case spelling, and compared by address: the registry must hold this very
    // description, not a copy of it.
    QCOMPARE(qv::ClassRegistry::Instance().Find("tdbnavigator"), &info);
    QCOMPARE(info.parent, &qv::TControl::StaticClassInfo());
    QVERIFY(info.FindProperty("Width") != nullptr);  // inherited

    // Made without an owner, so the unique_ptr is what deletes it.
    std::unique_ptr<qv::TComponent> made = info.create(nullptr);
    auto* navigator = dynamic_cast<qv::TDBNavigator*>(made.get());
    QVERIFY(navigator != nullptr);
    QCOMPARE(navigator->VisibleButtons(), qv::kAllNavButtons);

    const qv::PropertyInfo* visible = info.FindProperty("VisibleButtons");
    QVERIFY(visible != nullptr);
    qv::PropertyValue set;
    set.kind = qv::PropertyValue::Kind::Set;
    // Nine names without refresh must give the same bits as kFormButtons, which ties the names to
    // the enumeration.
    set.items = {"nbFirst",  "nbPrior", "nbNext", "nbLast",  "nbInsert",
                 "nbDelete", "nbEdit",  "nbPost", "nbCancel"};
    visible->set(*navigator, set);
    QCOMPARE(navigator->VisibleButtons(), kFormButtons);
    // One name is valid and one is not: the whole assignment is refused, and the set keeps its
    // nine buttons instead of shrinking to first.
    set.items = {"nbFirst", "nbBack"};
    QVERIFY_THROWS_EXCEPTION(qv::EReadError, visible->set(*navigator, set));
    QCOMPARE(navigator->VisibleButtons(), kFormButtons);

    // The reference links the navigator; ConfirmDelete false deletes without asking.
    MemoryDataSet dataSet(MemoryDataSet::ShipperColumns(), MemoryDataSet::ShipperRows(2));
    qv::TDataSource source;
    source.SetDataSet(&dataSet);
    const qv::PropertyInfo* reference = info.FindProperty("DataSource");
    QVERIFY(reference != nullptr && reference->setReference);
    reference->setReference(*navigator, &source);
    QCOMPARE(navigator->DataSource(), &source);
    qv::TDBNavigator notASource;
    // A navigator is a component too, but not a data source, so the reference must check the type
    // before it links.
    QVERIFY_THROWS_EXCEPTION(qv::EReadError, reference->setReference(*navigator, &notASource));

    qv::PropertyValue no;
    no.kind = qv::PropertyValue::Kind::Boolean;
    no.boolean = false;
    info.FindProperty("ConfirmDelete")->set(*navigator, no);
    dataSet.Open();
    QVERIFY(navigator->Button(TNavigateBtn::nbDelete)->isEnabled());
    // No box is expected, but one is still awaited: should it appear, it would be answered and
    // recorded, and would not block the test.
    ModalBox box = ModalBox::Press("OK", 200);
    navigator->BtnClick(TNavigateBtn::nbDelete);
    QVERIFY(!box.SawBox());
    QCOMPARE(int(dataSet.Stored().size()), 1);
    // The source and the data set are declared after the navigator's owner and so are destroyed
    // before it; the link has to be cut while they still exist.
    navigator->SetDataSource(nullptr);
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestDBNavigator)
#include "tst_dbnavigator.moc"
