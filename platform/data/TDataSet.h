// The data set: a table's rows behind a current row, a state machine and two position flags.
//
// A data set holds every row of its table in a RowStore (the static cursor) once it is open, a
// current row, and at most one pending row. Views reach it only through a TDataSource. The
// storage behind it is reached only through the protected Internal* operations a subclass
// implements; this class never touches a file.
//
// States and the operations that move between them:
//
//              Open                    Edit / auto-edit (table has rows)
//   Inactive ---------> Browse ---------------------------------> Edit
//      ^                 |  ^  <---- Post ok / Cancel / Delete ----'  |
//      |   Close (any)   |  |  <---- a move settling the row ---------'
//      '-----------------'  |
//                           |  Insert / Append / Edit on an empty table
//                           '--------------------------------------> Insert
//                              <--- Post ok / Cancel / Delete / a move settling the row
//
//   A failing Post (or a move whose settling Post fails) stays in Edit or Insert.
//   Cancel, settling or Delete of an edited row that another writer deleted: Edit -> Browse, the
//   row taken out (see Conflicts).
//
// Invariants (checked in debug builds at the edges of every public operation):
//  1. Inactive: no fields, no rows, RecNo() == -1, Bof() and Eof() set.
//  2. Browse with no rows: RecNo() == -1, Bof() and Eof() both set.
//  3. Browse with rows: 0 <= RecNo() < RowsHeld().
//  4. Edit: the table has rows; pending.kind == Edit; pending.original is the stored current row
//     (after a conflict, the row as read again). pending.storedGone only in Edit.
//  5. Insert: pending.kind == Insert; the pending row is shown at view position RecNo(), before
//     the stored row that was there (or at the end), so ViewCount() == RowsHeld() + 1.
//  6. Outside Edit and Insert there is no pending row.
//  7. Nothing reaches storage except through Post (InternalInsert/InternalUpdate) and Delete
//     (InternalDelete); the row store changes only after storage accepted the change, or after
//     a conflict, to what storage holds now (InternalReadRow).
//
// Position flags (Bof: beginning of table reached, Eof: end reached):
//  - both set while there are no rows;
//  - Open and First: Bof set, Eof clear; Last: Eof set, Bof clear;
//  - MoveBy(n): if the flag of n's direction is set, nothing moves; otherwise both clear, the
//    move goes row by row, and if it runs out of rows it stops on the last row reached and sets
//    the flag of its direction;
//  - after Post, Cancel and a successful Delete: both clear with rows, both set without.
//
// Settling: every move (First, Prior, Next, Last, MoveBy, MoveTo) and every Insert/Append first
// settles a pending row: Post if Modified(), Cancel otherwise. A failing Post stops the
// operation, which then changes nothing else. Settling happens even when the move then finds no
// row to go to. Post and settling first ask every view (TDataLink::UpdateData) to write what it
// holds of the pending row, such as an open cell editor's text; a view that raises (text that
// does not convert) stops the operation with everything left pending.
// A row another writer deleted is never posted by settling: it is taken out (see Conflicts).
//
// Conflicts: when storage refuses a Post of an edited row, or a Delete, with EUpdateConflict
// (another writer changed or deleted the row since it was read), the row is read again by its
// key (InternalReadRow) and the data set raises EUpdateConflict with words of its own. Nothing
// is ever written in the same call: the user is told first.
//  - Post, the row still stored: what storage holds becomes the row store's copy and
//    pending.original; the fields the user changed keep the typed values, the others show the
//    stored ones; the state stays Edit. Posting again writes the typed values over the other
//    writer's; Cancel shows the stored row. (When the other writer stored just what the user
//    typed, Modified() is false and posting again writes nothing.)
//  - Post, the row deleted: the pending row stays as typed, marked pending.storedGone. Every
//    later Post is refused with the same words and writes nothing (the row is never stored
//    anew); Cancel, Delete and settling (a move, Insert, Append) take it out of the rows as a
//    successful Delete would, without a word. A move down from it counts the row shown below
//    it, which takes its place, as the first row moved; MoveTo counts view positions as the
//    view showed them before settling.
//  - Delete, the row still stored: the stored values replace the row's copy (in Edit, as for a
//    Post: the typed values stay pending); nothing else changes; deleting again deletes it.
//  - Delete, the row deleted: it is taken out of the rows as a successful Delete would.
//  - When the row cannot be read again, the storage's conflict is raised with the reason added,
//    and nothing changes.
// The views are told DataChanged when a row was replaced or taken out (a conflict's row read
// again counts as replaced), and RowMoved when that changed RecNo().
//
// Notifications go to every attached data source, after the change: ActiveChanged on Open and
// Close; StateChanged on every state change; DataChanged when rows were added, removed or
// replaced (Post, Delete, Insert, Cancel of an insert or of an edit with assigned fields, Open,
// Close); FieldChanged on SetFieldValue; RowMoved when RecNo() changed (from or to is -1 when
// there was or is no row), and when a move changed only a position flag (then from == to);
// FocusField when Post is about to refuse a required field without a value, before it raises.
// Open and Close send ActiveChanged, StateChanged and DataChanged, no RowMoved. An operation that
// changes the state sends StateChanged first, then DataChanged, then RowMoved.
//
// A subclass whose InternalClose does work calls CloseInDestructor() in its own destructor: by
// the time ~TDataSet runs, the subclass part is gone.
//
// Rows read in the background: a storage may return only the first rows at open and a reader
// for the rest (OpenResult::rest), from the same snapshot. A background reader (see
// BackgroundReader) then fills batches on a thread of its own, and the data set appends them
// after its last row on the GUI thread: when the installed poster (SetArrivalPoster) runs
// TakeArrivedRows, or when an operation needs rows not read yet. Until the last row is there,
// Reading() is true and every rule holds as if all rows were there:
//  - RecordCount() and Last() wait for every row; Append() too, before its new row; a wait
//    goes through the installed waiter (SetRowWaiter), which keeps the windows painting;
//  - MoveBy and MoveTo forward past the rows held wait for the rows up to the target (or the
//    end), so Next on the last row held moves down and the end flag is set only at the end;
//  - Post, Delete, Insert and Edit work on the rows held; arriving rows go after the last one,
//    wherever a new row was inserted; a Delete that leaves no row held waits for the next row,
//    which becomes the current one;
//  - Close stops the reader at once (interrupted, joined); what it read is dropped.
// Views are told RowsArrived after rows were appended, and when the reading ended.
// A reading that fails later (a damaged page, an I/O error) keeps the rows read: the data set
// then refuses changes, a pending row's Post included (ReadOnlyReason: "only its first N rows
// could be read"), and the next TakeArrivedRows raises the failure once, naming the file and how
// many rows were read.
//
// Waits for storage: a subclass may run its storage calls (a write, a row read again) on a
// thread of its own and wait for them on the GUI thread through the installed waiter
// (WaitForStorage), so that the windows keep painting and take no input meanwhile. The data set
// is then in the middle of an operation (Post, Delete, a conflict's read): rows arriving from
// the background reader during such a wait are left with the reader, and taken in through the
// poster once the wait is over, so that the rows and the current row stay exactly as the
// operation found them until it ends.
//
// The report of every row held: when the open names a file (OpenResult::allRowsReport, from the
// program's settings), one line ("all rows held: N") is appended to it each time the open data
// set comes to hold every row of its table (at open, or when its background reading ends), so
// a benchmark can time it.
//
// Threads: a data set, its fields and its views belong to the GUI thread; every call on them is
// made there. Only its background reader runs elsewhere, and it touches nothing here.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/TComponent.h"
#include "platform/data/BackgroundReader.h"
#include "platform/data/FieldDef.h"
#include "platform/data/PendingRow.h"
#include "platform/data/RowReader.h"
#include "platform/data/RowStore.h"
#include "platform/data/TField.h"

