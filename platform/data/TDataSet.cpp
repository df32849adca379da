#include "platform/data/TDataSet.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>

#include "platform/core/ClassInfoBuilder.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Words.h"
#include "platform/data/TDataSource.h"
#include "platform/data/Utf8Text.h"

namespace qv {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

[[noreturn]] void RaiseClosed() {
    throw EDatabaseError(words::ClosedDataSet());
}

[[noreturn]] void RaiseNotEditing() {
    throw EDatabaseError(words::NotEditing());
}

// A conflict raised again with the data set's own words, keeping what the storage reported.
[[noreturn]] void RaiseConflict(const EUpdateConflict& conflict, std::string message) {
    throw EUpdateConflict(std::move(message), conflict.Statement());
}

}  // namespace

// Checks the invariants when a public operation starts and again when it ends, whether it
// returns or raises. Compiled out of release builds.
class InvariantGuard {
  public:
#ifdef NDEBUG
    explicit InvariantGuard(const TDataSet&) {}
#else
    explicit InvariantGuard(const TDataSet& dataSet) : dataSet_(dataSet) {
        Check();
    }
    ~InvariantGuard() {
        Check();
    }
    InvariantGuard(const InvariantGuard&) = delete;
    InvariantGuard& operator=(const InvariantGuard&) = delete;

  private:
    void Check() const;
    const TDataSet& dataSet_;
#endif
};

const char* StateName(DataSetState state) noexcept {
    switch (state) {
        case DataSetState::Inactive:
            return "inactive";
        case DataSetState::Browse:
            return "browse";
        case DataSetState::Edit:
            return "edit";
        case DataSetState::Insert:
            return "insert";
    }
    return "inactive";
}

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
    CloseInDestructor();
    // Every source is let go of, even when one of its views raises on being told: a source
    // detaches before it tells its views, and none may keep pointing here.
    while (!sources_.empty()) {
        TDataSource* source = sources_.front();
        try {
            source->SetDataSet(nullptr);
        } catch (...) {
            // A destructor must not raise; the source is detached already.
        }
        std::erase(sources_, source);
    }
}

void TDataSet::CloseInDestructor() noexcept {
    try {
        Close();
    } catch (...) {
        // Only the views' notifications can raise here, after everything was let go of.
    }
}

void TDataSet::SetActive(bool active) {
    if (IsLoading()) {
        storedActive_ = active;
        return;
    }
    if (active) {
        Open();
    } else {
        Close();
    }
}

void TDataSet::ApplyStoredState() {
    TComponent::ApplyStoredState();
    if (storedActive_) {
        storedActive_ = false;
        Open();
    }
}

void TDataSet::Open() {
    InvariantGuard guard(*this);
    if (Active()) {
        return;
    }
    OpenResult result = InternalOpen();
    if (result.rows.columns() != result.columns.size()) {
        throw EDatabaseError(
            words::StorageRowsOfWrongWidth(result.rows.columns(), result.columns.size()));
    }
    std::vector<std::unique_ptr<TField>> fields;
    std::vector<int> fieldColumn;
    for (std::size_t c = 0; c < result.columns.size(); ++c) {
        if (result.columns[c].hidden) {
            continue;
        }
        fields.push_back(
            std::make_unique<TField>(*this, result.columns[c], static_cast<int>(fields.size())));
        fieldColumn.push_back(static_cast<int>(c));
    }
    // Last of what can fail (a thread that cannot start): the data set stays inactive then.
    if (result.rest) {
        StartReader(std::move(result.rest), result.columns.size());
    }
    columns_ = std::move(result.columns);
    fields_ = std::move(fields);
    fieldColumn_ = std::move(fieldColumn);
    rows_ = std::move(result.rows);
    canModify_ = result.canModify;
    tableName_ = std::move(result.tableName);
    readOnlyReason_ = canModify_ ? std::string() : std::move(result.readOnlyReason);
    allRowsReport_ = std::move(result.allRowsReport);
    pending_ = PendingRow{};
    insertReturnRow_ = -1;
    state_ = DataSetState::Browse;
    recNo_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    rowsTaken_ = 0;
    readFailure_.clear();
    failureUnreported_ = false;
    if (!reader_) {
        ReportAllRowsHeld();
    }
    NotifyActive();
    NotifyState();
    NotifyData();
}

