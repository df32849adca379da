// The application object: title and error-text rules, the error box of the running program,
// errors raised in event handlers, message box flags, and the end of the event loop.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "platform/ado/ProviderError.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/ErrorText.h"
#include "platform/ui/FormResources.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/TApplication.h"
#include "platform/ui/TButton.h"
#include "platform/ui/ToolkitApplication.h"
#include "support/ModalBox.h"

using qv::test::ModalBox;

namespace {

// A form with one button whose handler raises what the test asks for.
class TRaisingForm : public qv::TForm {
  public:
    // Null until the form is built from its description; the tests read it only after CreateForm.
    qv::TButton* Button1 = nullptr;
    // What a click does after being counted; when empty, the click is only counted.
    std::function<void()> onClick;
    int clicks = 0;
    void Button1Click(qv::TObject*) {
        // Counted before the call, so that a click whose handler raises is counted too.
        ++clicks;
        if (onClick) {
            onClick();
        }
    }
    const qv::ClassInfo* GetClassInfo() const noexcept override { return &StaticClassInfo(); }
    static const qv::ClassInfo& StaticClassInfo() {
        // Built once, on first use. The names given here are the ones the description below uses,
        // "Button1" for the object and "Button1Click" for its OnClick, so a rename has to be made
        // in both places.
        static const qv::ClassInfo& info =
            qv::ClassInfoBuilder<TRaisingForm>("TRaisingForm", &qv::TForm::StaticClassInfo())
                .Field("Button1", &TRaisingForm::Button1)
                .Method("Button1Click", &TRaisingForm::Button1Click)
                .Build();
        return info;
    }
};

constexpr std::string_view kRaisingForm = R"(object RaisingForm: TRaisingForm
  Left = 10
  Top = 10
  Width = 300
  Height = 200
  Caption = 'Raising'
  object Button1: TButton
    Left = 8
    Top = 8
    Width = 94
    Height = 20
    Caption = '&Go'
    OnClick = Button1Click
  end
end
)";
// Registered under the class name while the program's statics are set up, before main runs, so the
// description is there when a test calls CreateForm<TRaisingForm>.
const qv::FormResources::Entry raisingDescription("TRaisingForm", {"raising.form", kRaisingForm});

// An object whose event handler raises instead of delivering its error itself: the error
// reaches the application's notify, the last net. A plain object, not a widget: a widget's
// event goes through more of the toolkit's frames, whose cleanups do not run when an error
// unwinds through them (the leak checker would rightly report what they hold).
class RaisingObject : public QObject {
  public:
    // The first event type that Qt leaves to programs, so none of the toolkit's own events sets
    // off the raise.
    static constexpr QEvent::Type kRaise = QEvent::User;

  protected:
    bool event(QEvent* event) override {
        if (event->type() == kRaise) {
            throw qv::EDatabaseError("Key refused");
        }
        return QObject::event(event);
    }
};

}  // namespace

