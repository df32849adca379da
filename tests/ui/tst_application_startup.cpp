// The process around the entry block: a block that returns gives status 0; one that raises shows
// the "Application Error" box, never shows the main window, and gives status 1. The program's own
// entry block, run with no database file on drive C:, fails that way with the provider's words.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/StandardProviders.h"
#include "forms/Unit1.h"
#include "platform/ado/DatabaseSettings.h"
#include "platform/ado/ProviderError.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/ProgramHost.h"
#include "platform/ui/TApplication.h"
#include "support/ModalBox.h"

using qv::test::ModalBox;

namespace {

// Kept outside the entry block: the box is shown after the block has unwound.
std::unique_ptr<ModalBox> box;
bool blockRan = false;
bool runtimeStarted = false;

char arg0[] = "tst_application_startup";
char* args[] = {arg0, nullptr};

void ReturningBlock() {
    blockRan = true;
    qv::Application->Initialize();
    runtimeStarted = qv::ComponentRuntime::IsStarted();
}

void FailingBlock() {
    box = std::make_unique<ModalBox>(ModalBox::Action::PressButton, "OK", 5000);
    qv::Application->Initialize();
    throw qv::EProviderError("Cannot open the database \"C:\\NWIND.MDB\": the file does not exist");
}

// The titles of the windows other than message boxes that were shown.
QStringList windowsShown;

// Records every window other than a message box that is shown. Showing one ends the event loop,
// so that a start that wrongly goes on to the main window fails the test instead of waiting.
class WindowWatch : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget != nullptr && widget->isWindow() &&
            qobject_cast<QMessageBox*>(widget) == nullptr) {
            windowsShown << widget->windowTitle();
            qv::Application->Terminate();
        }
        return QObject::eventFilter(watched, event);
    }
};

// The program's entry block (app/main.cpp), after arming the box's answer and the window watch.
void ProgramBlock() {
    box = std::make_unique<ModalBox>(ModalBox::Action::PressButton, "OK", 5000);
    windowsShown.clear();
    // The watch goes with the application.
    QCoreApplication::instance()->installEventFilter(new WindowWatch(QCoreApplication::instance()));
    qv::Application->Initialize();
    qv::Application->CreateForm<TForm1>(Form1);
    qv::Application->Run();
}