void TDataSet::Close() {
    InvariantGuard guard(*this);
    if (!Active()) {
        return;
    }
    StopReader();  // at once: the rows not taken yet are dropped with the others
    pending_ = PendingRow{};
    insertReturnRow_ = -1;
    state_ = DataSetState::Inactive;
    recNo_ = -1;
    bof_ = eof_ = true;
    canModify_ = false;
    tableName_.clear();
    readOnlyReason_.clear();
    allRowsReport_.clear();
    fields_.clear();
    fieldColumn_.clear();
    columns_.clear();
    rows_.Clear();  // frees the rows without allocating, so nothing before the views can raise
    try {
        InternalClose();
    } catch (...) {
        // The data set is closed either way; a storage that fails to let go has nothing left
        // that the user could act on.
    }
    NotifyActive();
    NotifyState();
    NotifyData();
}

int TDataSet::RecordCount() const {
    if (!reader_) {
        return RowsHeld();
    }
    WaitForReader(kAllRows);
    if (!reader_) {
        return RowsHeld();  // taken in meanwhile, to the last
    }
    // As if every row were held: those held and those the reader is still to hand over.
    const std::size_t total = reader_->WaitForEnd();
    return static_cast<int>(rows_.size() + (total - rowsTaken_));
}

int TDataSet::RowsHeld() const noexcept {
    return static_cast<int>(rows_.size());
}

int TDataSet::ViewCount() const noexcept {
    return RowsHeld() + (state_ == DataSetState::Insert ? 1 : 0);
}

TField* TDataSet::FindField(std::string_view name) const {
    for (const auto& field : fields_) {
        if (EqualsNoCase(field->FieldName(), name)) {
            return field.get();
        }
    }
    return nullptr;
}

bool TDataSet::IsPendingRow(int viewRow) const noexcept {
    return (state_ == DataSetState::Edit || state_ == DataSetState::Insert) && viewRow == recNo_;
}

Value TDataSet::ViewValue(int viewRow, int fieldIndex) const {
    return ViewValue(viewRow, fieldIndex, SIZE_MAX);
}

Value TDataSet::ViewValue(int viewRow, int fieldIndex, std::size_t mostCharacters) const {
    // A character takes at most 4 bytes: the bytes read hold every character wanted.
    const std::size_t mostBytes = mostCharacters > SIZE_MAX / 4 ? SIZE_MAX : mostCharacters * 4;
    const auto cut = [mostCharacters](Value value) {
        if (value.IsText() && value.Text().size() > mostCharacters) {
            return Value(std::string(FirstCharacters(value.Text(), mostCharacters)));
        }
        return value;
    };
    if (!Active()) {
        RaiseClosed();
    }
    const auto column = static_cast<std::size_t>(fieldColumn_.at(static_cast<size_t>(fieldIndex)));
    if (IsPendingRow(viewRow)) {
        const Value& pending = pending_.edited[column];
        if (pending.IsText() && pending.Text().size() > mostBytes) {
            return cut(Value(pending.Text().substr(0, mostBytes)));
        }
        return cut(pending);
    }
    int stored = viewRow;
    if (state_ == DataSetState::Insert && viewRow > recNo_) {
        --stored;
    }
    if (stored < 0 || stored >= RowsHeld()) {
        throw EDatabaseError(words::RowOutOfRange(viewRow, ViewCount() - 1));
    }
    return cut(rows_.Get(static_cast<std::size_t>(stored), column, mostBytes));
}

Value TDataSet::FieldValue(int fieldIndex) const {
    if (!Active()) {
        RaiseClosed();
    }
    if (recNo_ < 0) {
        (void)fieldColumn_.at(static_cast<size_t>(fieldIndex));
        return Value();
    }
    return ViewValue(recNo_, fieldIndex);
}