namespace qv {

class TDataSource;
class EUpdateConflict;

enum class DataSetState { Inactive, Browse, Edit, Insert };
const char* StateName(DataSetState state) noexcept;  // "inactive", "browse", "edit", "insert"

class TDataSet : public TComponent {
  public:
    TDataSet();
    ~TDataSet() override;  // closes without posting

    // Stored setting: open. Set while loading, the data set opens in ApplyStoredState().
    bool Active() const noexcept { return state_ != DataSetState::Inactive; }
    void SetActive(bool active);
    void ApplyStoredState() override;
    // Opens: fields from the columns, every row fetched. Raises what the storage raises and
    // stays inactive. A no-op when open.
    void Open();
    // Drops a pending row without posting, frees rows and fields. A no-op when inactive. What
    // the storage raises on closing is dropped; what a view raises on being told passes, after
    // everything was let go of.
    void Close();

    // What a person calls the source of the rows (the table's name the storage reported at
    // open), for a view to name itself after and for messages; empty when inactive or unnamed.
    const std::string& SourceName() const noexcept { return tableName_; }

    DataSetState State() const noexcept { return state_; }
    bool Bof() const noexcept { return bof_; }
    bool Eof() const noexcept { return eof_; }
    bool IsEmpty() const noexcept { return ViewCount() == 0; }
    // Whether rows can be changed; what the storage reported at open. False when inactive.
    bool CanModify() const noexcept { return Active() && canModify_; }
    // Why the open data set cannot be changed, as the storage put it ("the database file is on
    // a read-only medium"); empty when it can be changed, is inactive, or no reason is known.
    const std::string& ReadOnlyReason() const noexcept { return readOnlyReason_; }
    // A pending row has a changed field.
    bool Modified() const noexcept { return pending_.Modified(); }

