#include "platform/ui/ConfirmDialog.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace qv {

namespace {

// A message box that opens centred on its screen rather than over its parent window.
class ScreenCentredBox : public QMessageBox {
  public:
    using QMessageBox::QMessageBox;

  protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // settles the box's size first
        const QWidget* owner = parentWidget();
        const QScreen* screen =
            owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->geometry().center());
            move(frame.topLeft());
        }
    }
};

}  // namespace

bool ConfirmDelete(QWidget* parent) {
    ScreenCentredBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                         QStringLiteral("Delete record?"), QMessageBox::NoButton,
                         parent != nullptr ? parent->window() : nullptr);
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(cancel);  // Escape and the close box choose Cancel
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == ok;
}

}  // namespace qv