void TDataSet::SetFieldValue(int fieldIndex, Value value) {
    InvariantGuard guard(*this);
    if (Active() && !canModify_) {
        RaiseReadOnlyDataSet();
    }
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        RaiseNotEditing();
    }
    TField& field = Field(fieldIndex);
    if (field.ReadOnly()) {
        const std::string& reason = field.Def().readOnlyReason;
        throw EDatabaseError(words::ReadOnlyField(field.FieldName(), reason));
    }
    field.CheckFits(value);
    const auto column = static_cast<std::size_t>(fieldColumn_[static_cast<size_t>(fieldIndex)]);
    pending_.edited[column] = std::move(value);
    pending_.assigned[column] = true;
    NotifyField(fieldIndex);
}

void TDataSet::First() {
    InvariantGuard guard(*this);
    if (!Active()) {
        RaiseClosed();
    }
    CheckBrowseMode();
    if (rows_.empty()) {
        SetPosition(recNo_, true, true);
    } else {
        SetPosition(0, true, false);
    }
}

void TDataSet::Last() {
    InvariantGuard guard(*this);
    if (!Active()) {
        RaiseClosed();
    }
    CheckBrowseMode();
    PullRows(kAllRows);
    if (rows_.empty()) {
        SetPosition(recNo_, true, true);
    } else {
        SetPosition(RowsHeld() - 1, false, true);
    }
}

void TDataSet::SetPosition(int recNo, bool bof, bool eof) {
    const int from = recNo_;
    const bool changed = from != recNo || bof_ != bof || eof_ != eof;
    recNo_ = recNo;
    bof_ = bof;
    eof_ = eof;
    if (changed) {
        NotifyMoved(from, recNo_);
    }
}

int TDataSet::MoveBy(int distance) {
    InvariantGuard guard(*this);
    if (!Active()) {
        RaiseClosed();
    }
    const int goneAt = pending_.storedGone ? recNo_ : -1;
    CheckBrowseMode();
    // Settling took a row another writer deleted out of the rows: the row that took its place
    // was shown below it, so a move down has already gone one row.
    int slid = 0;
    if (goneAt >= 0 && distance > 0 && recNo_ == goneAt) {
        slid = 1;
        --distance;
    }
    if (distance == 0) {
        return slid;
    }
    if (distance > 0 && !eof_ && reader_) {
        // The rows up to the target, or to the end, are waited for: a move past the rows read
        // so far is no move to the end.
        const long long target = static_cast<long long>(std::max(recNo_, 0)) + distance;
        if (target >= RowsHeld()) {
            PullRows(static_cast<std::size_t>(target) + 1);
        }
    }
    const int from = recNo_;
    if (rows_.empty()) {
        SetPosition(recNo_, true, true);
    } else if (distance > 0 && !eof_) {
        const int last = RowsHeld() - 1;
        if (distance > last - recNo_) {
            SetPosition(last, false, true);
        } else {
            SetPosition(recNo_ + distance, false, false);
        }
    } else if (distance < 0 && !bof_) {
        if (-static_cast<long long>(distance) > recNo_) {
            SetPosition(0, true, false);
        } else {
            SetPosition(recNo_ + distance, false, false);
        }
    }
    return recNo_ - from + slid;
}

void TDataSet::MoveTo(int viewRow) {
    InvariantGuard guard(*this);
    if (!Active()) {
        RaiseClosed();
    }
    if (viewRow == recNo_) {
        return;
    }
    // Settling may drop a new row, or take out a row another writer deleted, shown above the
    // target, which moves the target up by one.
    const int pendingAt = recNo_;
    const int viewBefore = ViewCount();
    CheckBrowseMode();
    if (ViewCount() < viewBefore && viewRow > pendingAt) {
        --viewRow;
    }
    // The distance to a target far beyond either end does not fit an int; any distance past
    // the edge moves the same, so it is held to the int range.
    const long long distance = static_cast<long long>(viewRow) - recNo_;
    MoveBy(static_cast<int>(std::clamp<long long>(distance, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max())));
}