    // Stored rows; while Reading(), waits for every row to be read.
    int RecordCount() const;
    // Rows held now: RecordCount() once the reading ended, fewer while Reading().
    int RowsHeld() const noexcept;
    // Rows a view shows: rows held, +1 in insert state. Grows while rows arrive.
    int ViewCount() const noexcept;
    // Whether rows are still being read in the background.
    bool Reading() const noexcept { return reader_ != nullptr; }
    // Appends the rows read in the background since the last call, telling the views
    // (RowsArrived); does not wait. Raises EDatabaseError once when the reading failed (see
    // Rows read in the background). A no-op when inactive or when every row is held.
    void TakeArrivedRows();

    // Queues a call to run on the GUI thread's event loop, soon, and returns at once; called on
    // a reader thread. The call may raise (a failed reading, see TakeArrivedRows): the poster
    // reports that as an event's error. The UI installs one (on the GUI thread, before any
    // table opens); without one, rows arriving in the background are taken only when an
    // operation needs them or TakeArrivedRows is called.
    using Poster = std::function<void(std::function<void()>)>;
    static void SetArrivalPoster(Poster poster);
    // Runs, on the GUI thread, while an operation waits for rows still being read, until
    // `ready()` is true; meanwhile it may run the event loop (so that the windows paint and the
    // arriving rows are taken in through the poster) as long as it lets no person's input
    // through. The UI installs one with the poster; without either, a wait blocks the thread.
    using Waiter = std::function<void(const std::function<bool()>& ready)>;
    static void SetRowWaiter(Waiter waiter);
    // The same for a wait for storage (WaitForStorage); without one, the row waiter serves.
    static void SetStorageWaiter(Waiter waiter);
    int RecNo() const noexcept { return recNo_; }  // current view position, -1 without rows

    int FieldCount() const noexcept { return static_cast<int>(fields_.size()); }
    TField& Field(int index) const { return *fields_.at(static_cast<size_t>(index)); }
    TField* FindField(std::string_view name) const;  // case-insensitive; nullptr if none

    // The value at a view position, the pending values on the current row.
    Value ViewValue(int viewRow, int fieldIndex) const;
    // The same with a text cut to its first `mostCharacters` characters (a blob is whole): for
    // showing the start of a long text without copying all of it.
    Value ViewValue(int viewRow, int fieldIndex, std::size_t mostCharacters) const;
    // Whether a view position shows the pending row (edit or insert state, current row).
    bool IsPendingRow(int viewRow) const noexcept;

    // Moves (see Settling and Position flags above). MoveBy returns the rows actually moved.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);
    // Moves to a view position (as the view showed it before settling): a no-op on the current
    // row; otherwise settles, then moves as MoveBy would to where that row is now.
    void MoveTo(int viewRow);

