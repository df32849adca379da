// Says a short text through assistive technology, for what a person did that moved no focus: a
// row's new state, what a navigator press did.
//
// Each window has one announcer, made on first use: a widget of no size, never shown, that
// assistive technology sees as a notification named by the last text said. Each text is told
// as the notification being shown, which a screen reader speaks at once; nothing changes on the
// screen and the focus stays where it is. A text said while the window is not active (a box the
// press opened is closing) is held until the window is active again and its focus told.
//
// Threads: the GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

namespace qv {

class Announcer : public QWidget {
    Q_OBJECT

  public:
    // Says text for the window of widget.
    static void Say(QWidget* widget, const QString& text);

    const QString& Text() const noexcept { return text_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit Announcer(QWidget* window);
    void Tell(const QString& text);
    void TellNow(const QString& text);

    QString text_;
    QString held_;  // said once the window is active again
    bool watching_ = false;
};

}  // namespace qv
