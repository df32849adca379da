/*
 * Builds small trees of components and checks how an owner frees, finds and names what it owns.
 * Most trees are grown through Add, whose components write a line to the shared EventLog as they
 * are destroyed. The tests that check freeing clear that log first, then compare the joined text,
 * so both the order of destruction and what was findable at each step must match exactly.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "platform/core/TComponent.h"

namespace qv::test {
namespace {

// Records, as it is freed, which components its owner can still find.
class TWitness : public TComponent {
  public:
    ~TWitness() override {
        std::string seen;
        for (const char* name : {"A", "B", "C"}) {
            if (Owner() != nullptr && Owner()->FindComponent(name) != nullptr) {
                seen += name;
            }
        }
        EventLog().push_back("free " + Name() + " sees " + seen);
    }
};

// Creates the component already owned, then names it, so SetName checks the name against the
// siblings present. The owner keeps ownership; the reference is valid only until the component is
// freed.
TComponent& Add(TComponent& owner, const std::string& name) {
    TComponent& c = owner.CreateComponent<TWitness>();
    c.SetName(name);
    return c;
}

TEST(OwnerTree, FreesNewestFirstWhileOlderSiblingsRemainFindable) {
    EventLog().clear();
    {
        TComponent owner;
        Add(owner, "A");
        Add(Add(owner, "B"), "Inner");  // B's own component goes with B
        Add(owner, "C");
        EXPECT_EQ(owner.ComponentCount(), 3);
    }
    // C no longer finds itself, so it has left the owner's list before its destructor runs. B's
    // destructor body logs before its base part frees Inner, and Inner sees nothing because its
    // owner, B, holds no A, B or C.
    EXPECT_EQ(Join(EventLog()), "free C sees AB;free B sees A;free Inner sees ;free A sees ");
}

TEST(OwnerTree, DestroyComponentsEmptiesTheOwnerAndItStaysUsable) {
    EventLog().clear();
    TComponent owner;
    Add(owner, "A");
    Add(owner, "B");
    owner.DestroyComponents();
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(Join(EventLog()), "free B sees A;free A sees ");
    Add(owner, "A");  // the name is free again
    EXPECT_NE(owner.FindComponent("a"), nullptr);
}

TEST(OwnerTree, FindComponentIgnoresCaseAndKnowsOnlyOwnedComponents) {
    TComponent owner;
    TComponent& grid = Add(owner, "DBGrid1");
    Add(grid, "Column1");
    EXPECT_EQ(owner.FindComponent("dbgrid1"), &grid);
    EXPECT_EQ(owner.FindComponent("DBGRID1"), &grid);
    EXPECT_EQ(owner.FindComponent("Column1"), nullptr);  // owned by the grid, not the owner
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    EXPECT_EQ(grid.Owner(), &owner);
    EXPECT_EQ(&owner.Component(0), &grid);
}

TEST(OwnerTree, NamesMustBeIdentifiersAndUniqueAmongSiblings) {
    TComponent owner;
    TComponent& first = Add(owner, "Button1");
    TComponent& second = Add(owner, "Button2");

    EXPECT_THROW(second.SetName("BUTTON1"), EComponentError);
    EXPECT_EQ(second.Name(), "Button2");  // a refused name leaves the old one

    // One name for each refusal: a leading digit, a space, a non-ASCII letter in UTF-8, and a
    // hyphen.
    for (const char* bad : {"1Button", "Button 1", "Bot\xC3\xA3o", "a-b"}) {
        EXPECT_THROW(first.SetName(bad), EComponentError) << bad;
    }
    EXPECT_EQ(first.Name(), "Button1");

    first.SetName("BUTTON1");  // only its own case changes
    EXPECT_EQ(first.Name(), "BUTTON1");
    second.SetName("");  // unnamed components are allowed, any number of them
    Add(owner, "");
    EXPECT_EQ(owner.ComponentCount(), 3);
}

TEST(OwnerTree, InsertingAComponentWithATakenNameIsRefused) {
    TComponent owner;
    Add(owner, "Table1");
    auto stray = std::make_unique<TComponent>();
    stray->SetName("table1");
    // The names differ only in case, which still counts as taken; the count of 1 below shows that
    // the refused component was not left in the list.
    EXPECT_THROW(owner.InsertComponent(std::move(stray)), EComponentError);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST(OwnerTree, ClassNameComesFromTheRegisteredDescription) {
    TComponent plain;
    TProbeTable table;
    // EXPECT_STREQ compares the characters, since ClassName gives a C string and equal names may
    // lie at different addresses.
    EXPECT_STREQ(plain.ClassName(), "TComponent");
    EXPECT_STREQ(table.ClassName(), "TProbeTable");
}

}  // namespace
}  // namespace qv::test