void TDataSet::Insert() {
    InvariantGuard guard(*this);
    if (!Active()) {
        RaiseClosed();
    }
    if (!canModify_) {
        RaiseReadOnlyDataSet();
    }
    CheckBrowseMode();
    StartInsert(recNo_ < 0 ? 0 : recNo_);
}

void TDataSet::Append() {
    InvariantGuard guard(*this);
    if (!Active()) {
        RaiseClosed();
    }
    if (!canModify_) {
        RaiseReadOnlyDataSet();
    }
    CheckBrowseMode();
    PullRows(kAllRows);
    StartInsert(RowsHeld());
}

void TDataSet::BecomeReadOnly(std::string reason) {
    canModify_ = false;
    readOnlyReason_ = std::move(reason);
}

void TDataSet::RaiseReadOnlyDataSet() const {
    if (readOnlyReason_.empty()) {
        throw EDatabaseError(words::ReadOnlyDataSet());
    }
    throw EDatabaseError(words::CannotBeChanged(tableName_, readOnlyReason_));
}

void TDataSet::StartInsert(int position) {
    PendingRow pending;
    pending.kind = PendingRow::Kind::Insert;
    pending.original.assign(columns_.size(), Value());
    pending.edited.assign(columns_.size(), Value());
    pending.assigned.assign(columns_.size(), false);
    pending_ = std::move(pending);
    const int from = recNo_;
    insertReturnRow_ = recNo_;
    recNo_ = position;
    // The position flags mark a move that reached an edge; starting a row is no move, so they
    // stay as settling left them (both set on an empty table).
    SetState(DataSetState::Insert);
    NotifyData();
    if (from != recNo_) {
        NotifyMoved(from, recNo_);
    }
}

void TDataSet::Edit() {
    InvariantGuard guard(*this);
    if (!Active()) {
        RaiseClosed();
    }
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        return;
    }
    if (!canModify_) {
        RaiseReadOnlyDataSet();
    }
    if (rows_.empty()) {
        StartInsert(0);
        return;
    }
    PendingRow pending;
    pending.kind = PendingRow::Kind::Edit;
    pending.original = rows_.Row(static_cast<std::size_t>(recNo_));
    pending.edited = pending.original;
    pending.assigned.assign(columns_.size(), false);
    pending_ = std::move(pending);
    SetState(DataSetState::Edit);
}

void TDataSet::Post() {
    InvariantGuard guard(*this);
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        RaiseNotEditing();
    }
    if (!canModify_) {
        // The table became read-only while the row was pending (its reading failed): the
        // values stay, for the person to see before cancelling.
        RaiseReadOnlyDataSet();
    }
    UpdateRecord();
    if (pending_.storedGone) {
        // Writing it would store it anew: what another writer deleted stays deleted.
        throw EUpdateConflict(words::PostGone());
    }
    if (state_ == DataSetState::Edit && !pending_.Modified()) {
        // Nothing to write: the stored row is what the pending row holds.
        pending_ = PendingRow{};
        bof_ = eof_ = false;
        SetState(DataSetState::Browse);
        return;
    }
    for (std::size_t f = 0; f < fields_.size(); ++f) {
        const TField& field = *fields_[f];
        if (field.Required() && !field.ReadOnly() &&
            pending_.edited[static_cast<std::size_t>(fieldColumn_[f])].IsNull()) {
            NotifyFocusField(static_cast<int>(f));
            throw EDatabaseError(words::MissingValue(field.FieldName()));
        }
    }
    std::vector<Value> stored;
    if (state_ == DataSetState::Insert) {
        stored = InternalInsert(pending_.edited, pending_.assigned);
    } else {
        std::vector<bool> changed(columns_.size(), false);
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            changed[c] = pending_.Changed(c);
        }
        try {
            stored = InternalUpdate(pending_.original, pending_.edited, changed);
        } catch (const EUpdateConflict& conflict) {
            // Never retried here: the user is told before anything is overwritten.
            std::optional<std::vector<Value>> now = ReadAgain(conflict, pending_.original);
            if (!now) {
                pending_.storedGone = true;
                RaiseConflict(conflict, words::PostGone());
            }
            TakeStoredRow(std::move(*now));
            RaiseConflict(conflict, words::PostChanged());
        }
    }
    if (stored.size() != columns_.size()) {
        // The write happened but its result cannot be shown; keep the pending row.
        throw EDatabaseError(words::StorageRowOfWrongWidth(stored.size(), columns_.size()));
    }
    if (state_ == DataSetState::Insert) {
        rows_.Insert(static_cast<std::size_t>(recNo_), stored);
    } else {
        rows_.Replace(static_cast<std::size_t>(recNo_), stored);
    }
    pending_ = PendingRow{};
    insertReturnRow_ = -1;
    bof_ = eof_ = false;
    SetState(DataSetState::Browse);
    NotifyData();
}

