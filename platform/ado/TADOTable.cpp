#include "platform/ado/TADOTable.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/DatabaseSettings.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/core/AbandonableCall.h"
#include "platform/core/ClassInfoBuilder.h"
#include "platform/core/Words.h"
#include "platform/core/WorkerThread.h"

namespace qv {
namespace {

const char* CommandTypeName(TCommandType type) {
    switch (type) {
        case TCommandType::cmdUnknown:
            return "cmdUnknown";
        case TCommandType::cmdText:
            return "cmdText";
        case TCommandType::cmdTable:
            return "cmdTable";
        case TCommandType::cmdStoredProc:
            return "cmdStoredProc";
        case TCommandType::cmdFile:
            return "cmdFile";
        case TCommandType::cmdTableDirect:
            return "cmdTableDirect";
    }
    return "?";
}

}  // namespace

// A screenful of rows and a margin: what a grid shows at once on the largest screen.
constexpr std::size_t kFirstRows = 256;

TADOTable::TADOTable() = default;

TADOTable::~TADOTable() {
    // The base class's destructor could not reach InternalClose of this class any more.
    CloseInDestructor();
}

void TADOTable::CheckInactive(const char* setting) const {
    if (Active()) {
        throw EDatabaseError(words::CannotChangeWhileOpen(setting));
    }
}

void TADOTable::SetConnectionString(std::string value) {
    CheckInactive("ConnectionString");
    connectionString_ = std::move(value);
}

void TADOTable::SetTableName(std::string value) {
    CheckInactive("TableName");
    tableName_ = std::move(value);
}

void TADOTable::SetCursorType(TCursorType value) {
    CheckInactive("CursorType");
    cursorType_ = value;
}

void TADOTable::SetCursorLocation(TCursorLocation value) {
    CheckInactive("CursorLocation");
    cursorLocation_ = value;
}

void TADOTable::SetLockType(TLockType value) {
    CheckInactive("LockType");
    lockType_ = value;
}

void TADOTable::SetCommandType(TCommandType value) {
    CheckInactive("CommandType");
    commandType_ = value;
}

void TADOTable::UseDatabaseSettings(std::optional<DatabaseSettings> settings) {
    given_ = std::move(settings);
}

void TADOTable::SetTableDirect(bool value) {
    CheckInactive("TableDirect");
    if (value) {
        commandType_ = TCommandType::cmdTableDirect;
    } else if (commandType_ == TCommandType::cmdTableDirect) {
        commandType_ = TCommandType::cmdTable;
    }
}

void TADOTable::CheckSettings() const {
    if (cursorLocation_ == TCursorLocation::clUseServer) {
        throw EDatabaseError(words::ServerCursorUnsupported());
    }
    if (lockType_ == TLockType::ltPessimistic) {
        throw EDatabaseError(words::PessimisticUnsupported());
    }
    if (lockType_ == TLockType::ltBatchOptimistic) {
        throw EDatabaseError(words::BatchOptimisticUnsupported());
    }
    if (commandType_ != TCommandType::cmdTable && commandType_ != TCommandType::cmdTableDirect) {
        throw EDatabaseError(words::CommandTypeUnsupported(CommandTypeName(commandType_)));
    }
    if (tableName_.empty()) {
        throw EDatabaseError(words::NoTableName(Name()));
    }
}

TDataSet::OpenResult TADOTable::InternalOpen() {
    CheckSettings();
    qv::ConnectionString connection = qv::ConnectionString::Parse(connectionString_);
    const ProgramSettings* found = Settings();
    const DatabaseSettings settings =
        given_ ? *given_ : DatabaseSettings::From(found != nullptr ? *found : ProgramSettings{});
    Provider* chosen = nullptr;
    if (!settings.provider.empty()) {
        // The database the settings choose, in place of the one the connection string names.
        chosen = ProviderRegistry::Instance().TryFind(settings.provider);
        if (chosen == nullptr) {
            throw EProviderError(
                words::ChosenProviderMissing(tableName_, settings.origin, settings.provider));
        }
        connection = qv::ConnectionString::Of(
            {{"Provider", settings.provider}, {"Data Source", settings.dataSource}});
    }
    Provider& provider = chosen != nullptr
                             ? *chosen
                             : ProviderRegistry::Instance().Find(connection.Require("Provider"));
    const bool readOnly =
        lockType_ == TLockType::ltReadOnly || lockType_ == TLockType::ltUnspecified;
    const TableRequest request{tableName_, readOnly, settings.busyTimeoutMs, settings.drives};
    Opened opened;
    if (const std::optional<OpenBound> bound = provider.BoundOfOpen(connection, request)) {
        // On a thread that is abandoned when its file system does not answer: the open owns
        // what it touches (copies of the connection and the request; the provider is of the
        // registry, which lives as long as the process).
        std::optional<Opened> done = CallWithin<Opened>(
            bound->wait,
            [&provider, connection, request] { return OpenFrom(provider, connection, request); });
        if (!done) {
            throw EProviderError(bound->noAnswer);
        }
        opened = std::move(*done);
    } else {
        opened = OpenFrom(provider, connection, request);
    }
    OpenResult result = std::move(opened.result);
    if (lockType_ == TLockType::ltReadOnly) {
        result.readOnlyReason = "it is opened with LockType ltReadOnly";
    } else if (lockType_ == TLockType::ltUnspecified) {
        result.readOnlyReason =
            "it is opened with LockType ltUnspecified, which allows reading only";
    }
    result.allRowsReport = settings.allRowsReport;
    table_ = std::move(opened.table);
    return result;
}

TADOTable::Opened TADOTable::OpenFrom(Provider& provider, const qv::ConnectionString& connection,
                                      const TableRequest& request) {
    std::unique_ptr<ProviderTable> table = provider.OpenTable(connection, request);
    OpenResult result;
    result.columns = table->Columns();
    result.rows = RowStore(result.columns.size());
    // The first rows are read here, the others in the background from the same snapshot.
    std::unique_ptr<RowReader> reader = table->StartReading();
    if (reader->ReadBatch(result.rows, kFirstRows)) {
        result.rest = std::move(reader);
    }
    result.canModify = table->CanModify() && !request.readOnly;
    result.tableName = table->TableName();
    result.readOnlyReason = table->ReadOnlyReason();
    return Opened{std::move(result), std::move(table)};
}

void TADOTable::InternalClose() {
    worker_.reset();  // idle: every call on it was waited for
    table_.reset();
}

ProviderTable& TADOTable::OpenTable() const {
    if (!table_) {
        throw EDatabaseError(words::TableNotOpen());
    }
    return *table_;
}

// How long the GUI thread waits for the worker on its own before it lets the windows paint
// (input kept for after the wait, see BusyWait): long enough that most writes to a file end
// without entering the event loop or showing the busy pointer, and short enough that the
// window never goes unpainted for a stretch a person notices.
constexpr auto kQuietWait = std::chrono::milliseconds(30);

template <class T, class Call>
T TADOTable::OnWorker(Call call, bool read) {
    using Clock = std::chrono::steady_clock;
    OpenTable();  // raises when it is not open
    const std::optional<ProviderTable::WriteBound> bound = table_->BoundOfWrite();
    if (!worker_) {
        try {
            worker_ = std::make_unique<WorkerThread>();
        } catch (const std::system_error& error) {
            throw EDatabaseError(words::CannotStartTableWriter(error.what()));
        }
    }
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // The call owns the table, copies of its arguments and its outcome: if it is abandoned it
    // goes on with them, and the table (its connection) is let go of only when it returns.
    auto outcome = std::make_shared<Outcome>();
    worker_->Start(
        [table = table_, call = std::move(call), outcome]() mutable {
            try {
                outcome->value.emplace(call(*table));
            } catch (...) {
                outcome->error = std::current_exception();
            }
        },
        StorageWake());
    const Clock::time_point began = Clock::now();
    const Clock::time_point deadline = bound ? began + bound->wait : Clock::time_point::max();
    WorkerThread& worker = *worker_;
    if (!worker.WaitUntil(std::min(deadline, began + kQuietWait))) {
        // The windows paint meanwhile; the worker's wake ends the wait as soon as it is done.
        (void)WaitForStorage(
            [&worker, deadline] { return worker.Done() || Clock::now() >= deadline; });
        while (!worker.WaitUntil(std::min(deadline, Clock::now() + std::chrono::hours(1))) &&
               Clock::now() < deadline) {
        }
    }
    if (!worker.Done()) {
        worker_->Abandon();
        worker_.reset();
        table_.reset();
        BecomeReadOnly(bound->readOnlyReason);
        throw EProviderError(read ? bound->noAnswerToRead : bound->noAnswer);
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    return std::move(*outcome->value);
}

std::vector<Value> TADOTable::InternalInsert(const std::vector<Value>& row,
                                             const std::vector<bool>& assigned) {
    return OnWorker<std::vector<Value>>(
        [row, assigned](ProviderTable& table) { return table.Insert(row, assigned); });
}

std::vector<Value> TADOTable::InternalUpdate(const std::vector<Value>& original,
                                             const std::vector<Value>& edited,
                                             const std::vector<bool>& changed) {
    return OnWorker<std::vector<Value>>([original, edited, changed](ProviderTable& table) {
        return table.Update(original, edited, changed);
    });
}

void TADOTable::InternalDelete(const std::vector<Value>& original) {
    (void)OnWorker<bool>([original](ProviderTable& table) {
        table.Delete(original);
        return true;
    });
}

std::optional<std::vector<Value>> TADOTable::InternalReadRow(const std::vector<Value>& original) {
    return OnWorker<std::optional<std::vector<Value>>>(
        [original](ProviderTable& table) { return table.ReadRow(original); }, true);
}

const ClassInfo* TADOTable::GetClassInfo() const noexcept {
    return &StaticClassInfo();
}

const ClassInfo& TADOTable::StaticClassInfo() {
    static const ClassInfo& info =
        ClassInfoBuilder<TADOTable>("TADOTable", &TDataSet::StaticClassInfo())
            .Factory()
            .String("ConnectionString", &TADOTable::SetConnectionString)
            .String("TableName", &TADOTable::SetTableName)
            .Enum("CursorType",
                  {"ctUnspecified", "ctOpenForwardOnly", "ctKeyset", "ctDynamic", "ctStatic"},
                  &TADOTable::SetCursorType)
            .Enum("CursorLocation", {"clUseServer", "clUseClient"}, &TADOTable::SetCursorLocation)
            .Enum("LockType",
                  {"ltUnspecified", "ltReadOnly", "ltPessimistic", "ltOptimistic",
                   "ltBatchOptimistic"},
                  &TADOTable::SetLockType)
            .Enum(
                "CommandType",
                {"cmdUnknown", "cmdText", "cmdTable", "cmdStoredProc", "cmdFile", "cmdTableDirect"},
                &TADOTable::SetCommandType)
            .Boolean("TableDirect", &TADOTable::SetTableDirect)
            .Build();
    return info;
}

}  // namespace qv
