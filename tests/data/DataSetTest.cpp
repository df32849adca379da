// What the step tables do not show: hidden columns, the rows a view reads, and what storage is
// handed on post.
#include "platform/data/TDataSet.h"

#include <gtest/gtest.h>

#include "platform/core/Exceptions.h"
#include "platform/data/TDataSource.h"
#include "support/MemoryDataSet.h"

namespace qv::test {
namespace {

std::vector<FieldDef> ColumnsWithHiddenRowId() {
    return {
        {"ID", FieldType::AutoInc, 0, true, true, true, false},
        {"rowid", FieldType::Integer, 0, false, true, false, true},
        {"Name", FieldType::String, 10, true, false, false, false},
    };
}

TEST(DataSet, HiddenColumnsTravelWithRowsButHaveNoField) {
    MemoryDataSet table(ColumnsWithHiddenRowId(), {{1, 101, "A"}, {2, 102, "B"}});
    table.Open();
    ASSERT_EQ(table.FieldCount(), 2);
    EXPECT_EQ(table.Field(1).FieldName(), "Name");
    EXPECT_EQ(table.FindField("NAME"), &table.Field(1));
    EXPECT_EQ(table.FindField("rowid"), nullptr);

    table.Next();
    table.Edit();
    EXPECT_EQ(table.Pending().original, (std::vector<Value>{2, 102, "B"}));
    table.Field(1).SetAsString("Bee");
    table.Post();
    EXPECT_EQ(table.LastChanged(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(table.Stored()[1], (std::vector<Value>{2, 102, "Bee"}));

    table.Append();
    EXPECT_EQ(table.Pending().edited.size(), 3u);
    table.Field(1).SetAsString("C");
    table.Post();
    EXPECT_EQ(table.Stored()[2], (std::vector<Value>{3, Value(), "C"}));
}

// A read-only field whose provider knows why says so in the refusal; the row keeps its value.
TEST(DataSet, ARefusedReadOnlyFieldTellsTheProvidersReason) {
    std::vector<FieldDef> columns = ColumnsWithHiddenRowId();
    columns[2].readOnly = true;
    columns[2].readOnlyReason = "the server sets its value";
    MemoryDataSet table(columns, {{1, 101, "A"}});
    table.Open();
    table.Edit();
    try {
        table.Field(1).SetAsString("Bee");
        FAIL() << "the change was taken";
    } catch (const EDatabaseError& error) {
        EXPECT_STREQ(error.what(),
                     "Cannot modify a read-only field 'Name' (the server sets its value)");
    }
    EXPECT_EQ(table.Field(1).AsString(), "A");
}

TEST(DataSet, ViewRowsShowThePendingNewRowInPlace) {
    MemoryDataSet table(MemoryDataSet::Columns(), MemoryDataSet::Rows(3));
    table.Open();
    table.Next();
    table.Insert();
    table.Field(1).SetAsString("New");
    ASSERT_EQ(table.ViewCount(), 4);
    EXPECT_EQ(table.RecordCount(), 3);
    std::vector<std::string> names;
    for (int row = 0; row < table.ViewCount(); ++row) {
        names.push_back(table.Field(1).Text(table.ViewValue(row, 1)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Name1", "New", "Name2", "Name3"}));
    EXPECT_TRUE(table.IsPendingRow(1));
    EXPECT_FALSE(table.IsPendingRow(2));
    EXPECT_THROW(table.ViewValue(4, 1), EDatabaseError);
    // A value set directly, not parsed from text, is held to the field's size as well.
    EXPECT_THROW(table.Field(1).SetValue(Value(std::string(11, 'x'))), EDatabaseError);
    EXPECT_EQ(table.Field(1).AsValue(), Value("New"));

    // Posted, it stays where it was shown, with the key storage gave it.
    table.Post();
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(table.ViewValue(1, 0), Value(4));
    EXPECT_EQ(table.ViewValue(2, 1), Value("Name2"));
}

TEST(DataSet, EmptyTextAndNullStayApart) {
    MemoryDataSet table(MemoryDataSet::Columns(), {{1, "A", ""}, {2, "B", Value()}});
    table.Open();
    EXPECT_TRUE(table.FieldValue(2).IsText());
    EXPECT_EQ(table.Field(2).AsString(), "");
    table.Next();
    EXPECT_TRUE(table.Field(2).IsNull());
    // Editing the empty text to NULL is a change that is written.
    table.First();
    table.Edit();
    table.Field(2).SetAsString("");
    EXPECT_TRUE(table.Modified());
    table.Post();
    EXPECT_TRUE(table.Stored()[0][2].IsNull());
}

// A storage that fails to let go of its table.
class FailingClose : public MemoryDataSet {
  public:
    using MemoryDataSet::MemoryDataSet;
    ~FailingClose() override { CloseInDestructor(); }

  protected:
    void InternalClose() override { throw EDatabaseError("The table cannot be released"); }
};

// A view that, once armed, raises on every notification while its data set is gone or closed.
class RaisingView : public TDataLink {
  public:
    bool armed = false;
    void ActiveChanged() override { Raise(); }
    void StateChanged() override { Raise(); }
    void DataChanged() override { Raise(); }

  private:
    void Raise() const {
        if (armed && !Active()) {
            throw EDatabaseError("The view cannot show a closed table");
        }
    }
};

// A destructor that closes never lets an exception out (it would end the program): neither a
// storage that fails to close nor a view that raises on being told; and every data source is
// still let go of.
TEST(DataSet, DestroyingAnOpenTableRaisesNothingWhateverItsStorageAndViewsDo) {
    TDataSource first;
    TDataSource second;
    RaisingView firstView;
    RaisingView secondView;
    firstView.SetDataSource(&first);
    secondView.SetDataSource(&second);
    {
        FailingClose table(MemoryDataSet::Columns(), MemoryDataSet::Rows(2));
        first.SetDataSet(&table);
        second.SetDataSet(&table);
        table.Open();
        table.Edit();
        table.Field(1).SetAsString("Unsaved");
        firstView.armed = secondView.armed = true;
        EXPECT_THROW(table.Close(), EDatabaseError);  // a plain Close still reports the view
        EXPECT_FALSE(table.Active());
        table.Open();
    }
    EXPECT_EQ(first.DataSet(), nullptr);
    EXPECT_EQ(second.DataSet(), nullptr);

    // The same for the memory table's own destructor, whose storage closes fine.
    firstView.armed = false;
    {
        MemoryDataSet table(MemoryDataSet::Columns(), MemoryDataSet::Rows(1));
        first.SetDataSet(&table);
        table.Open();
        firstView.armed = true;
    }
    EXPECT_EQ(first.DataSet(), nullptr);
}

}  // namespace
}  // namespace qv::test
