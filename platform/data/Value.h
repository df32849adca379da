// One field value as the data layer holds it: NULL, an integer, a real, a text or a blob.
// Booleans are integers 0/1; dates and times are texts "YYYY-MM-DD HH:MM:SS" (or "YYYY-MM-DD").
// NULL and the empty text are different values.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qv {

using Blob = std::vector<std::uint8_t>;

class Value {
  public:
    Value() = default;  // NULL
    Value(std::int64_t v) : v_(v) {}
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Blob v) : v_(std::move(v)) {}

    bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(v_); }
    bool IsInteger() const noexcept { return std::holds_alternative<std::int64_t>(v_); }
    bool IsReal() const noexcept { return std::holds_alternative<double>(v_); }
    bool IsText() const noexcept { return std::holds_alternative<std::string>(v_); }
    bool IsBlob() const noexcept { return std::holds_alternative<Blob>(v_); }

    // Each accessor requires the matching kind (std::bad_variant_access otherwise).
    std::int64_t Integer() const { return std::get<std::int64_t>(v_); }
    double Real() const { return std::get<double>(v_); }
    const std::string& Text() const { return std::get<std::string>(v_); }
    const Blob& Bytes() const { return std::get<Blob>(v_); }

    friend bool operator==(const Value&, const Value&) = default;

  private:
    std::variant<std::monostate, std::int64_t, double, std::string, Blob> v_;
};

}  // namespace qv
