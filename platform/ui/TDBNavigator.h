// The record navigator: a row of buttons that move through a data set's rows and insert,
// delete, edit, post and cancel them, through a data source.
//
// Buttons, left to right: first, prior, next, last, insert, delete, edit, post, cancel, refresh;
// the visible ones share the control's width equally and fill its height. Each shows a glyph,
// carries an accessible name and no text or tool tip, and never takes the focus: a click leaves
// it in the view beside it. The navigator itself is reached by Tab; then Left and Right move a
// focus mark between its enabled buttons and Space or Enter presses the marked one (NavigatorBar).
// Assistive technology sees a tool bar named "Record navigator".
//
// Enabling, recomputed on every state change, data change and row move of the data set:
//   all off while there is no open data set behind an enabled data source; otherwise
//   first, prior      while the beginning-of-table flag is clear;
//   next, last        while the end-of-table flag is clear;
//   delete            the data set can be modified and the two flags are not both set;
//   insert            the data set can be modified;
//   edit              the data set can be modified and no row is in edit or insert state;
//   post, cancel      the data set can be modified and a row is in edit or insert state;
//   refresh           the data set is open.
//
// A click calls the data set's operation at once; whatever it raises is shown in the
// application's error box (DeliverEvent) and leaves the data set as the operation left it.
// Delete asks "Delete record?" first (ConfirmDelete).
#pragma once

#include <QPointer>

#include <array>
#include <memory>

#include "platform/ui/NavigateButtons.h"
#include "platform/ui/PlatformTexts.h"
#include "platform/ui/TControl.h"

class QAbstractButton;

namespace qv {

class TDataSource;
class NavigatorButton;

class TDBNavigator : public TControl {
  public:
    // `enclosing`: the component the navigator is to be placed in, where its bar is built.
    explicit TDBNavigator(TComponent* enclosing = nullptr);
    ~TDBNavigator() override;

    TDataSource* DataSource() const noexcept;
    void SetDataSource(TDataSource* source);

    // Which buttons show; the default is all of them.
    TNavButtonSet VisibleButtons() const noexcept { return visible_; }
    void SetVisibleButtons(TNavButtonSet buttons);

    // Whether delete asks before deleting; default true.
    bool ConfirmDeleteEnabled() const noexcept { return confirmDelete_; }
    void SetConfirmDelete(bool value) noexcept { confirmDelete_ = value; }

    // Performs a button's action as a click on it does (delete asks first), whether or not the
    // button is visible or enabled; a no-op without an open data set. Raises what the data set
    // raises. What it did is then said to assistive technology (Announcer).
    void BtnClick(TNavigateBtn button);

    // The button's widget, also when hidden; nullptr after the toolkit freed the widgets.
    QAbstractButton* Button(TNavigateBtn button) const;
    // The button that carries the focus mark: what Space or Enter presses while the navigator has
    // the focus; nullptr while no button can be pressed.
    QAbstractButton* FocusedButton() const;

    // Published: DataSource (reference to a TDataSource), VisibleButtons (set of nbFirst ..
    // nbRefresh), ConfirmDelete (Boolean). Made by its factory.
    const ClassInfo* GetClassInfo() const noexcept override;
    static const ClassInfo& StaticClassInfo();

  private:
    class Link;
    void UpdateEnabling();
    void LayoutButtons();
    void AnnounceOutcome(texts::Outcome outcome);

    std::unique_ptr<Link> link_;
    std::array<QPointer<NavigatorButton>, kNavigateButtonCount> buttons_;
    TNavButtonSet visible_ = kAllNavButtons;
    bool confirmDelete_ = true;
};

}  // namespace qv
