// The data grid: the rows and fields of a data set, reached only through its data source, in a
// table with a title row and an indicator column, edited in place.
//
// The grid is a data link: it reacts to its data source's notifications by redrawing what
// changed, and changes the data set only in answer to a person's keys and clicks (DBGridView).
// One column per field, in field order, titled with the field's display label and sized from
// its display width in the grid's font. A data set that cannot be modified is shown read-only.
#pragma once

#include "platform/core/ClassInfo.h"
#include "platform/data/TDataLink.h"
#include "platform/ui/TControl.h"
#include "platform/ui/TFont.h"

namespace qv {

class DBGridView;
class TDataSource;

class TDBGrid : public TControl, public TDataLink {
  public:
    // `enclosing`: the component the grid is to be placed in, where its view is built.
    explicit TDBGrid(TComponent* enclosing = nullptr);
    ~TDBGrid() override;

    // Published: the data source the grid shows (a reference in a stored description).
    void SetDataSource(TDataSource* source);

    // Published as Font.* (the cells) and TitleFont.* (the title row). Until one of its
    // properties is set, a font is the enclosing form's.
    TFont& Font() noexcept { return font_; }
    TFont& TitleFont() noexcept { return titleFont_; }
    void FontChanged();
    void TitleFontChanged();

    // The grid's widget (while the toolkit has not freed it with its parent).
    DBGridView& View() const noexcept { return *view_; }

    const ClassInfo* GetClassInfo() const noexcept override;
    static const ClassInfo& StaticClassInfo();

  protected:
    void ActiveChanged() override;
    void StateChanged() override;
    void DataChanged() override;
    void FieldChanged(int fieldIndex) override;
    void RowMoved(int from, int to) override;
    void RowsArrived() override;
    void UpdateData() override;
    void FocusField(int fieldIndex) override;

  private:
    DBGridView* LiveView() const noexcept;

    DBGridView* view_;
    TFont font_;
    TFont titleFont_;
};

}  // namespace qv
