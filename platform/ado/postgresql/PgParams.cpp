#include "platform/ado/postgresql/PgParams.h"

#include <charconv>

namespace qv {
namespace {

constexpr Oid kBytea = 17;

}  // namespace

void PgParams::Add(const Value& value, Oid type) {
    types_.push_back(type);
    formats_.push_back(0);
    null_.push_back(value.IsNull());
    if (value.IsInteger()) {
        texts_.push_back(std::to_string(value.Integer()));
    } else if (value.IsReal()) {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.Real());
        texts_.emplace_back(buffer, result.ptr);
    } else if (value.IsText()) {
        texts_.push_back(value.Text());
    } else if (value.IsBlob()) {
        const Blob& bytes = value.Bytes();
        texts_.emplace_back(bytes.begin(), bytes.end());
        formats_.back() = type == kBytea ? 1 : 0;
    } else {
        texts_.emplace_back();
    }
}

std::vector<const char*> PgParams::Pointers() const {
    std::vector<const char*> values(types_.size());
    for (std::size_t i = 0; i < types_.size(); ++i) {
        values[i] = null_[i] ? nullptr : texts_[i].c_str();
    }
    return values;
}

std::vector<int> PgParams::Lengths() const {
    std::vector<int> lengths(types_.size());
    for (std::size_t i = 0; i < types_.size(); ++i) {
        lengths[i] = static_cast<int>(texts_[i].size());
    }
    return lengths;
}

PgResult PgParams::Run(PGconn* connection, const std::string& sql) const {
    const std::vector<const char*> values = Pointers();
    const std::vector<int> lengths = Lengths();
    return PgResult(PQexecParams(connection, sql.c_str(), Count(), types_.data(), values.data(),
                                 lengths.data(), formats_.data(), 0));
}

bool PgParams::Send(PGconn* connection, const std::string& sql) const {
    const std::vector<const char*> values = Pointers();
    const std::vector<int> lengths = Lengths();
    return PQsendQueryParams(connection, sql.c_str(), Count(), types_.data(), values.data(),
                             lengths.data(), formats_.data(), 0) == 1;
}

bool PgParams::SendPrepare(PGconn* connection, const std::string& name,
                           const std::string& sql) const {
    return PQsendPrepare(connection, name.c_str(), sql.c_str(), Count(), types_.data()) == 1;
}

bool PgParams::SendPrepared(PGconn* connection, const std::string& name) const {
    const std::vector<const char*> values = Pointers();
    const std::vector<int> lengths = Lengths();
    return PQsendQueryPrepared(connection, name.c_str(), Count(), values.data(), lengths.data(),
                               formats_.data(), 0) == 1;
}

}  // namespace qv