void TDataSet::Cancel() {
    InvariantGuard guard(*this);
    if (state_ == DataSetState::Edit && pending_.storedGone) {
        TakeOutCurrentRow();
    } else if (state_ == DataSetState::Edit) {
        const bool anyAssigned = std::find(pending_.assigned.begin(), pending_.assigned.end(),
                                           true) != pending_.assigned.end();
        pending_ = PendingRow{};
        bof_ = eof_ = false;
        SetState(DataSetState::Browse);
        if (anyAssigned) {
            NotifyData();
        }
    } else if (state_ == DataSetState::Insert) {
        const int from = recNo_;
        pending_ = PendingRow{};
        recNo_ = rows_.empty() ? -1 : std::clamp(insertReturnRow_, 0, RowsHeld() - 1);
        insertReturnRow_ = -1;
        bof_ = eof_ = rows_.empty();
        SetState(DataSetState::Browse);
        NotifyData();
        if (from != recNo_) {
            NotifyMoved(from, recNo_);
        }
    }
}

void TDataSet::Delete() {
    InvariantGuard guard(*this);
    if (!Active()) {
        RaiseClosed();
    }
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (rows_.empty()) {
        throw EDatabaseError(words::DeleteFromEmpty());
    }
    if (!canModify_) {
        RaiseReadOnlyDataSet();
    }
    if (pending_.storedGone) {
        TakeOutCurrentRow();  // another writer deleted it already
        return;
    }
    const std::vector<Value> original = state_ == DataSetState::Edit
                                            ? pending_.original
                                            : rows_.Row(static_cast<std::size_t>(recNo_));
    try {
        InternalDelete(original);
    } catch (const EUpdateConflict& conflict) {
        std::optional<std::vector<Value>> now = ReadAgain(conflict, original);
        if (!now) {
            TakeOutCurrentRow();
            RaiseConflict(conflict, words::DeleteGone());
        }
        TakeStoredRow(std::move(*now));
        RaiseConflict(conflict, words::DeleteChanged());
    }
    TakeOutCurrentRow();
}

std::optional<std::vector<Value>> TDataSet::ReadAgain(const EUpdateConflict& conflict,
                                                      const std::vector<Value>& original) {
    std::optional<std::vector<Value>> now;
    try {
        now = InternalReadRow(original);
    } catch (const Exception& error) {
        RaiseConflict(conflict, words::NotReadAgain(conflict.Message(), error.Message()));
    }
    if (now && now->size() != columns_.size()) {
        RaiseConflict(conflict, words::NotReadAgainWrongWidth(conflict.Message(), now->size(),
                                                              columns_.size()));
    }
    return now;
}

