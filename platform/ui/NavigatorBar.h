// The record navigator's own widget: holds its buttons, has them laid out again whenever it is
// resized, and lets the keyboard reach them.
//
// The bar takes the focus by Tab only, never by a click: its buttons take no focus, so a click on
// one leaves the focus where it was (in the grid). While the bar has the focus, one of its
// enabled buttons carries the focus mark:
//   Left, Right        move the mark to the next enabled button that way (hidden and disabled
//                      ones are skipped); at either end the mark stays;
//   Space, Enter       press the marked button (a click on it);
//   Tab, Shift+Tab     go on through the form, also with Ctrl, as they leave the grid.
// The mark is kept while the focus is elsewhere. When the marked button becomes disabled or hidden
// (Last disables itself), the mark moves to the nearest enabled button on its right, else on its
// left. While no button can be pressed the bar has no mark and is left out of the focus chain.
//
// For assistive technology the bar is a tool bar named "Record navigator" (texts::NavigatorName)
// whose focused child, while it has the focus, is the marked button, which then reads as
// focused.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace qv {

class NavigatorButton;

class NavigatorBar : public QWidget {
  public:
    explicit NavigatorBar(std::function<void()> onResize, QWidget* parent = nullptr);

    // Adds the next button, left to right; the bar becomes its parent.
    void AddButton(NavigatorButton* button);
    // To be called after the buttons' enabling or visibility changed.
    void ButtonsChanged();
    // The button Space or Enter presses while the bar has the focus; nullptr when none can be.
    NavigatorButton* MarkedButton() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool Pressable(int index) const;
    // The first pressable button from index on, going by step; -1 when there is none.
    int FindPressable(int index, int step) const;
    void SetMark(int index);
    void ShowMark();

    std::function<void()> onResize_;
    std::vector<QPointer<NavigatorButton>> buttons_;
    int marked_ = -1;
};

}  // namespace qv
