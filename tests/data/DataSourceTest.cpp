// The data source between a data set and its views: relaying, AutoEdit, Enabled, and links and
// sources that come and go.
#include "platform/data/TDataSource.h"

#include <gtest/gtest.h>

#include "EventLog.h"
#include "platform/core/ClassInfo.h"
#include "platform/core/Exceptions.h"
#include "support/MemoryDataSet.h"

namespace qv::test {
namespace {

// Puts a TDataSource between an in-memory table and logging views, then compares the exact text of
// what the views were told. Calls on the table or source travel through the source to each
// attached EventLog, and Take returns the log and empties it, so an expectation covers only what
// happened since the previous Take. Linked attaches both views before opening the table and drains
// them, so its tests start with an open table and empty logs.
struct Linked {
    Linked() : table(MemoryDataSet::Columns(), MemoryDataSet::Rows(3)) {
        source.SetDataSet(&table);
        a.SetDataSource(&source);
        b.SetDataSource(&source);
        table.Open();
        a.Take();
        b.Take();
    }
    // Members are destroyed in reverse order, so the views go before the source and the source
    // before the table it points to.
    MemoryDataSet table;
    TDataSource source;
    EventLog a;
    EventLog b;
};

TEST(DataSource, RelaysEveryNotificationToEveryLinkWhileEnabled) {
    Linked l;
    l.table.Next();
    l.table.Edit();
    l.table.Field(1).SetAsString("Other");
    l.table.Post();
    // Next logs moved:0>1, Edit state:edit, the assignment field:1, and Post both state:browse and
    // data.
    EXPECT_EQ(l.a.Take(), "moved:0>1;state:edit;field:1;state:browse;data");
    EXPECT_EQ(l.b.Take(), "moved:0>1;state:edit;field:1;state:browse;data");

    l.source.SetEnabled(false);
    EXPECT_EQ(l.a.Take(), "inactive;data");  // the view no longer sees a data set
    EXPECT_EQ(l.a.DataSet(), nullptr);
    // This move happens while the source is disabled and is not replayed later; enabling sends
    // active;data instead.
    l.table.Next();
    EXPECT_EQ(l.a.Take(), "");
    l.source.SetEnabled(true);
    EXPECT_EQ(l.a.Take(), "active;data");
    EXPECT_EQ(l.a.DataSet(), &l.table);
}

TEST(DataSource, AutoEditPutsABrowsedRowIntoEdit) {
    Linked l;
    EXPECT_TRUE(l.source.AutoEdit());
    EXPECT_TRUE(l.source.Enabled());
    EXPECT_TRUE(l.source.Edit());
    EXPECT_EQ(l.table.State(), DataSetState::Edit);
    EXPECT_TRUE(l.source.Edit());  // already editing: still true, nothing else
    l.table.Cancel();

    l.source.SetAutoEdit(false);
    EXPECT_FALSE(l.source.Edit());
    EXPECT_EQ(l.table.State(), DataSetState::Browse);

    // AutoEdit goes back on so that only the disabled source can explain the refusal below.
    l.source.SetAutoEdit(true);
    l.source.SetEnabled(false);
    EXPECT_FALSE(l.source.Edit());
    EXPECT_EQ(l.table.State(), DataSetState::Browse);
}

// A view that, told of a state change, detaches another view.
struct Detacher : EventLog {
    TDataLink* victim = nullptr;
    void StateChanged() override {
        EventLog::StateChanged();
        if (victim != nullptr) {
            // Runs inside the source's own round of notifications, so the set of links changes
            // while it is being told.
            victim->SetDataSource(nullptr);
        }
    }
};

TEST(DataSource, LinksAndSourcesThatLeaveAreNotCalled) {
    MemoryDataSet table(MemoryDataSet::Columns(), MemoryDataSet::Rows(2));
    TDataSource source;
    source.SetDataSet(&table);
    Detacher first;
    EventLog second;
    first.SetDataSource(&source);
    second.SetDataSource(&source);
    // The first view hears of the state change before the second and detaches it, so the second
    // never logs state:browse or data from this Open.
    first.victim = &second;
    table.Open();
    EXPECT_EQ(first.Take(), "active;state:browse;data");
    EXPECT_EQ(second.Take(), "active;inactive");  // told it is no longer active as it leaves
    EXPECT_EQ(second.DataSource(), nullptr);

    // Attaching to an open data set tells the view it is active.
    first.victim = nullptr;
    second.SetDataSource(&source);
    EXPECT_EQ(second.Take(), "active");

    {
        TDataSource other;
        other.SetDataSet(&table);
        EXPECT_EQ(table.RecNo(), 0);
    }  // a destroyed source is no longer told anything
    table.Next();
    EXPECT_EQ(second.Take(), "moved:0>1");

    auto owned = std::make_unique<MemoryDataSet>(MemoryDataSet::Columns(), MemoryDataSet::Rows(1));
    source.SetDataSet(owned.get());
    second.Take();
    owned->Open();
    owned.reset();
    EXPECT_EQ(source.DataSet(), nullptr);
    // Opening gives the first three entries, destroying the open table the rest. The entry
    // state:inactive, where a missing data set would log state:none, shows that the table was
    // still reachable as it closed.
    EXPECT_EQ(second.Take(), "active;state:browse;data;inactive;state:inactive;data;inactive;data");
    EXPECT_FALSE(second.Active());
}

TEST(DataSource, DestroyedSourceLeavesItsLinksDetached) {
    EventLog view;
    {
        TDataSource source;
        view.SetDataSource(&source);
    }
    EXPECT_EQ(view.DataSource(), nullptr);
    EXPECT_EQ(view.DataSet(), nullptr);
}

TEST(DataSource, ClassDescriptions) {
    const ClassInfo& sourceInfo = TDataSource::StaticClassInfo();
    // The name is found despite its lower case, and comparing addresses proves that the registry
    // holds this very description.
    EXPECT_EQ(ClassRegistry::Instance().Find("tdatasource"), &sourceInfo);
    ASSERT_TRUE(sourceInfo.create);
    const std::unique_ptr<TComponent> made = sourceInfo.create(nullptr);
    auto* source = dynamic_cast<TDataSource*>(made.get());
    ASSERT_NE(source, nullptr);

    PropertyValue no;
    no.kind = PropertyValue::Kind::Boolean;
    no.boolean = false;
    const PropertyInfo* autoEdit = sourceInfo.FindProperty("AutoEdit");
    const PropertyInfo* enabled = sourceInfo.FindProperty("Enabled");
    const PropertyInfo* dataSet = sourceInfo.FindProperty("DataSet");
    ASSERT_TRUE(autoEdit && enabled && dataSet);
    EXPECT_EQ(dataSet->type, PropertyInfo::Type::Reference);
    autoEdit->set(*source, no);
    enabled->set(*source, no);
    EXPECT_FALSE(source->AutoEdit());
    EXPECT_FALSE(source->Enabled());

    MemoryDataSet table(MemoryDataSet::Columns(), MemoryDataSet::Rows(2));
    dataSet->setReference(*source, &table);
    EXPECT_EQ(source->DataSet(), &table);
    TDataSource notADataSet;
    notADataSet.SetName("DataSource2");
    // A component of the wrong class is refused before anything changes, so the earlier reference
    // survives.
    EXPECT_THROW(dataSet->setReference(*source, &notADataSet), EReadError);
    EXPECT_EQ(source->DataSet(), &table);

    // The data set is abstract; Active, set while loading, opens it once the stored state applies.
    const ClassInfo& setInfo = TDataSet::StaticClassInfo();
    EXPECT_FALSE(setInfo.create);
    EXPECT_EQ(table.GetClassInfo(), &setInfo);
    PropertyValue yes = no;
    yes.boolean = true;
    table.BeginLoading();
    setInfo.FindProperty("Active")->set(table, yes);
    EXPECT_FALSE(table.Active());
    // Ending the load does not open the table yet; that waits for ApplyStoredState.
    table.EndLoading();
    EXPECT_FALSE(table.Active());
    table.ApplyStoredState();
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.RecNo(), 0);
}

}  // namespace
}  // namespace qv::test