void TDataSet::TakeStoredRow(std::vector<Value> stored) {
    const auto position = static_cast<std::size_t>(recNo_);
    if (state_ == DataSetState::Edit) {
        // Built whole first, so that running out of memory changes nothing.
        std::vector<Value> edited = stored;
        for (std::size_t c = 0; c < edited.size(); ++c) {
            if (pending_.Changed(c)) {
                edited[c] = pending_.edited[c];  // what the user typed stays pending
            }
        }
        rows_.Replace(position, stored);
        pending_.edited.swap(edited);
        pending_.original.swap(stored);
    } else {
        rows_.Replace(position, stored);
    }
    NotifyData();
}

void TDataSet::TakeOutCurrentRow() {
    rows_.Erase(static_cast<std::size_t>(recNo_));
    const int from = recNo_;
    if (recNo_ >= RowsHeld()) {
        recNo_ = RowsHeld() - 1;
    }
    bof_ = eof_ = rows_.empty();
    pending_ = PendingRow{};
    if (state_ != DataSetState::Browse) {
        SetState(DataSetState::Browse);
    }
    NotifyData();
    if (from != recNo_) {
        NotifyMoved(from, recNo_);
    }
    if (rows_.empty() && reader_) {
        PullRows(1);  // the rows still to come are the table's: it is not empty
    }
}

void TDataSet::CheckBrowseMode() {
    InvariantGuard guard(*this);
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) {
        return;
    }
    UpdateRecord();
    if (pending_.Modified() && !pending_.storedGone) {
        Post();
    } else {
        Cancel();
    }
}

namespace {

// Set and read on the GUI thread only; the reader thread calls a copy taken at open.
TDataSet::Poster& ArrivalPoster() {
    static TDataSet::Poster poster;
    return poster;
}

}  // namespace

void TDataSet::SetArrivalPoster(Poster poster) {
    ArrivalPoster() = std::move(poster);
}

namespace {

TDataSet::Waiter& RowWaiter() {
    static TDataSet::Waiter waiter;
    return waiter;
}

TDataSet::Waiter& OwnStorageWaiter() {
    static TDataSet::Waiter waiter;
    return waiter;
}

const TDataSet::Waiter& StorageWaiter() {
    return OwnStorageWaiter() ? OwnStorageWaiter() : RowWaiter();
}

}  // namespace

void TDataSet::SetRowWaiter(Waiter waiter) {
    RowWaiter() = std::move(waiter);
}

void TDataSet::SetStorageWaiter(Waiter waiter) {
    OwnStorageWaiter() = std::move(waiter);
}

void TDataSet::WaitForReader(std::size_t rows) const {
    // One bound for the whole wait: the painting wait gives up where the blocking one would
    // raise, and the blocking one, from the same start, then raises at once.
    const auto began = std::chrono::steady_clock::now();
    const Waiter& waiter = RowWaiter();
    if (waiter && ArrivalPoster()) {
        waiter([this, rows, began] {
            return reader_ == nullptr || reader_->HasHandedOver(rows) ||
                   reader_->NoAnswerSince(began);
        });
    }
    if (!reader_) {
        return;
    }
    if (rows == kAllRows) {
        (void)reader_->WaitForEnd(began);
    } else {
        reader_->WaitFor(rows, began);
    }
}

bool TDataSet::WaitForStorage(const std::function<bool()>& ready) {
    const Waiter& waiter = StorageWaiter();
    const Poster& poster = ArrivalPoster();
    if (!waiter || !poster) {
        return false;
    }
    // Not nested: every storage call of a data set is made by an operation, and operations
    // take no input while one waits.
    struct Holding {
        TDataSet& dataSet;
        explicit Holding(TDataSet& d) : dataSet(d) { dataSet.waitingForStorage_ = true; }
        ~Holding() { dataSet.waitingForStorage_ = false; }
        Holding(const Holding&) = delete;
        Holding& operator=(const Holding&) = delete;
    } holding(*this);
    waiter(ready);
    if (arrivalsHeld_) {
        arrivalsHeld_ = false;
        if (arrivalToken_) {
            poster([token = arrivalToken_] {
                if (token->dataSet != nullptr) {
                    token->dataSet->TakeArrivedRows();
                }
            });
        }
    }
    return true;
}

