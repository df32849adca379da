// Forms and buttons built from a stored description: window settings, outer bounds, control
// placement, the focus chain by tab order, mnemonics and clicks; and the program's main form.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "app/StandardProviders.h"
#include "forms/Unit1.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/FormResources.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TButton.h"
#include "platform/ui/ToolkitApplication.h"
#include "support/ModalBox.h"
#include "support/SampleDrive.h"

using qv::test::ModalBox;

namespace {

// Three buttons written in another order than their tab order.
class TProbeForm : public qv::TForm {
  public:
    // All three pointers start null and are set when CreateForm builds the form: the Field entries
    // below tie each name in the description to its pointer.
    qv::TButton* Last = nullptr;
    qv::TButton* First = nullptr;
    qv::TButton* Middle = nullptr;
    // Names in the order the clicks arrived. Tests compare the whole list, so a missing click, an
    // extra one or a wrong order all fail.
    std::vector<std::string> clicked;
    // The cast is unchecked. It holds because, in the description, only TButton objects name this
    // method as their OnClick.
    void ButtonClick(qv::TObject* sender) {
        clicked.push_back(static_cast<qv::TButton*>(sender)->Name());
    }
    const qv::ClassInfo* GetClassInfo() const noexcept override { return &StaticClassInfo(); }
    static const qv::ClassInfo& StaticClassInfo() {
        // Built once, on the first call, and shared by every instance. The strings are the lookup
        // keys for the description: "ButtonClick" has to match OnClick = ButtonClick, and each
        // Field name has to match an object's name.
        static const qv::ClassInfo& info =
            qv::ClassInfoBuilder<TProbeForm>("TProbeForm", &qv::TForm::StaticClassInfo())
                .Field("Last", &TProbeForm::Last)
                .Field("First", &TProbeForm::First)
                .Field("Middle", &TProbeForm::Middle)
                .Method("ButtonClick", &TProbeForm::ButtonClick)
                .Build();
        return info;
    }
};

// In the caption, #231 and #227 are character codes for ç and ã, joined to the quoted parts on
// either side: 'Probe '#231#227'o' reads "Probe ção". The buttons are written with tab orders 2,
// 0, 1, so a focus chain that followed the order of writing would start at Last instead of First.
constexpr std::string_view kProbeForm = R"(object ProbeForm: TProbeForm
  Left = 40
  Top = 30
  Width = 400
  Height = 300
  Caption = 'Probe '#231#227'o'
  Color = clWhite
  Font.Color = clRed
  Font.Height = -14
  Font.Name = 'No Such Face'
  Font.Style = [fsBold, fsItalic]
  object Last: TButton
    Left = 10
    Top = 200
    Width = 80
    Height = 24
    Caption = '&Last'
    TabOrder = 2
    OnClick = ButtonClick
  end
  object First: TButton
    Left = 10
    Top = 10
    Width = 80
    Height = 24
    Caption = '&First'
    TabOrder = 0
    OnClick = ButtonClick
  end
  object Middle: TButton
    Left = 10
    Top = 100
    Width = 80
    Height = 24
    Caption = '&Middle'
    TabOrder = 1
    OnClick = ButtonClick
  end
end
)";
// An object at namespace scope, so it is constructed before main runs and the description is in
// place before any test creates a TProbeForm. The text it refers to is a string literal, which
// lives as long as the program.
const qv::FormResources::Entry probeDescription("TProbeForm", {"probe.form", kProbeForm});

// An unchecked cast to the toolkit's own button, for the properties TButton is not asked for here,
// such as text, font and the pressed state. Pass only a button whose widget exists.
QPushButton* PushButton(qv::TButton* button) {
    return static_cast<QPushButton*>(button->Widget());
}

// Counts the shortcut events the program's buttons receive: a mnemonic reaches its button as
// one, synchronously, before the button's brief press ends in a click.
class ButtonShortcuts : public QObject {
  public:
    // A filter on the application object sees the events of every widget, so one counter covers
    // all buttons. The application must already exist. Qt drops the filter when this object is
    // destroyed, which ends the counting with the test that declared it.
    ButtonShortcuts() { QCoreApplication::instance()->installEventFilter(this); }
    int count = 0;

