// One field of an open data set: its column's description and the text forms of its values.
//
// A field reads and writes the current row of its data set. Text conversion is the field's job:
// Text() formats a value for display and editing, Parse() turns typed text back into a value or
// raises a clear error naming the field, and SetAsString() does both through the data set.
// Empty text parses to NULL; NULL shows as empty text; a stored empty text stays a text.
#pragma once

#include <string>
#include <string_view>

#include "platform/data/FieldDef.h"
#include "platform/data/Value.h"

namespace qv {

class TDataSet;

class TField {
  public:
    TField(TDataSet& dataSet, FieldDef def, int index);

    TDataSet& DataSet() const noexcept { return dataSet_; }
    const FieldDef& Def() const noexcept { return def_; }
    const std::string& FieldName() const noexcept { return def_.name; }
    FieldType DataType() const noexcept { return def_.type; }
    int Size() const noexcept { return def_.size; }
    bool Required() const noexcept { return def_.required; }
    bool ReadOnly() const noexcept { return def_.readOnly; }
    int Index() const noexcept { return index_; }  // position among the data set's fields

    // The column's name unless set otherwise.
    const std::string& DisplayLabel() const noexcept { return displayLabel_; }
    // In characters: the text size for String; a width per type otherwise (Integer 10,
    // AutoInc 10, Float 10, Boolean 5, DateTime 18, Memo 10, Blob 10).
    int DisplayWidth() const noexcept { return displayWidth_; }

    // The most characters a person may type for this field (Size for String; 0: no limit).
    // Characters are code points, counted by CharacterCount (Utf8Text.h) here and in the grid.
    int MaxTextLength() const noexcept;

    // Formatting and parsing, independent of any row. Parse raises EConvertError for text that
    // is not of the type ("'abc' is not a valid integer value for field 'ShipperID'") and
    // EDatabaseError for a value that does not fit (text longer than Size).
    std::string Text(const Value& value) const;
    Value Parse(std::string_view text) const;
    // Raises EDatabaseError when a value does not fit the field (a text of more characters than
    // Size), naming the field and its size in characters.
    void CheckFits(const Value& value) const;

    // The current row of the data set (the pending values in edit or insert state).
    Value AsValue() const;
    std::string AsString() const { return Text(AsValue()); }
    bool IsNull() const { return AsValue().IsNull(); }
    // Writes into the pending row; the data set must be in edit or insert state.
    void SetValue(Value value);
    void SetAsString(std::string_view text) { SetValue(Parse(text)); }

  private:
    TDataSet& dataSet_;
    FieldDef def_;
    int index_;
    std::string displayLabel_;
    int displayWidth_;
};

}  // namespace qv