std::function<void()> TDataSet::StorageWake() {
    const Poster& poster = ArrivalPoster();
    if (!poster || !StorageWaiter()) {
        return {};
    }
    // An empty call queued on the GUI thread wakes its event loop, and the waiter with it.
    return [poster] { poster([] {}); };
}

// The wake-up a reader calls (on its thread) after a batch: the installed poster queues a call
// to TakeArrivedRows on the GUI thread, which finds the data set through the token unless it was
// closed meanwhile (the token is read and cleared on the GUI thread only).
void TDataSet::StartReader(std::unique_ptr<RowReader> rest, std::size_t columns) {
    auto token = std::make_shared<ArrivalToken>();
    token->dataSet = this;
    BackgroundReader::Wake wake;
    if (const Poster& poster = ArrivalPoster()) {
        wake = [poster, token] {
            poster([token] {
                if (token->dataSet != nullptr) {
                    token->dataSet->TakeArrivedRows();
                }
            });
        };
    }
    auto reader = std::make_unique<BackgroundReader>(std::move(rest), columns, std::move(wake));
    arrivalToken_ = std::move(token);
    reader_ = std::move(reader);
}

void TDataSet::StopReader() noexcept {
    if (arrivalToken_) {
        arrivalToken_->dataSet = nullptr;
        arrivalToken_.reset();
    }
    reader_.reset();
}

bool TDataSet::PullRows(std::size_t wanted) {
    if (!reader_) {
        return false;
    }
    if (wanted > rows_.size()) {
        WaitForReader(wanted == kAllRows ? kAllRows : rowsTaken_ + (wanted - rows_.size()));
        if (!reader_) {
            return true;  // every row was taken in while waiting
        }
    }
    BackgroundReader::Arrived arrived = reader_->Take();
    const bool hadRows = !rows_.empty();
    const bool gotRows = !arrived.batches.empty();
    std::string failure = std::move(arrived.failure);
    for (RowStore& batch : arrived.batches) {
        const std::size_t size = batch.size();
        try {
            rows_.TakeRows(std::move(batch));
        } catch (const std::bad_alloc&) {
            // Not all rows can be held: the table is then what has been read, as after a failed
            // read, so that it is never shown whole when it is not.
            failure = words::NotEnoughMemoryForEveryRow();
            arrived.ended = true;
            break;
        }
        rowsTaken_ += size;
    }
    if (arrived.ended) {
        StopReader();
        if (!failure.empty()) {
            readFailure_ = words::OnlyFirstRowsRead(failure, rows_.size());
            failureUnreported_ = true;
            canModify_ = false;
            readOnlyReason_ = words::OnlyFirstRowsReadReason(rows_.size());
        } else {
            ReportAllRowsHeld();
        }
    }
    if (!gotRows && !arrived.ended) {
        return false;
    }
    NotifyRowsArrived();
    if (!hadRows && !rows_.empty() && state_ == DataSetState::Browse) {
        // Every row held was deleted: the first arriving row becomes the current one, as the
        // row below a deleted one does (no flag set).
        SetPosition(0, false, false);
    }
    return true;
}

void TDataSet::TakeArrivedRows() {
    InvariantGuard guard(*this);
    if (!Active()) {
        return;
    }
    if (waitingForStorage_) {
        arrivalsHeld_ = true;  // taken once the operation waiting for storage is over
        return;
    }
    PullRows(0);
    if (failureUnreported_) {
        failureUnreported_ = false;
        throw EDatabaseError(readFailure_);
    }
}

void TDataSet::ReportAllRowsHeld() const noexcept {
    if (allRowsReport_.empty()) {
        return;
    }
    if (std::FILE* file = std::fopen(allRowsReport_.c_str(), "a")) {
        std::fprintf(file, "all rows held: %zu\n", rows_.size());
        std::fclose(file);
    }
}

