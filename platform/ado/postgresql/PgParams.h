// The values bound to one statement of the PostgreSQL provider: each as text in the type given
// (0 lets the server infer it from the statement), bytes bound to a bytea as binary, a null as
// a null. Run sends the statement and waits for its result; Send queues it (in pipeline mode),
// SendPrepared queues a statement prepared before (SendPrepare) with these values.
#pragma once

#include <libpq-fe.h>

#include <string>
#include <vector>

#include "platform/ado/postgresql/PgHandles.h"
#include "platform/data/Value.h"

namespace qv {

class PgParams {
  public:
    // Binds `value` as the next parameter ($n, n = Count() after the call).
    void Add(const Value& value, Oid type);
    int Count() const noexcept { return static_cast<int>(types_.size()); }

    // Runs `sql` with these values; the result is empty when the connection failed.
    [[nodiscard]] PgResult Run(PGconn* connection, const std::string& sql) const;
    // Queues `sql` with these values; false when it cannot be sent.
    [[nodiscard]] bool Send(PGconn* connection, const std::string& sql) const;
    // Queues the preparing of `sql` as the statement `name`, for values of these types.
    [[nodiscard]] bool SendPrepare(PGconn* connection, const std::string& name,
                                   const std::string& sql) const;
    // Queues the prepared statement `name` with these values.
    [[nodiscard]] bool SendPrepared(PGconn* connection, const std::string& name) const;
    // The types of the values, as bound.
    const std::vector<Oid>& Types() const noexcept { return types_; }

  private:
    std::vector<const char*> Pointers() const;
    std::vector<int> Lengths() const;

    std::vector<Oid> types_;
    std::vector<std::string> texts_;
    std::vector<int> formats_;
    std::vector<bool> null_;
};

}  // namespace qv
