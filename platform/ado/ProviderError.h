// What a data provider reports: open failures and refused writes.
//
// Carries the engine's own code and text, and the statement, when there is one. The code is text
// so that every engine keeps its own form: SQLite's extended result code in decimal ("2067" for a
// unique key), PostgreSQL's five-character SQLSTATE ("23505"). It is empty when the refusal did
// not come from the engine. A conflict (another writer changed the row) is not one of these: it is
// EUpdateConflict, which the data set knows and recovers from.
#pragma once

#include <string>
#include <utility>

#include "platform/core/Exceptions.h"

namespace qv {

class EProviderError : public EDatabaseError {
  public:
    // Inlined, as the declared members' constructors are, so that the raise site is recorded.
    [[gnu::always_inline]] explicit EProviderError(std::string message, std::string engineCode = {},
                                                   std::string engineText = {},
                                                   std::string statement = {})
        : EDatabaseError(std::move(message)),
          engineCode_(std::move(engineCode)),
          engineText_(std::move(engineText)),
          statement_(std::move(statement)) {}
    const char* ClassName() const noexcept override { return "EProviderError"; }
    const std::string& EngineCode() const noexcept { return engineCode_; }
    const std::string& EngineText() const noexcept { return engineText_; }
    const std::string& Statement() const noexcept { return statement_; }

  private:
    std::string engineCode_;
    std::string engineText_;
    std::string statement_;
};

}  // namespace qv