// QtTest calls init before and cleanup after each test function, and for a data-driven one around
// each row. So forms, the main form and the terminated state of one test do not reach the next;
// the tests get at the current object through qv::Application.
class TestApplication : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        // The file name in this path is where the caption "quelvar" comes from that the error box
        // tests expect.
        application_ = std::make_unique<qv::TApplication>("/usr/local/bin/quelvar");
        application_->Initialize();
    }
    void cleanup() { application_.reset(); }

    // The title is the part after the last slash, cut at its first full stop, with the first
    // letter kept as it is and the rest made lower case. "/x/Prog.Name.bin" gives "Prog.Name.bin",
    // then "Prog"; "QUELVAR.EXE" gives "QUELVAR", then "Quelvar". A small first letter is not
    // raised, as the first row shows.
    void title_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/quelvar"
                               << "quelvar";
        QTest::newRow("upper case after the first") << "/opt/QuelVAR"
                                                    << "Quelvar";
        QTest::newRow("cut at the first full stop") << "/x/Prog.Name.bin"
                                                    << "Prog";
        QTest::newRow("no folder") << "QUELVAR.EXE"
                                   << "Quelvar";
        QTest::newRow("dotted folder ignored") << "/a.b/quelvar"
                                               << "quelvar";
        // Case is changed by character and not by byte: the first É stays while Ç and Ã become ç
        // and ã.
        QTest::newRow("non-ASCII letters") << "/x/ÉDITÇÃO"
                                           << "Éditção";
        // The full stop is the first character, so the cut leaves nothing.
        QTest::newRow("starts with a dot") << "/x/.hidden"
                                           << "";
    }
    void title() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(qv::TApplication::TitleFromProgramPath(path.toStdString())),
                 title);
    }

    // A full stop is added when the last character's code is above that of the full stop, 46. So
    // '9' (57), '?' (63) and even '/' (47) get one, while ')' (41), '!' (33) and ',' (44) do not,
    // nor does a full stop itself.
    void runTimeFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Key violation"
                                << "Key violation.";
        QTest::newRow("digit") << "code 19"
                               << "code 19.";
        QTest::newRow("question mark") << "Why?"
                                       << "Why?.";
        QTest::newRow("slash is above the full stop") << "a/"
                                                      << "a/.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("closing parenthesis") << "failed (19)"
                                             << "failed (19)";
        QTest::newRow("exclamation mark") << "Stop!"
                                          << "Stop!";
        QTest::newRow("comma is below the full stop") << "a,"
                                                      << "a,";
        QTest::newRow("non-ASCII last letter") << "Falhou ação"
                                               << "Falhou ação.";
        // With no last character to compare, nothing is added.
        QTest::newRow("empty") << ""
                               << "";
    }
    void runTimeFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(qv::RunTimeErrorText(message.toStdString())), shown);
    }

    void startupFailureText() {
        const qv::EProviderError error("Cannot open the database file \"/x/NWIND.MDB\"");
        const qv::StartupFailure failure = qv::DescribeStartupFailure(error, "quelvar");
        QCOMPARE(QString::fromStdString(failure.className), QString("EProviderError"));
        // Raised in the main program: named by the program's file, not by how it was started.
        QCOMPARE(QString::fromStdString(failure.moduleName), QString("quelvar"));
        // The address depends on the build, so it is only required to be there, and the pattern
        // below accepts any eight hexadecimal digits.
        QVERIFY(failure.offset != 0);
        const QString text = QString::fromStdString(qv::StartupFailureText(failure));
        // Both lines of the text end in CR LF, the last one too. The message had no full stop and
        // gains one.
        const QRegularExpression shape(
            "^Exception EProviderError in module quelvar at [0-9A-F]{8}\\.\r\n"
            "Cannot open the database file \"/x/NWIND.MDB\"\\.\r\n$");
        QVERIFY2(shape.match(text).hasMatch(), qPrintable(text));

        // The start-up rule only looks for a full stop: ')' still gets one, '.' none.
        qv::StartupFailure own{"EReadError", "quelvar", 0x1234, "bad (x)"};
        // The offset is padded with zeros to eight digits, 0x1234 to 00001234.
        QCOMPARE(
            qv::StartupFailureText(own),
            std::string("Exception EReadError in module quelvar at 00001234.\r\nbad (x).\r\n"));
        own.message = "Done.";
        QCOMPARE(qv::StartupFailureText(own),
                 std::string("Exception EReadError in module quelvar at 00001234.\r\nDone.\r\n"));
        // An empty message leaves an empty second line, not a full stop alone.
        own.message.clear();
        QCOMPARE(qv::StartupFailureText(own),
                 std::string("Exception EReadError in module quelvar at 00001234.\r\n\r\n"));

        // An error outside our family: its C++ type, and the program as the module.
        const qv::StartupFailure foreign =
            qv::DescribeStartupFailure(std::runtime_error("boom"), "quelvar");
        QCOMPARE(QString::fromStdString(foreign.className), QString("std::runtime_error"));
        QCOMPARE(QString::fromStdString(foreign.moduleName), QString("quelvar"));
        // Zero stands for an address that is not known, unlike the error of our own family above.
        QCOMPARE(foreign.offset, std::uintptr_t{0});
    }

    void errorBoxShowsMessageUnderTitle() {
        // Armed first, because HandleException does not return until the box is answered.
        ModalBox box = ModalBox::Press("OK");
        qv::Application->HandleException(
            qv::EDatabaseError("Field 'CompanyName' must have a value"));
        QVERIFY2(box.Answered(), qPrintable(box.Error()));
        QCOMPARE(box.Seen().caption, QString("quelvar"));
        // The message was passed without its full stop; the box adds it by the run-time rule
        // tested above.
        QCOMPARE(box.Seen().text, QString("Field 'CompanyName' must have a value."));
        QCOMPARE(box.Seen().icon, QMessageBox::Critical);
        QCOMPARE(box.Seen().buttons, QStringList{"OK"});
        QVERIFY(box.Seen().applicationModal);
    }

    void abortShowsNothing() {
        // If a box did come up, the helper would press OK and note it, so the test would fail at
        // the check below instead of hanging.
        ModalBox box = ModalBox::Press("OK", 300);
        qv::Application->HandleException(qv::EAbort("silent"));
        QVERIFY(!box.SawBox());
    }

    void errorInButtonHandlerLeavesProgramRunning() {
        TRaisingForm* form = nullptr;
        qv::Application->CreateForm<TRaisingForm>(form);
        form->onClick = [] { throw qv::EDatabaseError("Post refused"); };
        form->Show();
        // The click needs a window that is really on the screen, with its button laid out.
        QVERIFY(QTest::qWaitForWindowExposed(form->Widget()));
        auto* button = static_cast<QPushButton*>(form->Button1->Widget());
        {
            // The block ends this helper before the second click, which must bring up no box.
            ModalBox box = ModalBox::Press("OK");
            QTest::mouseClick(button, Qt::LeftButton);
            // Events keep running while this waits, so the box may open during the click or after
            // it has returned.
            QTRY_VERIFY2(box.Answered(), qPrintable(box.Error()));
            QCOMPARE(box.Seen().text, QString("Post refused."));
        }
        // The second click raises nothing. A count of 2 shows that the failed click was counted
        // and that the button still delivers clicks after the error.
        form->onClick = nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(form->clicks, 2);
        QVERIFY(form->Visible());
    }

    void errorReachingTheEventLoopIsShown() {
        RaisingObject object;
        // sendEvent does not take ownership, so the event can live on the stack. It calls the
        // application's notify directly, and the error has to be caught there: one that came
        // through would end this test.
        QEvent raise(RaisingObject::kRaise);
        ModalBox box = ModalBox::Press("OK");
        QVERIFY(!QCoreApplication::sendEvent(&object, &raise));  // not handled
        QTRY_VERIFY2(box.Answered(), qPrintable(box.Error()));
        QCOMPARE(box.Seen().text, QString("Key refused."));
        QCOMPARE(box.Seen().caption, QString("quelvar"));
    }

    // Each row names the button to press and the number MessageBox must return for it, besides
    // what the box must show. An empty escapeButton means that Escape chooses nothing, which holds
    // for yes/no; with a Cancel button Escape chooses Cancel, and with OK alone it chooses OK.
    void messageBoxFlags_data() {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("defaultButton");
        QTest::addColumn<QString>("escapeButton");
        QTest::addColumn<int>("answer");
        QTest::newRow("52: yes/no, warning, yes default, no escape")
            << 52u << "No" << QStringList{"Yes", "No"} << int(QMessageBox::Warning) << "Yes"
            << "" << qv::id::No;
        // The same flags with the other button, so the result is seen to follow the press.
        QTest::newRow("yes answers 6")
            << 52u << "Yes" << QStringList{"Yes", "No"} << int(QMessageBox::Warning) << "Yes"
            << "" << qv::id::Yes;
        // The second button is the default but the first is pressed: the result must be OK, not
        // the default Cancel.
        QTest::newRow("ok/cancel, question, second default")
            << (qv::mb::OkCancel | qv::mb::IconQuestion | qv::mb::DefaultButton2) << "OK"
            << QStringList{"OK", "Cancel"} << int(QMessageBox::Question) << "Cancel"
            << "Cancel" << qv::id::Ok;
        QTest::newRow("ok alone, information")
            << (qv::mb::Ok | qv::mb::IconInformation) << "OK" << QStringList{"OK"}
            << int(QMessageBox::Information) << "OK"
            << "OK" << qv::id::Ok;
        QTest::newRow("yes/no/cancel, error")
            << (qv::mb::YesNoCancel | qv::mb::IconError) << "Cancel"
            << QStringList{"Yes", "No", "Cancel"} << int(QMessageBox::Critical) << "Yes"
            << "Cancel" << qv::id::Cancel;
    }
    void messageBoxFlags() {
        QFETCH(unsigned, flags);
        QFETCH(QString, press);
        QFETCH(QStringList, buttons);
        QFETCH(int, icon);
        QFETCH(QString, defaultButton);
        QFETCH(QString, escapeButton);
        QFETCH(int, answer);
        ModalBox box = ModalBox::Press(press);
        const int result =
            qv::Application->MessageBox("Encerrar a aplicação?", "Terminando", flags);
        QVERIFY2(box.Answered(), qPrintable(box.Error()));
        QCOMPARE(result, answer);
        // Text and caption are shown as given; the full stop rule of error messages does not apply
        // here.
        QCOMPARE(box.Seen().text, QString("Encerrar a aplicação?"));
        QCOMPARE(box.Seen().caption, QString("Terminando"));
        QCOMPARE(box.Seen().buttons, buttons);
        // Compared as numbers because the data column holds the icon as an int.
        QCOMPARE(int(box.Seen().icon), icon);
        QCOMPARE(box.Seen().defaultButton, defaultButton);
        QCOMPARE(box.Seen().escapeButton, escapeButton);
    }

    // ModalBox gives one answer and rejects a box that stays open, so this test drives the box by
    // hand: Escape, then close, then No. The results are kept in flags and checked afterwards,
    // since a failed QVERIFY inside the lambda would leave only the lambda, with the box still
    // open and MessageBox still waiting.
    void yesNoBoxIgnoresEscapeAndClose() {
        bool found = false;
        bool survivedEscape = false;
        bool survivedClose = false;
        // Queued before the call that blocks; it runs once the box's own event loop does, when the
        // box is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            found = box != nullptr;
            if (!found) {
                return;
            }
            QTest::keyClick(box, Qt::Key_Escape);
            survivedEscape = box->isVisible();
            box->close();
            survivedClose = box->isVisible();
            // Ends the box after both attempts, and gives the result checked below.
            box->button(QMessageBox::No)->click();
        });
        QCOMPARE(qv::Application->MessageBox("?", "t", 52), qv::id::No);
        QVERIFY(found);
        QVERIFY(survivedEscape);
        QVERIFY(survivedClose);
    }

    void messageBoxRestoresActiveWindowAndFocus() {
        QWidget window;
        auto* first = new QPushButton("first", &window);
        // The focus is put on the second button, not the first, so that a window which merely
        // focused its first widget again would fail the test.
        auto* second = new QPushButton("second", &window);
        second->move(0, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        second->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), second);
        {
            ModalBox box = ModalBox::Press("OK");
            (void)qv::Application->MessageBox("text", "caption", qv::mb::Ok);
            QVERIFY(box.Answered());
        }
        // The window system may hand activation back some time after the box has closed, so both
        // checks are retried.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        QTRY_COMPARE(QApplication::focusWidget(), second);
        (void)first;
    }

    void terminateEndsRunAndClosingTheMainFormToo() {
        TRaisingForm* form = nullptr;
        qv::Application->CreateForm<TRaisingForm>(form);
        QCOMPARE(qv::Application->MainForm(), form);
        TRaisingForm* second = nullptr;
        qv::Application->CreateForm<TRaisingForm>(second);
        QCOMPARE(qv::Application->MainForm(), form);  // the first form stays the main one

        // Queued beforehand because Run blocks; the close happens once the loop is running. The
        // second form still exists then, and does not keep the program going.
        QTimer::singleShot(0, [form] { form->Close(); });
        qv::Application->Run();  // returns: closing the main form terminated the application
        QVERIFY(qv::Application->Terminated());
        // Closing only hides the form: it is still there to be asked after Run has returned.
        QVERIFY(!form->Visible());
    }

    void createFormFailureLeavesNoForm() {
        // A form class without a registered description cannot be built.
        qv::TForm* form = nullptr;
        // The error must reach the caller, and the failed form must leave nothing behind: the
        // caller's pointer stays null, the application owns no component, and no main form is set.
        QVERIFY_THROWS_EXCEPTION(qv::EReadError, qv::Application->CreateForm<qv::TForm>(form));
        QCOMPARE(form, nullptr);
        QCOMPARE(qv::Application->ComponentCount(), 0);
        QCOMPARE(qv::Application->MainForm(), nullptr);
    }

  private:
    std::unique_ptr<qv::TApplication> application_;
};

// Written out instead of QTEST_MAIN, which would make a plain QApplication; the test of errors
// reaching the event loop needs the notify of this one. It is made first and destroyed last, so it
// outlives each TApplication and the widgets of the tests.
int main(int argc, char** argv) {
    qv::ToolkitApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
