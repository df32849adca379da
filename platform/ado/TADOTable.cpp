#include "platform/ado/TADOTable.h"

#include "platform/ado/AllRowsReport.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/ProviderRegistry.h"
#include "platform/core/ClassInfoBuilder.h"
#include "platform/core/Exceptions.h"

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

TADOTable::TADOTable() = default;

TADOTable::~TADOTable() {
    // The base class's destructor could not reach InternalClose of this class any more.
    CloseInDestructor();
}

void TADOTable::CheckInactive(const char* setting) const {
    if (Active()) {
        throw EDatabaseError(std::string("Cannot change ") + setting +
                             " while the table is open; close it first.");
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
        throw EDatabaseError(
            "CursorLocation clUseServer is not supported: the rows are held by a client cursor; "
            "set CursorLocation to clUseClient.");
    }
    if (lockType_ == TLockType::ltPessimistic) {
        throw EDatabaseError(
            "LockType ltPessimistic is not supported by a client cursor; use ltOptimistic.");
    }
    if (lockType_ == TLockType::ltBatchOptimistic) {
        throw EDatabaseError(
            "LockType ltBatchOptimistic is not supported: changes are written row by row; use "
            "ltOptimistic.");
    }
    if (commandType_ != TCommandType::cmdTable && commandType_ != TCommandType::cmdTableDirect) {
        throw EDatabaseError(std::string("CommandType ") + CommandTypeName(commandType_) +
                             " is not supported by a table; use cmdTable.");
    }
    if (tableName_.empty()) {
        throw EDatabaseError("No TableName is set" +
                             (Name().empty() ? std::string() : " for " + Name()) + ".");
    }
}

TDataSet::OpenResult TADOTable::InternalOpen() {
    CheckSettings();
    const qv::ConnectionString connection = qv::ConnectionString::Parse(connectionString_);
    Provider& provider = ProviderRegistry::Instance().Find(connection.Require("Provider"));
    const bool readOnly =
        lockType_ == TLockType::ltReadOnly || lockType_ == TLockType::ltUnspecified;
    std::unique_ptr<ProviderTable> table = provider.OpenTable(connection, {tableName_, readOnly});
    OpenResult result;
    result.columns = table->Columns();
    result.rows = RowStore(result.columns.size());
    table->FetchAll(result.rows);
    ReportAllRowsHeld(table->TableName(), result.rows.size());
    result.canModify = table->CanModify() && !readOnly;
    result.tableName = table->TableName();
    if (lockType_ == TLockType::ltReadOnly) {
        result.readOnlyReason = "it is opened with LockType ltReadOnly";
    } else if (lockType_ == TLockType::ltUnspecified) {
        result.readOnlyReason =
            "it is opened with LockType ltUnspecified, which allows reading only";
    } else {
        result.readOnlyReason = table->ReadOnlyReason();
    }
    table_ = std::move(table);
    return result;
}

void TADOTable::InternalClose() {
    table_.reset();
}

ProviderTable& TADOTable::OpenTable() const {
    if (!table_) {
        throw EDatabaseError("The table is not open.");
    }
    return *table_;
}

std::vector<Value> TADOTable::InternalInsert(const std::vector<Value>& row,
                                             const std::vector<bool>& assigned) {
    return OpenTable().Insert(row, assigned);
}

std::vector<Value> TADOTable::InternalUpdate(const std::vector<Value>& original,
                                             const std::vector<Value>& edited,
                                             const std::vector<bool>& changed) {
    return OpenTable().Update(original, edited, changed);
}

void TADOTable::InternalDelete(const std::vector<Value>& original) {
    OpenTable().Delete(original);
}

std::optional<std::vector<Value>> TADOTable::InternalReadRow(const std::vector<Value>& original) {
    return OpenTable().ReadRow(original);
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
