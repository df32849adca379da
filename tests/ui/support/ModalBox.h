// Answers a modal box that the code under test opens and waits on (QMessageBox::exec,
// QDialog::exec), the way a person would: through the real box, not a fake.
//
// Arm a ModalBox before the call that opens the box. A single-shot timer polls every few
// milliseconds (inside the box's own event loop) for the active modal QMessageBox or QDialog;
// when it appears, the helper records what the box shows and answers it. If no box appears within
// the bound, the helper stops polling and records an error, so a test never hangs on a helper that
// gave up. If a box appears but has no button of the asked text, the box is rejected (so the call
// under test returns) and the error is recorded.
//
//     qv::test::ModalBox box = qv::test::ModalBox::Press("OK");
//     QTest::mouseClick(deleteButton, Qt::LeftButton);   // opens the box, returns after the answer
//     QVERIFY2(box.Answered(), qPrintable(box.Error()));
//     QCOMPARE(box.Seen().caption, QString("Confirm"));
//
// Button texts are compared with their mnemonic marks removed ("&Yes" matches "Yes"). One
// ModalBox answers one box; arm another for the next. The object must outlive the call that opens
// the box (keep it on the test's stack); destroying it stops the polling.
#pragma once

#include <QElapsedTimer>
#include <QMessageBox>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace qv::test {

// What the answered box showed, taken just before it was answered.
struct SeenBox {
    QString className;  // the box's class: "QMessageBox", or a dialog's own class name
    QString caption;    // window title
    QString text;       // QMessageBox text; empty for other dialogs
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;    // button texts in the order the box lays them out, mnemonics removed
    QString defaultButton;  // the default button's text (the one Enter presses), or empty
    QString escapeButton;   // QMessageBox: the button Escape and the close box choose, or empty
    bool applicationModal = false;  // the box blocks every other window of the program
    QRect frame;                    // the box's frame on screen (device-independent pixels)
    QRect screen;                   // the geometry of the screen the box is on
};

class ModalBox {
  public:
    enum class Action { PressButton, PressEscape, CloseBox };

    // Presses the button whose text is buttonText.
    [[nodiscard]] static ModalBox Press(const QString& buttonText, int timeoutMs = 5000) {
        return ModalBox(Action::PressButton, buttonText, timeoutMs);
    }
    // Sends the Escape key to the box.
    [[nodiscard]] static ModalBox Escape(int timeoutMs = 5000) {
        return ModalBox(Action::PressEscape, {}, timeoutMs);
    }
    // Closes the box as its window's close box does.
    [[nodiscard]] static ModalBox Close(int timeoutMs = 5000) {
        return ModalBox(Action::CloseBox, {}, timeoutMs);
    }

    ModalBox(Action action, QString buttonText, int timeoutMs);
    ~ModalBox();
    ModalBox(const ModalBox&) = delete;
    ModalBox& operator=(const ModalBox&) = delete;
    ModalBox(ModalBox&&) = delete;
    ModalBox& operator=(ModalBox&&) = delete;

    // A box appeared and was answered as asked.
    [[nodiscard]] bool Answered() const noexcept { return answered_; }
    // A box appeared (answered or not).
    [[nodiscard]] bool SawBox() const noexcept { return sawBox_; }
    // Why the box was not answered; empty when it was.
    [[nodiscard]] const QString& Error() const noexcept { return error_; }
    // What the box showed; meaningful when SawBox().
    [[nodiscard]] const SeenBox& Seen() const noexcept { return seen_; }

    // Removes mnemonic marks: "&Sair" -> "Sair", "&&" -> "&".
    static QString PlainText(const QString& text);

  private:
    void Poll();
    void Answer(QWidget* box);

    Action action_;
    QString buttonText_;
    int timeoutMs_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool answered_ = false;
    bool sawBox_ = false;
    QString error_;
    SeenBox seen_;
};

}  // namespace qv::test
