// The table data set: a TDataSet over one table of the data source its connection string names.
//
// Opening parses ConnectionString, asks the ProviderRegistry for its "Provider", opens TableName
// through it (unless the program's settings choose another database for every table, see
// DatabaseSettings: then that database's provider opens it, and ConnectionString stays as set)
// and reads its first rows (a screenful and a margin) into the data set's row store; the others
// are read in the background from the same snapshot (see TDataSet: a static client cursor, what
// other programs change after the open is not seen). Each posted or deleted row is written at
// once, by the provider, in a transaction of its own. When another writer changed or deleted the
// row meanwhile, the write is refused and the row is read again by its key (see TDataSet).
//
// Settings and their defaults: CursorType ctKeyset, CursorLocation clUseClient, LockType
// ltOptimistic, CommandType cmdTable (TableDirect false). The client cursor is static whatever
// CursorType asks; ltReadOnly (and ltUnspecified) open the table not modifiable. A setting the
// provider cannot honour (a server cursor, pessimistic or batch locking, a command type other
// than cmdTable/cmdTableDirect) raises EDatabaseError at open. Settings cannot change while the
// table is open.
//
// An open whose provider bounds it (Provider::BoundOfOpen: a file's) runs on a thread of its own
// that is abandoned when the bound passes: the open then fails with the provider's message that
// the data source does not answer, and the thread, stuck in the file system, is left to the end
// of the process (AbandonableCall.h).
//
// Writes and rows read again run on the table's worker (a WorkerThread started by the first of
// them and kept until the table closes), one at a time, while the GUI thread waits for each:
// for up to 30 ms on its own (a short write ends within it and costs only the hand-over), then
// through the data set's installed waiter (TDataSet::WaitForStorage), which keeps the windows
// painting with the busy pointer and lets no key, click or close reach them meanwhile (the
// window system's input is kept for after the wait); the worker wakes it as soon as the call
// ends. Without an
// installed waiter (no UI) the GUI thread simply blocks until the call ends. The provider's own
// bounds (the busy timeout on a locked file, the deadline on a server) end the call; its result, or
// what it raised, is the operation's, exactly as if the call had been made on the GUI thread. When
// the table's provider bounds its writes (ProviderTable::BoundOfWrite: a file's), a call still
// running past the bound is given up: the worker is left to it (it owns the table and its
// arguments, and lets go of them when the call returns, never under it), the data set becomes
// read-only, and EProviderError says that the change may or may not have been written.
//
// Threads: every member is called on the GUI thread. The worker calls only the ProviderTable,
// one call at a time; the table's background reader runs on a thread of its own beside it.
//
// A table that opens not modifiable tells why (ReadOnlyReason): its lock type when that asks
// for reading only, else what the provider found.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ado/DatabaseSettings.h"
#include "platform/ado/Provider.h"
#include "platform/ado/ProviderTable.h"
#include "platform/data/TDataSet.h"

namespace qv {

class WorkerThread;

enum class TCursorType { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum class TCursorLocation { clUseServer, clUseClient };
enum class TLockType { ltUnspecified, ltReadOnly, ltPessimistic, ltOptimistic, ltBatchOptimistic };
enum class TCommandType { cmdUnknown, cmdText, cmdTable, cmdStoredProc, cmdFile, cmdTableDirect };

class TADOTable : public TDataSet {
  public:
    TADOTable();
    ~TADOTable() override;  // closes without posting

    const std::string& ConnectionString() const noexcept { return connectionString_; }
    void SetConnectionString(std::string value);
    const std::string& TableName() const noexcept { return tableName_; }
    void SetTableName(std::string value);
    TCursorType CursorType() const noexcept { return cursorType_; }
    void SetCursorType(TCursorType value);
    TCursorLocation CursorLocation() const noexcept { return cursorLocation_; }
    void SetCursorLocation(TCursorLocation value);
    TLockType LockType() const noexcept { return lockType_; }
    void SetLockType(TLockType value);
    TCommandType CommandType() const noexcept { return commandType_; }
    void SetCommandType(TCommandType value);
    // Whether the table is asked for directly (CommandType cmdTableDirect).
    bool TableDirect() const noexcept { return commandType_ == TCommandType::cmdTableDirect; }
    // The settings the next open uses: those given here (by a program that makes its tables
    // itself), else those handed down the owner tree (TComponent::Settings), made sense of at
    // the open; with neither, the defaults. nullopt: take those handed down again.
    void UseDatabaseSettings(std::optional<DatabaseSettings> settings);
    void SetTableDirect(bool value);

    // Published: ConnectionString, TableName (String); CursorType, CursorLocation, LockType,
    // CommandType (Enum); TableDirect (Boolean); and TDataSet's. Has a factory.
    const ClassInfo* GetClassInfo() const noexcept override;
    static const ClassInfo& StaticClassInfo();

  protected:
    OpenResult InternalOpen() override;
    void InternalClose() override;
    std::vector<Value> InternalInsert(const std::vector<Value>& row,
                                      const std::vector<bool>& assigned) override;
    std::vector<Value> InternalUpdate(const std::vector<Value>& original,
                                      const std::vector<Value>& edited,
                                      const std::vector<bool>& changed) override;
    void InternalDelete(const std::vector<Value>& original) override;
    std::optional<std::vector<Value>> InternalReadRow(const std::vector<Value>& original) override;

  private:
    struct Opened {
        OpenResult result;
        std::unique_ptr<ProviderTable> table;
    };
    // Opens the table and reads its first rows. Touches nothing of the data set, so that it can
    // run on a thread that is abandoned when the data source does not answer.
    static Opened OpenFrom(Provider& provider, const qv::ConnectionString& connection,
                           const TableRequest& request);

    void CheckInactive(const char* setting) const;
    void CheckSettings() const;
    ProviderTable& OpenTable() const;
    // Runs `call` on the open table, on the worker, and waits for it as the header says; past
    // the table's write bound (when it has one) the table is left to the stuck call, the data
    // set becomes read-only, and EProviderError says that the change may or may not have been
    // written. `read`: the call changes nothing (ReadRow), and its message says so.
    template <class T, class Call>
    T OnWorker(Call call, bool read = false);

    std::string connectionString_;
    std::string tableName_;
    TCursorType cursorType_ = TCursorType::ctKeyset;
    TCursorLocation cursorLocation_ = TCursorLocation::clUseClient;
    TLockType lockType_ = TLockType::ltOptimistic;
    TCommandType commandType_ = TCommandType::cmdTable;
    std::optional<DatabaseSettings> given_;
    // While open; shared with the call on the worker, which may be abandoned (OnWorker).
    std::shared_ptr<ProviderTable> table_;
    std::unique_ptr<WorkerThread> worker_;  // from the first write until the table closes
};

}  // namespace qv
