/*
 * Drives a data set from a row of buttons and keeps those buttons in step with it. A press goes
 * through BtnClick, which runs one data set operation and then announces the outcome. In the other
 * direction, the private link hears the data source's notifications and has UpdateEnabling work
 * out afresh which buttons are enabled. LayoutButtons separately shares the bar's width among the
 * visible buttons. Buttons, identifiers and visibility bits are all indexed by TNavigateBtn, so
 * their orders must agree.
 */
#include "platform/ui/TDBNavigator.h"

#include <QWidget>

#include <algorithm>
#include <bit>

#include "platform/core/ClassInfoBuilder.h"
#include "platform/data/TDataLink.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/ui/Announcer.h"
#include "platform/ui/ConfirmDialog.h"
#include "platform/ui/EventDelivery.h"
#include "platform/ui/NavigatorBar.h"
#include "platform/ui/NavigatorButton.h"
#include "platform/ui/PlatformTexts.h"

namespace qv {

namespace {

// Listed in TNavigateBtn order. StaticClassInfo hands over the names without values, so position
// alone ties a name to its button.
constexpr std::array<const char*, kNavigateButtonCount> kIdentifiers = {
    "nbFirst",  "nbPrior", "nbNext", "nbLast",   "nbInsert",
    "nbDelete", "nbEdit",  "nbPost", "nbCancel", "nbRefresh",
};

// A row being inserted counts as edited too, so it can be posted or cancelled.
bool IsEditing(DataSetState state) {
    return state == DataSetState::Edit || state == DataSetState::Insert;
}

}  // namespace

// The listener between data source and buttons. It keeps no state of its own: whatever the
// notification, the enabling is recomputed from the data set. The navigator owns the link, so the
// reference stays valid for as long as the link exists.
class TDBNavigator::Link : public TDataLink {
  public:
    explicit Link(TDBNavigator& navigator) : navigator_(navigator) {}

    void ActiveChanged() override { navigator_.UpdateEnabling(); }
    void StateChanged() override { navigator_.UpdateEnabling(); }
    void DataChanged() override { navigator_.UpdateEnabling(); }
    void RowMoved(int /*from*/, int /*to*/) override { navigator_.UpdateEnabling(); }
    // A reading that failed makes the table read-only.
    void RowsArrived() override { navigator_.UpdateEnabling(); }

  private:
    TDBNavigator& navigator_;
};

TDBNavigator::TDBNavigator(TComponent* enclosing) : link_(std::make_unique<Link>(*this)) {
    // Until SetWidget has run, a layout call from the bar finds no widget in LayoutButtons and
    // does nothing.
    auto* bar = new NavigatorBar([this] { LayoutButtons(); }, BuildParent(enclosing));
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        const auto kind = static_cast<TNavigateBtn>(i);
        auto* button = new NavigatorButton(kind, bar);
        bar->AddButton(button);
        button->setAccessibleName(texts::NavigatorButtonName(i));
        // What the operation raises goes to the application's error box, not into the toolkit.
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [this, kind] { DeliverEvent([this, kind] { BtnClick(kind); }); });
        buttons_[static_cast<size_t>(i)] = button;
    }
    SetWidget(bar);
    // Both calls need the bar in place and the button array filled. No data source is linked yet,
    // so the buttons start disabled.
    LayoutButtons();
    UpdateEnabling();
}

TDBNavigator::~TDBNavigator() {
    // Unlinked first, while the navigator is still whole, because a notification sent during this
    // call still runs UpdateEnabling on it.
    link_->SetDataSource(nullptr);
}

TDataSource* TDBNavigator::DataSource() const noexcept {
    return link_->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* source) {
    link_->SetDataSource(source);
    // Recomputed here as well, so the buttons are right even if linking raises no notification.
    UpdateEnabling();
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet buttons) {
    // Bits that belong to no button are dropped. LayoutButtons divides the width by the number of
    // set bits, so a stray one would narrow the real buttons and leave a gap.
    visible_ = buttons & kAllNavButtons;
    LayoutButtons();
}

QAbstractButton* TDBNavigator::Button(TNavigateBtn button) const {
    // at() throws for a value outside the array instead of reading past it.
    return buttons_.at(static_cast<size_t>(button)).data();
}

void TDBNavigator::LayoutButtons() {
    QWidget* bar = Widget();
    if (bar == nullptr) {
        return;
    }
    const int count = std::popcount(visible_);
    // Ten visible buttons in a bar 245 wide get 24 each; 5 are left over, so x starts at 2 and 3
    // stay free on the right. With no button visible the division is skipped.
    const int width = count > 0 ? bar->width() / count : 0;
    // What does not divide evenly is left as a margin, half on each side.
    int x = count > 0 ? (bar->width() - width * count) / 2 : 0;
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        NavigatorButton* button = buttons_[static_cast<size_t>(i)].data();
        // A missing button does not advance x, so those after it move left and its share of the
        // width stays free at the right end.
        if (button == nullptr) {
            continue;
        }
        const bool shown = (visible_ & NavButtonBit(static_cast<TNavigateBtn>(i))) != 0;
        if (shown) {
            // Placed before it is shown: a button shown unplaced is first sized to its
            // contents, which measures its text for nothing.
            button->setGeometry(x, 0, width, bar->height());
            x += width;
        }
        button->setHidden(!shown);
    }
    // The cast holds because the constructor gives SetWidget a NavigatorBar.
    static_cast<NavigatorBar*>(bar)->ButtonsChanged();
}

