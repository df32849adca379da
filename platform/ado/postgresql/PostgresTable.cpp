#include "platform/ado/postgresql/PostgresTable.h"

#include <functional>
#include <optional>

#include "platform/ado/ChangeRefusal.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/postgresql/PgParams.h"
#include "platform/ado/postgresql/PgWriter.h"
#include "platform/ado/postgresql/PostgresReader.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

constexpr Oid kBytea = 17;

// Which columns a write returns (RETURNING), and the values of the others: those it wrote as
// they were sent, or the originals.
struct Returned {
    std::vector<bool> columns;
    std::vector<Value> base;
};

}  // namespace

// The table's statements: what they read and return, and their conditions.
struct PostgresTable::Impl : PgRowReads {
    std::string quotedTable;
    std::vector<PgColumn> columns;
    std::string selectList;
    Source source;
    // Whether a write returns its whole row (see Triggers).
    bool returnsWholeRow = false;
    std::unique_ptr<PgWriter> writer;

    // The row of a result holding every column (selectList).
    std::vector<Value> RowOf(const PgResult& result, int row) const override {
        return RowOf(result, row, Returned{std::vector<bool>(columns.size(), true), {}});
    }

    // The row of a result holding the columns `shape` returns, the others from its base.
    std::vector<Value> RowOf(const PgResult& result, int row, const Returned& shape) const {
        std::vector<Value> values;
        values.reserve(columns.size());
        int field = 0;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (!shape.columns[c]) {
                values.push_back(shape.base[c]);
            } else if (PQgetisnull(result.Handle(), row, field) != 0) {
                values.emplace_back();
            } else {
                values.push_back(PgValueFromText(
                    columns[c].kind, std::string_view(PQgetvalue(result.Handle(), row, field),
                                                      static_cast<std::size_t>(PQgetlength(
                                                          result.Handle(), row, field)))));
            }
            field += shape.columns[c] ? 1 : 0;
        }
        return values;
    }

    // How the row of a write's result is read: the columns `shape` returns, the others from its
    // base.
    std::function<std::vector<Value>(const PgResult&)> RowOf(const Returned& shape) const {
        return [this, &shape](const PgResult& result) { return RowOf(result, 0, shape); };
    }

    // The RETURNING list of the columns `shape` returns, and the transaction's id.
    std::string Returning(const Returned& shape) const {
        std::string list;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (shape.columns[c]) {
                list += columns[c].readExpr + ", ";
            }
        }
        return " RETURNING " + list + writer->XactIdSql();
    }

    // What a write reads back: every column when a trigger may change the row; else the key,
    // what the server sets, and what was written but bytes, which are stored as sent (so that
    // a large value is never sent back); the rest is `base`. A moment's hidden exact form comes
    // back with it.
    Returned Shape(const std::vector<bool>& written, std::vector<Value> base) const {
        Returned shape{std::vector<bool>(columns.size(), returnsWholeRow), std::move(base)};
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const PgColumn& column = columns[c];
            if (column.def.key || column.setByServer ||
                (written[c] && column.kind != PgValueKind::Bytes)) {
                shape.columns[c] = true;
            }
            if (shape.columns[c] && column.compareColumn >= 0) {
                shape.columns[static_cast<std::size_t>(column.compareColumn)] = true;
            }
        }
        return shape;
    }

    // Raises for an update or a delete that touched no row: a conflict, unless the row still
    // matches `where` (the statement's own condition, on the server's values, in their own
    // types), when a row security policy or a trigger of the table kept it from being changed.
    [[noreturn]] void RaiseNoRow(PgParams& params, const std::string& where,
                                 const std::string& tableName, const std::string& sql) {
        const std::string check = "SELECT FROM " + quotedTable + " WHERE " + where;
        const PgResult result = writer->Run(params, check);
        if (result.Status() == PGRES_TUPLES_OK && PQntuples(result.Handle()) > 0) {
            throw EProviderError(refusal::Refused(words::PolicyOrTriggerKeptRow(tableName)), "", "",
                                 sql);
        }
        throw EUpdateConflict(refusal::Conflict(), sql);
    }

    // "compareExpr = $n::type" for column `i` of `row`, "compareExpr IS NULL" for a null: the
    // value as stored exactly, in the column's own type, so that an index finds the row.
    std::string Condition(std::size_t i, const std::vector<Value>& row, PgParams& params) const {
        const PgColumn& column = columns[i];
        const Value& value =
            row[column.compareColumn < 0 ? i : static_cast<std::size_t>(column.compareColumn)];
        if (value.IsNull()) {
            return column.compareExpr + " IS NULL";
        }
        params.Add(value, column.writeType == kBytea ? kBytea : 0);
        return PgEquals(column, params.Count());
    }

    // The SELECT of the stored row with the key of `row`, its values bound in `params`.
    std::string KeyRead(const std::vector<Value>& row, PgParams& params) const override {
        std::string where;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].def.key) {
                where += (where.empty() ? "" : " AND ") + Condition(i, row, params);
            }
        }
        return "SELECT " + selectList + " FROM " + quotedTable + " WHERE " + where;
    }

    // The condition of each column flagged (hidden ones are compared through the column they
    // go with): the original stored exactly, and a condition the key's index finds the row by.
    std::string Matches(const std::vector<bool>& flagged, PgParams& params,
                        const std::vector<Value>& original) const {
        std::string where;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (flagged[i] && !columns[i].def.hidden) {
                where += (where.empty() ? "" : " AND ") + Condition(i, original, params);
            }
        }
        return where;
    }
};

