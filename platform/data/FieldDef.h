// What a provider reports of one column of an open table; the data set makes a field of each
// column that is not hidden.
#pragma once

#include <string>

namespace qv {

enum class FieldType {
    Integer,   // whole number
    AutoInc,   // whole number the database generates (a generated key): read-only
    String,    // text of at most Size characters
    Float,     // real number
    Boolean,   // 0/1
    DateTime,  // "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD"
    Memo,      // text of any length
    Blob,      // bytes
};

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;           // characters for String; 0 otherwise
    bool required = false;  // NOT NULL without a default the database fills in
    bool readOnly = false;  // generated: never written by the data set
    bool key = false;       // part of the key a provider finds the stored row by
    bool hidden = false;    // carried with each row (e.g. an engine row id) but shown as no field
    // Why a read-only field is never written, when the provider knows more than that it is
    // read-only ("the server computes it"); told with the refusal of a change to it.
    std::string readOnlyReason;
};

}  // namespace qv