    // Insert, Append, Edit, Delete and SetFieldValue raise EDatabaseError on a data set that
    // cannot be changed, saying why: 'Table "Shippers" cannot be changed: <reason>.'
    // ("Cannot modify a read-only dataset" when no reason is known).

    // Settles, then starts a new row before the current one (at the start of an empty table).
    void Insert();
    // Settles, then starts a new row after the last one.
    void Append();
    // Edit state on the current row; a no-op in edit or insert state; on an empty table, Insert.
    // Raises EDatabaseError when the data set cannot be modified or is inactive.
    void Edit();
    // Writes the pending row; an edit that changed nothing returns to browse without a write.
    // Checks required fields first ("Field 'X' must have a value"), telling the views to go to
    // the field (TDataLink::FocusField) before raising.
    // Raises and stays in edit/insert with every value kept when the storage refuses it; a
    // conflict also brings the row up to date first (see Conflicts).
    // Raises EDatabaseError outside edit and insert.
    void Post();
    // Drops the pending row; a no-op in browse state. An edited row another writer deleted is
    // taken out of the rows.
    void Cancel();
    // Insert state: drops the new row. Otherwise removes the current row from storage (its
    // pending changes unwritten) and returns to browse. Raises on an empty table, and when the
    // storage refuses (then nothing changes, except what a conflict brings up to date).
    void Delete();
    // Settles a pending row (Post if modified, else Cancel). A no-op in browse state.
    void CheckBrowseMode();

    // The current row's value of a field (the pending value in edit or insert state).
    Value FieldValue(int fieldIndex) const;
    // Sets a pending value; raises EDatabaseError outside edit/insert, for read-only fields, and
    // on a data set that cannot be changed.
    void SetFieldValue(int fieldIndex, Value value);

    const PendingRow& Pending() const noexcept { return pending_; }

    // Published: Active (Boolean). Abstract: no factory.
    const ClassInfo* GetClassInfo() const noexcept override;
    static const ClassInfo& StaticClassInfo();

    // Data sources register themselves here (TDataSource::SetDataSet).
    void AttachDataSource(TDataSource* source);
    void DetachDataSource(TDataSource* source);

  protected:
    // Close() for a destructor: raises nothing. The rows, the fields and the storage are let go
    // of before the views are told, so a view that raises on being told leaves nothing open;
    // what it raised is dropped, as a destructor must not raise.
    void CloseInDestructor() noexcept;
    // From now on the rows cannot be changed, for `reason` (as ReadOnlyReason words it); a row
    // being edited or inserted keeps the user's values, and can only be cancelled.
    void BecomeReadOnly(std::string reason);

    // What a storage reports at open.
    struct OpenResult {
        std::vector<FieldDef> columns;  // every column of a row, hidden ones included
        RowStore rows;                  // every row, each of columns.size() values
        bool canModify = false;
        std::string tableName;       // what the rows are called in messages; may be empty
        std::string readOnlyReason;  // why they cannot be changed, when !canModify
        // When set, `rows` holds the first rows only and this reads the others, from the same
        // snapshot, on a background thread (its first batch is read there).
        std::unique_ptr<RowReader> rest;
        // The file told "all rows held: N" each time the data set comes to hold every row;
        // empty: none.
        std::string allRowsReport;
    };
    // For a subclass whose storage call runs on another thread: waits on the GUI thread until
    // `ready()` is true through the installed waiter (the windows paint, input is refused), with
    // rows arriving meanwhile held back (see Waits for storage). Returns false at once, having
    // waited for nothing, when the UI installed no waiter: the caller then blocks its own way.
    bool WaitForStorage(const std::function<bool()>& ready);
    // A call that makes a waiter running now ask its `ready()` again at once; it may be called
    // on any thread, and does nothing when no waiter is installed. Taken on the GUI thread.
    [[nodiscard]] static std::function<void()> StorageWake();