PostgresTable::PostgresTable(PgConnection connection, std::string tableName,
                             std::string quotedTable, std::vector<PgColumn> columns,
                             std::string readOnlyReason, Source source, Triggers triggers)
    : ProviderTable(
          std::move(tableName),
          [&] {
              std::vector<FieldDef> defs;
              for (const PgColumn& column : columns) {
                  defs.push_back(column.def);
              }
              return defs;
          }(),
          std::move(readOnlyReason)),
      impl_(std::make_unique<Impl>()) {
    impl_->quotedTable = std::move(quotedTable);
    impl_->columns = std::move(columns);
    for (const PgColumn& column : impl_->columns) {
        impl_->selectList += (impl_->selectList.empty() ? "" : ", ") + column.readExpr;
    }
    impl_->source = std::move(source);
    impl_->returnsWholeRow = triggers.changeRowsAsWritten;
    impl_->writer = std::make_unique<PgWriter>(std::move(connection), impl_->source.server,
                                               impl_->source.lockTimeoutMs,
                                               triggers.changeRowsAfterWrites, *impl_);
}

PostgresTable::~PostgresTable() = default;

std::unique_ptr<RowReader> PostgresTable::DoStartReading() {
    const Source& source = impl_->source;
    const std::string what = words::RowsOfTableFrom(TableName(), source.server);
    // In key order, as the file provider's rows come: the server's own order changes with
    // every update.
    PgRowsQuery query;
    std::string order;
    for (const PgColumn& column : impl_->columns) {
        query.exprs.push_back(column.readExpr);
        query.kinds.push_back(column.kind);
        if (column.def.key) {
            // The column itself, named with its table: an output column of the same name
            // (its shown form) would be taken instead.
            order += (order.empty() ? " ORDER BY " : ", ") + impl_->quotedTable + "." +
                     QuoteIdentifier(column.def.name);
        }
    }
    query.from = " FROM " + impl_->quotedTable + order;
    // Connected as the table's own connection was, with the same session settings (the values'
    // text depends on them).
    return PostgresReader::Start(source.conninfo, source.lockTimeoutMs, std::move(query), what);
}

std::vector<Value> PostgresTable::DoInsert(const std::vector<Value>& row,
                                           const std::vector<bool>& assigned) {
    const std::vector<PgColumn>& columns = impl_->columns;
    PgParams params;
    std::string names;
    std::string values;
    std::vector<bool> written(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        written[i] = assigned[i] && !columns[i].def.readOnly && !columns[i].def.hidden;
        if (written[i]) {
            params.Add(row[i], columns[i].writeType);
            names += (names.empty() ? "" : ", ") + QuoteIdentifier(columns[i].def.name);
            values += (values.empty() ? "$" : ", $") + std::to_string(params.Count());
        }
    }
    // Every column but the bytes written comes back: the others hold defaults.
    Returned shape = impl_->Shape(written, row);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        shape.columns[i] = shape.columns[i] || !written[i];
    }
    const std::string sql =
        "INSERT INTO " + impl_->quotedTable +
        (names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + values + ")") +
        impl_->Returning(shape);
    const PgWrite write{params, sql, {PgChange::kInsert, row, {}, assigned}, impl_->RowOf(shape)};
    const PgWriter::Answer answer = impl_->writer->Write(write, TableName(), Columns());
    if (!answer.touched) {
        throw EProviderError(refusal::Refused(words::ServerStoredNoRow()), "", "", sql);
    }
    return answer.row;
}

std::vector<Value> PostgresTable::DoUpdate(const std::vector<Value>& original,
                                           const std::vector<Value>& edited,
                                           const std::vector<bool>& changed) {
    const std::vector<PgColumn>& columns = impl_->columns;
    PgParams params;
    std::string set;
    std::vector<bool> written(columns.size());
    std::vector<bool> checked(columns.size());
    std::vector<Value> base = original;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        written[i] = changed[i] && !columns[i].def.readOnly && !columns[i].def.hidden;
        checked[i] = columns[i].def.key || written[i];
        if (written[i]) {
            params.Add(edited[i], columns[i].writeType);
            set += (set.empty() ? "" : ", ") + QuoteIdentifier(columns[i].def.name) + " = $" +
                   std::to_string(params.Count());
            base[i] = edited[i];
        }
    }
    const std::string where = impl_->Matches(checked, params, original);
    const Returned shape = impl_->Shape(written, std::move(base));
    const std::string sql = "UPDATE " + impl_->quotedTable + " SET " + set + " WHERE " + where +
                            impl_->Returning(shape);
    const PgWrite write{
        params, sql, {PgChange::kUpdate, original, edited, changed}, impl_->RowOf(shape)};
    const PgWriter::Answer answer = impl_->writer->Write(write, TableName(), Columns());
    if (!answer.touched) {
        impl_->RaiseNoRow(params, where, TableName(), sql);
    }
    return answer.row;
}

void PostgresTable::DoDelete(const std::vector<Value>& original) {
    PgParams params;
    const std::vector<bool> every(impl_->columns.size(), true);
    const std::string where = impl_->Matches(every, params, original);
    const std::string sql = "DELETE FROM " + impl_->quotedTable + " WHERE " + where +
                            " RETURNING " + impl_->writer->XactIdSql();
    const PgWrite write{params, sql, {PgChange::kDelete, original, {}, {}}, nullptr};
    if (!impl_->writer->Write(write, TableName(), Columns()).touched) {
        impl_->RaiseNoRow(params, where, TableName(), sql);
    }
}

std::optional<std::vector<Value>> PostgresTable::DoReadRow(const std::vector<Value>& original) {
    if (impl_->writer->Lost()) {
        impl_->writer->Reconnect();
    }
    return impl_->writer->Read(original, TableName());
}

}  // namespace qv
