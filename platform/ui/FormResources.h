// The stored descriptions embedded in the program, found by the class name of their form.
//
// A form unit registers its description once, at static initialisation, beside its class:
//
//     const qv::FormResources::Entry unit1Description("TForm1", {"Unit1.form", kUnit1Form});
#pragma once

#include <string_view>

namespace qv {

struct StoredDescription {
    std::string_view sourceName;  // the description's file name, for error positions
    std::string_view text;
};

class FormResources {
  public:
    class Entry {
      public:
        Entry(std::string_view className, StoredDescription description);
    };

    // The description registered for the class (case-insensitive), or nullptr.
    [[nodiscard]] static const StoredDescription* Find(std::string_view className);
};

}  // namespace qv