  protected:
    // Returning false lets each event go on to its receiver: the filter counts and changes
    // nothing. The cast gives null for anything that is not a button, so shortcuts delivered to
    // other widgets are not counted.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Shortcut && qobject_cast<QAbstractButton*>(watched)) {
            ++count;
        }
        return false;
    }
};

}  // namespace

// Qt Test runs initTestCase once, then init and cleanup around each test slot. Every test
// therefore starts with a new TApplication and no forms, and names such as ProbeForm are free
// again.
class TestForm : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        qv::RegisterStandardProviders();
        // A failure here stops the run before any test slot, instead of letting each exact pixel
        // comparison fail on its own. The half-unit margin allows for rounding in the value the
        // screen reports.
        QVERIFY2(qAbs(QGuiApplication::primaryScreen()->logicalDotsPerInch() - 96) < 0.5,
                 "these tests place controls at 96 pixels per inch");
    }
    void init() {
        application_ = std::make_unique<qv::TApplication>("/usr/bin/tst_form");
        application_->Initialize();
    }
    // Runs after a failed test too, so a form left by one test does not reach the next.
    void cleanup() { application_.reset(); }

    void settingsFromTheDescription() {
        TProbeForm* form = nullptr;
        qv::Application->CreateForm<TProbeForm>(form);
        QWidget* window = form->Widget();
        QCOMPARE(form->Name(), std::string("ProbeForm"));
        QCOMPARE(window->windowTitle(), QString("Probe ção"));
        QCOMPARE(window->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(window->palette().color(QPalette::WindowText), QColor(Qt::red));
        // The description's Font.Height of -14 becomes a size of 14 pixels: the sign is not part
        // of the size.
        QCOMPARE(window->font().pixelSize(), 14);
        QVERIFY(window->font().bold());
        QVERIFY(window->font().italic());
        // The missing face is replaced by a sans-serif one that exists.
        QVERIFY(QFontInfo(window->font()).family() != QString("No Such Face"));
        QCOMPARE(window->font().styleHint(), QFont::SansSerif);
        // Controls are placed in the client area and take the form's font.
        QCOMPARE(form->Middle->Widget()->geometry(), QRect(10, 100, 80, 24));
        QCOMPARE(form->Middle->Widget()->parentWidget(), window);
        // The description gives Middle no font of its own, so 14 can only have come from the form.
        QCOMPARE(PushButton(form->Middle)->font().pixelSize(), 14);
        QCOMPARE(PushButton(form->Middle)->text(), QString("&Middle"));
    }

    void outerBoundsWithoutAFrame() {
        // The offscreen platform draws no frame: the outer bounds are the client bounds.
        TProbeForm* form = nullptr;
        qv::Application->CreateForm<TProbeForm>(form);
        form->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form->Widget()));
        QCOMPARE(form->Widget()->frameGeometry(), QRect(40, 30, 400, 300));
        // Only the width may change: left 40, top 30 and height 300 must come through as they
        // were.
        form->SetWidth(500);
        QCOMPARE(form->Widget()->frameGeometry(), QRect(40, 30, 500, 300));
    }

    void focusChainFollowsTabOrder() {
        TProbeForm* form = nullptr;
        qv::Application->CreateForm<TProbeForm>(form);
        form->Show();
        // Being exposed is not enough here: the application has a focus widget only while one of
        // its windows is active.
        QVERIFY(QTest::qWaitForWindowActive(form->Widget()));
        // First is written second in the description but has tab order 0, so it takes the initial
        // focus.
        QTRY_COMPARE(QApplication::focusWidget(), form->First->Widget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Middle->Widget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form->Last->Widget());
        // Shift+Tab reaches a widget as the separate key Backtab, so the test sends that key and
        // not Tab with Shift.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), form->Middle->Widget());
    }

    void mnemonicSpaceEnterAndClickRaiseOnClick() {
        TProbeForm* form = nullptr;
        qv::Application->CreateForm<TProbeForm>(form);
        form->Show();
        QVERIFY(QTest::qWaitForWindowActive(form->Widget()));
        ButtonShortcuts shortcuts;
        // The key goes to the window, not to the button: Alt+L has to find Last through the & in
        // its caption.
        QTest::keyClick(form->Widget(), Qt::Key_L, Qt::AltModifier);
        QCOMPARE(shortcuts.count, 1);
        // The wait also fixes the order of the list: Last is recorded before Space and the mouse
        // add First and Middle.
        QTRY_COMPARE(form->clicked.size(), size_t{1});  // a mnemonic presses the button briefly
        QTest::keyClick(form->First->Widget(), Qt::Key_Space);
        QTest::mouseClick(form->Middle->Widget(), Qt::LeftButton);
        // No such mnemonic: no button is reached, so no click can follow later.
        QTest::keyClick(form->Widget(), Qt::Key_X, Qt::AltModifier);
        QCOMPARE(shortcuts.count, 1);
        // A button still held down would mean a click yet to come, which the list compared next
        // could not show.
        for (qv::TButton* button : {form->First, form->Middle, form->Last}) {
            QVERIFY(!PushButton(button)->isDown());
        }
        QCOMPARE(form->clicked, (std::vector<std::string>{"Last", "First", "Middle"}));

        // Enter, from either key, presses the focused button; not with a modifier.
        form->clicked.clear();
        form->Middle->Widget()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        form->Last->Widget()->setFocus(Qt::TabFocusReason);
        // Enter on the numeric keypad carries the keypad modifier, so the rule against modifiers
        // has to let this one through. The Ctrl+Return after it must add nothing, or the list
        // would end in a second "Last".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(form->clicked, (std::vector<std::string>{"Middle", "Last"}));
    }

    void secondFormOfAClassGetsItsOwnName() {
        TProbeForm* first = nullptr;
        TProbeForm* second = nullptr;
        qv::Application->CreateForm<TProbeForm>(first);
        qv::Application->CreateForm<TProbeForm>(second);
        QCOMPARE(first->Name(), std::string("ProbeForm"));
        QCOMPARE(second->Name(), std::string("ProbeForm_1"));
        // The first form created becomes the main form, and creating a second does not replace it.
        QCOMPARE(qv::Application->MainForm(), first);
    }

    // The program's main form over a fresh copy of the sample database.
    void mainFormMatchesItsDesign() {
        QTemporaryDir drive;
        // Has to come before CreateForm: the form's table is already active once the form exists,
        // as checked below, so its database must be there by then.
        CreateSampleDatabase(drive);
        qv::Application->CreateForm<TForm1>(Form1);
        QCOMPARE(Form1->Name(), std::string("Form1"));
        QCOMPARE(Form1->Widget()->windowTitle(), QString("Quelvar ADO"));
        QCOMPARE(QRect(Form1->Left(), Form1->Top(), Form1->Width(), Form1->Height()),
                 QRect(192, 114, 783, 540));
        QCOMPARE(Form1->Widget()->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Button));
        QCOMPARE(Form1->Widget()->font().pixelSize(), 11);
        // Equal to the screen resolution required in initTestCase, so the design's positions can
        // be compared without scaling.
        QCOMPARE(Form1->PixelsPerInch(), 96);
        QCOMPARE(Form1->TextHeight(), 13);
        QVERIFY(Form1->ADOTable1 && Form1->DataSource1 && Form1->DBGrid1 && Form1->DBNavigator1 &&
                Form1->Button1);
        QVERIFY(Form1->ADOTable1->Active());
        QCOMPARE(Form1->DBGrid1->Widget()->geometry(), QRect(72, 176, 633, 289));
        QCOMPARE(Form1->DBNavigator1->Widget()->geometry(), QRect(152, 480, 360, 18));
        QCOMPARE(Form1->Button1->Widget()->geometry(), QRect(579, 480, 94, 20));
        QCOMPARE(PushButton(Form1->Button1)->text(), QString("&Sair"));

        Form1->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form1->Widget()));
        // On the first row the first button is disabled, and the form's font colour leaves it
        // the disabled look.
        const QAbstractButton* first = Form1->DBNavigator1->Button(qv::TNavigateBtn::nbFirst);
        QVERIFY(!first->isEnabled());
        // If the form's font colour were set for every state of the button, these two colours
        // would be equal and a disabled button would look enabled.
        QVERIFY(first->palette().color(QPalette::Disabled, QPalette::ButtonText) !=
                first->palette().color(QPalette::Active, QPalette::ButtonText));
        QWidget* focus = QApplication::focusWidget();
        // The grid may hand the focus to a widget inside it, so either the grid or a descendant is
        // accepted.
        QVERIFY(focus == Form1->DBGrid1->Widget() || Form1->DBGrid1->Widget()->isAncestorOf(focus));

        // Enlarging the window moves and resizes none of the controls.
        Form1->Widget()->resize(1000, 800);
        QCOMPARE(Form1->DBGrid1->Widget()->geometry(), QRect(72, 176, 633, 289));
        QCOMPARE(Form1->Button1->Widget()->geometry(), QRect(579, 480, 94, 20));
    }

    // The navigator sits between the grid and the exit button in the focus chain, and from there
    // posts the row being edited without leaving it; a click on it leaves the focus in the grid.
    void navigatorByKeyboard() {
        QTemporaryDir drive;
        CreateSampleDatabase(drive);
        qv::Application->CreateForm<TForm1>(Form1);
        qv::TADOTable& table = *Form1->ADOTable1;
        QWidget* grid = Form1->DBGrid1->Widget();
        QWidget* navigator = Form1->DBNavigator1->Widget();
        QWidget* exit = Form1->Button1->Widget();
        // Asked anew at each use, because nearly every key below moves the focus. A saved pointer
        // would keep sending keys to the widget just left.
        const auto focus = [] { return QApplication::focusWidget(); };
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form1->Widget()));
        QTRY_COMPARE(focus(), grid);

        // The grid is left with Ctrl+Tab, while plain Tab is enough from the navigator onwards.
        QTest::keyClick(focus(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focus(), navigator);
        QTest::keyClick(focus(), Qt::Key_Tab);
        QCOMPARE(focus(), exit);
        QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focus(), navigator);
        QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focus(), grid);
        QTest::keyClick(focus(), Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyClick(focus(), Qt::Key_Tab, Qt::ControlModifier);  // on, as it left the grid
        QCOMPARE(focus(), exit);
        QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(focus(), grid);
        QTest::keyClick(focus(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focus(), navigator);

        // On the first row the mark is on Next: Space moves to the second row.
        QCOMPARE(Form1->DBNavigator1->FocusedButton(),
                 Form1->DBNavigator1->Button(qv::TNavigateBtn::nbNext));
        // RecNo counts from 0, so moving from the first row to the second gives 1. The focus has
        // to stay on the navigator, ready for another key.
        QTest::keyClick(focus(), Qt::Key_Space);
        QCOMPARE(table.RecNo(), 1);
        QCOMPARE(focus(), navigator);

        // A name typed in the grid, then Post from the navigator: written, the row still current.
        QTest::keyClick(focus(), Qt::Key_Backtab, Qt::ShiftModifier);
        // One step right goes from column 0 to column 1, the one read back below with
        // FieldValue(1).
        QTest::keyClick(focus(), Qt::Key_Right);
        // Typing alone puts the table into the Edit state; the test does not call Edit itself.
        QTest::keyClicks(focus(), "Lua");
        QCOMPARE(table.State(), qv::DataSetState::Edit);
        QTest::keyClick(focus(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focus(), navigator);
        // The mark is still on Next after the visit to the grid, so four steps right reach Post.
        for (int i = 0; i < 4; ++i) {  // Next, then Last, Insert, Delete, Post
            QTest::keyClick(focus(), Qt::Key_Right);
        }
        QCOMPARE(Form1->DBNavigator1->FocusedButton(),
                 Form1->DBNavigator1->Button(qv::TNavigateBtn::nbPost));
        QTest::keyClick(focus(), Qt::Key_Return);
        QCOMPARE(table.State(), qv::DataSetState::Browse);
        QCOMPARE(table.RecNo(), 1);
        QCOMPARE(table.FieldValue(1), qv::Value(std::string("Lua")));

        // A click on a button acts and leaves the focus where it was.
        grid->setFocus(Qt::OtherFocusReason);
        // Counts on from the row just posted: RecNo goes from 1 to 2.
        QTest::mouseClick(Form1->DBNavigator1->Button(qv::TNavigateBtn::nbNext), Qt::LeftButton);
        QCOMPARE(table.RecNo(), 2);
        QCOMPARE(focus(), grid);
    }

    void exitAnsweredNoKeepsThePendingRow() {
        QTemporaryDir drive;
        CreateSampleDatabase(drive);
        qv::Application->CreateForm<TForm1>(Form1);
        qv::TADOTable& table = *Form1->ADOTable1;
        // Off the first row on purpose: a refused exit that went back to the first row would
        // otherwise go unnoticed.
        table.Next();
        table.Edit();
        table.SetFieldValue(1, qv::Value(std::string("Pendente")));
        const int row = table.RecNo();
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowActive(Form1->Widget()));

        // Prepared before the key that opens the box, since the box is modal and waits for its
        // answer.
        ModalBox box = ModalBox::Press("No");
        QTest::keyClick(Form1->Widget(), Qt::Key_S, Qt::AltModifier);
        // The mnemonic clicks the button only after its brief press, so the box opens later and
        // the test has to wait for it. The mouse click in the next test can be checked at once.
        QTRY_VERIFY2(box.Answered(), qPrintable(box.Error()));
        QCOMPARE(box.Seen().caption, QString("Terminando"));
        QCOMPARE(box.Seen().text, QString("Encerrar a aplicação?"));
        QCOMPARE(box.Seen().buttons, (QStringList{"Yes", "No"}));
        QCOMPARE(box.Seen().icon, QMessageBox::Warning);
        QVERIFY(box.Seen().applicationModal);

        QVERIFY(!qv::Application->Terminated());
        // State, row and value are checked together: posting would leave Edit, cancelling would
        // lose "Pendente", and moving would change the row.
        QCOMPARE(table.State(), qv::DataSetState::Edit);
        QCOMPARE(table.RecNo(), row);
        QCOMPARE(table.FieldValue(1), qv::Value(std::string("Pendente")));
        // The window becomes active again through the event loop once the box has closed, hence
        // the retry.
        QTRY_COMPARE(QApplication::activeWindow(), Form1->Widget());
    }

    void exitAnsweredYesTerminatesWithoutWritingThePendingRow() {
        QTemporaryDir drive;
        CreateSampleDatabase(drive);
        qv::Application->CreateForm<TForm1>(Form1);
        // A copy of the value, not a reference, because the form and its table are destroyed
        // before the comparison.
        const qv::Value stored = Form1->ADOTable1->FieldValue(1);
        Form1->ADOTable1->Edit();
        Form1->ADOTable1->SetFieldValue(1, qv::Value(std::string("Nunca gravado")));
        Form1->Show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1->Widget()));

        ModalBox box = ModalBox::Press("Yes");
        QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton);
        QVERIFY2(box.Answered(), qPrintable(box.Error()));
        QVERIFY(qv::Application->Terminated());

        application_.reset();  // the end of the program: the form and its table go
        Form1 = nullptr;
        // The old application is reset first because assigning directly would construct the new
        // one while the old one still existed.
        application_ = std::make_unique<qv::TApplication>("/usr/bin/tst_form");
        // Points the new application at the same drive, so the second form reads what the first
        // one left on disk.
        application_->KeepSettings(qv::test::SampleDriveSettings(drive));
        application_->Initialize();
        qv::Application->CreateForm<TForm1>(Form1);
        // Neither form was moved off its first row, so both reads are of the same row.
        QCOMPARE(Form1->ADOTable1->FieldValue(1), stored);
    }

  private:
    // Works on the current qv::Application, so call it after init and before creating TForm1. The
    // directory is deleted with the caller's drive object, which must stay in scope while the form
    // uses the database.
    void CreateSampleDatabase(const QTemporaryDir& drive) {
        qv::test::UseFreshSampleDatabase(drive, *qv::Application);
    }

    // Owns the application the tests reach through qv::Application. Empty between tests, from
    // cleanup to the next init.
    std::unique_ptr<qv::TApplication> application_;
};

int main(int argc, char** argv) {
    // Declared before the test object so that it exists first and is destroyed last: widgets and
    // the event filter both need a running application object.
    qv::ToolkitApplication app(argc, argv);
    TestForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form.moc"