void TDataSet::AttachDataSource(TDataSource* source) {
    if (source != nullptr &&
        std::find(sources_.begin(), sources_.end(), source) == sources_.end()) {
        sources_.push_back(source);
    }
}

void TDataSet::DetachDataSource(TDataSource* source) {
    std::erase(sources_, source);
}

void TDataSet::SetState(DataSetState state) {
    if (state_ != state) {
        state_ = state;
        NotifyState();
    }
}

// Each notification goes to the sources attached when it is sent; a source that detaches while
// another is being told is skipped.
namespace {
template <class Call>
void ForEachSource(const std::vector<TDataSource*>& sources, Call call) {
    const std::vector<TDataSource*> snapshot = sources;
    for (TDataSource* source : snapshot) {
        if (std::find(sources.begin(), sources.end(), source) != sources.end()) {
            call(*source);
        }
    }
}
}  // namespace

void TDataSet::NotifyActive() {
    ForEachSource(sources_, [](TDataSource& s) { s.NotifyActiveChanged(); });
}
void TDataSet::NotifyState() {
    ForEachSource(sources_, [](TDataSource& s) { s.NotifyStateChanged(); });
}
void TDataSet::NotifyData() {
    ForEachSource(sources_, [](TDataSource& s) { s.NotifyDataChanged(); });
}
void TDataSet::UpdateRecord() {
    ForEachSource(sources_, [](TDataSource& s) { s.NotifyUpdateData(); });
}

void TDataSet::NotifyField(int field) {
    ForEachSource(sources_, [field](TDataSource& s) { s.NotifyFieldChanged(field); });
}
void TDataSet::NotifyMoved(int from, int to) {
    ForEachSource(sources_, [from, to](TDataSource& s) { s.NotifyRowMoved(from, to); });
}
void TDataSet::NotifyRowsArrived() {
    ForEachSource(sources_, [](TDataSource& s) { s.NotifyRowsArrived(); });
}
void TDataSet::NotifyFocusField(int field) {
    ForEachSource(sources_, [field](TDataSource& s) { s.NotifyFocusField(field); });
}

void TDataSet::CheckInvariants() const {
    const int count = RowsHeld();
    switch (state_) {
        case DataSetState::Inactive:
            assert(fields_.empty() && count == 0 && recNo_ == -1 && bof_ && eof_);
            assert(pending_.kind == PendingRow::Kind::None);
            break;
        case DataSetState::Browse:
            assert(pending_.kind == PendingRow::Kind::None && !pending_.storedGone);
            if (count == 0) {
                assert(recNo_ == -1 && bof_ && eof_);
            } else {
                assert(recNo_ >= 0 && recNo_ < count);
                assert(!(bof_ && eof_));
            }
            break;
        case DataSetState::Edit:
            assert(count > 0 && recNo_ >= 0 && recNo_ < count);
            assert(pending_.kind == PendingRow::Kind::Edit);
            assert(pending_.original == rows_.Row(static_cast<std::size_t>(recNo_)));
            break;
        case DataSetState::Insert:
            assert(pending_.kind == PendingRow::Kind::Insert && !pending_.storedGone);
            assert(recNo_ >= 0 && recNo_ <= count && ViewCount() == count + 1);
            break;
    }
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        assert(pending_.original.size() == columns_.size());
        assert(pending_.edited.size() == columns_.size());
        assert(pending_.assigned.size() == columns_.size());
    }
    assert(fieldColumn_.size() == fields_.size());
    assert(rows_.columns() == columns_.size() || state_ == DataSetState::Inactive);
}

#ifndef NDEBUG
void InvariantGuard::Check() const {
    dataSet_.CheckInvariants();
}
#endif

const ClassInfo* TDataSet::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

const ClassInfo& TDataSet::StaticClassInfo() {
    // Abstract: a data set in a description is always of a storage's own class.
    static const ClassInfo& info = ClassInfoBuilder<TDataSet>("TDataSet", nullptr)
                                       .Boolean("Active", &TDataSet::SetActive)
                                       .Build();
    return info;
}

}  // namespace qv