    // The seam to storage. Each either completes or raises and changes nothing.
    virtual OpenResult InternalOpen() = 0;
    virtual void InternalClose() {}
    // Writes a new row; returns the row as stored (generated keys and defaults filled in).
    // `assigned` tells the columns the user set.
    virtual std::vector<Value> InternalInsert(const std::vector<Value>& row,
                                              const std::vector<bool>& assigned) = 0;
    // Writes the changed columns of a row; returns the row as stored.
    virtual std::vector<Value> InternalUpdate(const std::vector<Value>& original,
                                              const std::vector<Value>& edited,
                                              const std::vector<bool>& changed) = 0;
    // Removes a stored row, found by its original values.
    virtual void InternalDelete(const std::vector<Value>& original) = 0;
    // After a conflict: the stored row now, found by the key values of `original`; nullopt when
    // there is none any more. Reads only.
    virtual std::optional<std::vector<Value>> InternalReadRow(
        const std::vector<Value>& original) = 0;

  private:
    friend class InvariantGuard;
    void CheckInvariants() const;
    void SetState(DataSetState state);
    void NotifyActive();
    void NotifyState();
    void NotifyData();
    void NotifyField(int field);
    void UpdateRecord();  // asks the views for what they hold of the pending row
    void NotifyMoved(int from, int to);
    void NotifyFocusField(int field);  // a refused field: the views move to it
    void NotifyRowsArrived();
    static constexpr std::size_t kAllRows = std::numeric_limits<std::size_t>::max();
    // Starts reading `rest` in the background; raises (and changes nothing) when it cannot.
    void StartReader(std::unique_ptr<RowReader> rest, std::size_t columns);
    void StopReader() noexcept;
    // Blocks until the reader has handed over `rows` rows in all (kAllRows: until it ended),
    // through the installed waiter when there is one: rows may then be taken meanwhile, and the
    // reader may be gone when it returns.
    void WaitForReader(std::size_t rows) const;
    // Appends what the reader handed over, after waiting until `wanted` rows are held (kAllRows:
    // every row) or the reading ended; tells the views. Returns whether anything changed.
    bool PullRows(std::size_t wanted);
    void ReportAllRowsHeld() const noexcept;
    void StartInsert(int position);
    // After a conflict on the current row: the row as storage holds it now, or nullopt. When it
    // cannot be read, raises `conflict` with the reason added.
    std::optional<std::vector<Value>> ReadAgain(const EUpdateConflict& conflict,
                                                const std::vector<Value>& original);
    // Makes `stored` the current row's copy (and, in Edit, pending.original, keeping what the
    // user changed); tells the views.
    void TakeStoredRow(std::vector<Value> stored);
    // Removes the current row from the rows (not from storage) and returns to browse, as a
    // successful Delete does.
    void TakeOutCurrentRow();
    [[noreturn]] void RaiseReadOnlyDataSet() const;
    // Sets the current row and both flags; tells the views when any of them changed.
    void SetPosition(int recNo, bool bof, bool eof);

    DataSetState state_ = DataSetState::Inactive;
    bool storedActive_ = false;
    bool canModify_ = false;
    std::string tableName_;
    std::string readOnlyReason_;
    std::string allRowsReport_;  // OpenResult::allRowsReport of this open
    bool bof_ = true;
    bool eof_ = true;
    int recNo_ = -1;
    std::vector<FieldDef> columns_;
    std::vector<std::unique_ptr<TField>> fields_;
    std::vector<int> fieldColumn_;  // field index -> column in the row store
    RowStore rows_;
    PendingRow pending_;
    int insertReturnRow_ = -1;  // where Cancel of an insert puts the current row
    std::vector<TDataSource*> sources_;
    // While rows are read in the background:
    struct ArrivalToken {
        TDataSet* dataSet = nullptr;  // cleared when the reading stops
    };
    std::shared_ptr<ArrivalToken> arrivalToken_;
    std::unique_ptr<BackgroundReader> reader_;
    std::size_t rowsTaken_ = 0;  // rows taken from reader_
    std::string readFailure_;    // why the reading stopped early, as the person is told
    bool failureUnreported_ = false;
    bool waitingForStorage_ = false;  // in WaitForStorage
    bool arrivalsHeld_ = false;       // rows arrived during it
};

}  // namespace qv