void TDBNavigator::UpdateEnabling() {
    // Starts all false, so without an active data set every button ends up disabled, nbRefresh
    // included.
    std::array<bool, kNavigateButtonCount> on{};
    const TDataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr;
    if (dataSet != nullptr) {
        const bool canModify = dataSet->CanModify();
        // In a modifiable data set that is only being browsed, nbEdit is on and nbPost and
        // nbCancel are off; while a row is edited or inserted this is reversed. nbInsert stays on
        // in both states, and nbDelete goes off when Bof and Eof are both true.
        const bool editing = IsEditing(dataSet->State());
        const auto set = [&on](TNavigateBtn b, bool value) { on[static_cast<size_t>(b)] = value; };
        set(TNavigateBtn::nbFirst, !dataSet->Bof());
        set(TNavigateBtn::nbPrior, !dataSet->Bof());
        set(TNavigateBtn::nbNext, !dataSet->Eof());
        set(TNavigateBtn::nbLast, !dataSet->Eof());
        set(TNavigateBtn::nbDelete, canModify && !(dataSet->Bof() && dataSet->Eof()));
        set(TNavigateBtn::nbInsert, canModify);
        set(TNavigateBtn::nbEdit, canModify && !editing);
        set(TNavigateBtn::nbPost, canModify && editing);
        set(TNavigateBtn::nbCancel, canModify && editing);
        set(TNavigateBtn::nbRefresh, true);
    }
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        if (NavigatorButton* button = buttons_[static_cast<size_t>(i)].data()) {
            button->setEnabled(on[static_cast<size_t>(i)]);
        }
    }
    // Notifications can still arrive after the toolkit has freed the bar, hence the test.
    if (auto* bar = static_cast<NavigatorBar*>(Widget())) {
        bar->ButtonsChanged();
    }
}

QAbstractButton* TDBNavigator::FocusedButton() const {
    const auto* bar = static_cast<NavigatorBar*>(Widget());
    return bar != nullptr ? bar->MarkedButton() : nullptr;
}

// Runs the operation behind one button. An error raised by the data set leaves the method at once,
// so a failed press is not announced; for a real click, DeliverEvent receives the error.
void TDBNavigator::BtnClick(TNavigateBtn button) {
    if (!link_->Active()) {
        return;
    }
    TDataSet& dataSet = *link_->DataSet();
    // Stands for the four moves; the other cases replace it once their operation has succeeded.
    texts::Outcome outcome = texts::Outcome::Moved;
    switch (button) {
        case TNavigateBtn::nbFirst:
            dataSet.First();
            break;
        case TNavigateBtn::nbPrior:
            dataSet.Prior();
            break;
        case TNavigateBtn::nbNext:
            dataSet.Next();
            break;
        case TNavigateBtn::nbLast:
            dataSet.Last();
            break;
        case TNavigateBtn::nbInsert:
            dataSet.Insert();
            outcome = texts::Outcome::Inserting;
            break;
        case TNavigateBtn::nbDelete:
            // The question is asked only when confirmDelete_ is set, and a refusal leaves without
            // an announcement.
            if (confirmDelete_ && !ConfirmDelete(Widget())) {
                return;  // nothing done: the focus coming back says where it is
            }
            if (!link_->Active()) {
                return;  // the box ran an event loop
            }
            dataSet.Delete();
            outcome = texts::Outcome::Deleted;
            break;
        case TNavigateBtn::nbEdit:
            dataSet.Edit();
            outcome = texts::Outcome::Editing;
            break;
        case TNavigateBtn::nbPost:
            dataSet.Post();
            outcome = texts::Outcome::Posted;
            break;
        case TNavigateBtn::nbCancel:
            dataSet.Cancel();
            outcome = texts::Outcome::Cancelled;
            break;
        case TNavigateBtn::nbRefresh: {
            // Settles the pending row, then reads the rows again, staying near the current row.
            dataSet.CheckBrowseMode();
            // Read after the pending row is settled, since that may change the row number, and
            // before Close gives up the position.
            const int row = dataSet.RecNo();
            dataSet.Close();
            dataSet.Open();
            // Row numbers start at 0 here, so a refresh made on the first row needs no move.
            if (row > 0 && !dataSet.IsEmpty()) {
                // Waits only for the rows up to that one (or to the last, when fewer are left),
                // not for every row.
                dataSet.MoveTo(row);
            }
            outcome = texts::Outcome::Refreshed;
            break;
        }
    }
    AnnounceOutcome(outcome);
}

// Checks the widget and the data set again, because the operation just run may have closed the
// data set or led to the bar being freed.
void TDBNavigator::AnnounceOutcome(texts::Outcome outcome) {
    const TDataSet* dataSet = link_->Active() ? link_->DataSet() : nullptr;
    if (Widget() == nullptr || dataSet == nullptr) {
        return;
    }
    // The row number is passed counting from 1: RecNo 4 becomes 5.
    Announcer::Say(Widget(), texts::PressOutcome(outcome, dataSet->State(), dataSet->RecNo() + 1,
                                                 dataSet->ViewCount()));
}

const ClassInfo* TDBNavigator::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

const ClassInfo& TDBNavigator::StaticClassInfo() {
    // Built on the first call and then kept. TControl's description is an argument of the builder,
    // so it exists before this one.
    static const ClassInfo& info =
        ClassInfoBuilder<TDBNavigator>("TDBNavigator", &TControl::StaticClassInfo())
            .Factory()
            .Reference<TDataSource>("DataSource", &TDBNavigator::SetDataSource)
            .Set("VisibleButtons",
                 std::vector<std::string>(kIdentifiers.begin(), kIdentifiers.end()),
                 &TDBNavigator::SetVisibleButtons)
            .Boolean("ConfirmDelete", &TDBNavigator::SetConfirmDelete)
            .Build();
    return info;
}

}  // namespace qv