// The program's use of its settings (app/main.cpp), after arming the box's answer: a refused
// setting fails the start before the entry block runs.
void UseSettings(const qv::ProgramSettings& found) {
    box = std::make_unique<ModalBox>(ModalBox::Action::PressButton, "OK", 5000);
    windowsShown.clear();
    qv::CheckProgramSettings(found);
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { qv::RegisterStandardProviders(); }

    void blockThatReturnsEndsWithStatusZero() {
        QCOMPARE(qv::RunProgram(1, args, ReturningBlock), 0);
        QVERIFY(blockRan);
        QVERIFY(runtimeStarted);
        QVERIFY(!qv::ComponentRuntime::IsStarted());  // stopped after the block
        QCOMPARE(qv::Application, nullptr);
        QCOMPARE(QCoreApplication::instance(), nullptr);
    }

    void failedStartShowsTheApplicationErrorBox() {
        QCOMPARE(qv::RunProgram(1, args, FailingBlock), 1);
        QVERIFY(box);
        QVERIFY2(box->Answered(), qPrintable(box->Error()));
        const qv::test::SeenBox seen = box->Seen();
        box.reset();
        QCOMPARE(seen.caption, QString("Application Error"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QStringList{"OK"});
        QVERIFY(seen.applicationModal);
        const QRegularExpression text(
            "^Exception EProviderError in module tst_application_startup at [0-9A-F]{8}\\.\n"
            "Cannot open the database \"C:\\\\NWIND\\.MDB\": the file does not exist\\.\n$");
        QVERIFY2(text.match(seen.text).hasMatch(), qPrintable(seen.text));
        QVERIFY(!qv::ComponentRuntime::IsStarted());
    }

    void programWithoutItsDatabaseFileShowsTheProvidersError() {
        const QTemporaryDir drive;  // drive C:, empty
        QVERIFY(drive.isValid());
        qputenv("QUELVAR_DRIVE_C", drive.path().toUtf8());
        const int status = qv::RunProgram(1, args, ProgramBlock, UseSettings);
        qunsetenv("QUELVAR_DRIVE_C");
        QCOMPARE(status, 1);
        QCOMPARE(windowsShown, QStringList{});  // the main window never showed
        QCOMPARE(Form1, nullptr);
        QVERIFY(box);
        QVERIFY2(box->Answered(), qPrintable(box->Error()));
        const qv::test::SeenBox seen = box->Seen();
        box.reset();
        QCOMPARE(seen.caption, QString("Application Error"));
        // The box shows each CR LF of the text as one line break.
        const QString file =
            drive.filePath("Arquivos de programas/Microsoft Visual Studio/VB98/NWIND.MDB");
        const QRegularExpression text(
            "^Exception EProviderError in module tst_application_startup at [0-9A-F]{8}\\.\n" +
            QRegularExpression::escape(
                "Cannot open the database \"C:\\Arquivos de programas\\Microsoft Visual "
                "Studio\\VB98\\NWIND.MDB\" (file " +
                file +
                "): the file does not exist. To make the sample database there, run "
                "quelvar-sample-db.") +
            "\n$");
        QVERIFY2(text.match(seen.text).hasMatch(), qPrintable(seen.text));
        QCOMPARE(QDir(drive.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{});  // nothing made on the drive
    }

    void databaseSettingFailsTheStartClearly_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("text");
        QTest::newRow("a password in the setting")
            << "host=db1 dbname=shipping password=S3cr3t"
            << "Exception ESettingsError in module tst_application_startup at ########.\n"
               "The database setting from the environment variable QUELVAR_DATABASE holds a "
               "password (a password= word); passwords are not kept in the program's settings. "
               "Leave it out and give it through libpq's own means: a line in ~/.pgpass "
               "(readable by you alone, mode 0600) or in the file PGPASSFILE names, the service "
               "file (~/.pg_service.conf) with service=NAME, or the environment variable "
               "PGPASSWORD.\n";
        QTest::newRow("a PostgreSQL service that is not defined")
            << "service=quelvar_no_such_service"
            << "Exception EProviderError in module tst_application_startup at ########.\n"
               "Cannot open the database on the local server (service "
               "\"quelvar_no_such_service\"), the default database: the service is not "
               "described in any service file libpq reads (definition of service "
               "\"quelvar_no_such_service\" not found): ~/.pg_service.conf, the file "
               "PGSERVICEFILE names, and pg_service.conf in the folder PGSYSCONFDIR names, else "
               "/etc/postgresql-common.\n";
    }

    void databaseSettingFailsTheStartClearly() {
        QFETCH(QString, database);
        QFETCH(QString, text);
        const QTemporaryDir config;  // no settings files
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.filePath("user").toUtf8());
        qputenv("XDG_CONFIG_DIRS", config.filePath("system").toUtf8());
        qputenv("QUELVAR_DATABASE", database.toUtf8());
        const int status = qv::RunProgram(1, args, ProgramBlock, UseSettings);
        qunsetenv("QUELVAR_DATABASE");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
        QCOMPARE(status, 1);
        QCOMPARE(windowsShown, QStringList{});
        QCOMPARE(Form1, nullptr);
        QVERIFY(box);
        QVERIFY2(box->Answered(), qPrintable(box->Error()));
        const qv::test::SeenBox seen = box->Seen();
        box.reset();
        QCOMPARE(seen.caption, QString("Application Error"));
        QString shown = seen.text;
        shown.replace(QRegularExpression("at [0-9A-F]{8}\\."), "at ########.");
        QCOMPARE(shown, text);
        QVERIFY(!seen.text.contains("S3cr3t"));
    }
};

QTEST_APPLESS_MAIN(TestStartup)

#include "tst_application_startup.moc"
