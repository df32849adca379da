// The process around the entry block: a block that returns gives status 0; one that raises shows
// the "Application Error" box, never shows the main window, and gives status 1.
#include <QApplication>
#include <QtTest>

#include <memory>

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

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

  private slots:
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
};

QTEST_APPLESS_MAIN(TestStartup)

#include "tst_application_startup.moc"
