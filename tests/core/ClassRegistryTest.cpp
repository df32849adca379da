/*
 * Checks name lookup in the class registry and the search for properties and methods along a
 * class's parents, using the probe classes. The registry is one object for the whole process, so
 * what a test adds stays there for later tests.
 */
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "platform/core/ClassInfo.h"

namespace qv::test {
namespace {

TEST(ClassRegistry, FindsByNameInAnyCaseAndKeepsTheFirstOfAName) {
    RegisterProbeClasses();
    ClassRegistry& registry = ClassRegistry::Instance();
    EXPECT_EQ(registry.Find("tprobetable"), &TProbeTable::StaticClassInfo());
    EXPECT_EQ(registry.Find("TPROBETABLE"), &TProbeTable::StaticClassInfo());
    EXPECT_EQ(registry.Find("TProbeTables"), nullptr);

    // A second description under a name already taken. Adopt takes it over and returns a usable
    // reference, yet Find goes on giving the first one.
    auto impostor = std::make_unique<ClassInfo>();
    impostor->name = "TProbeTable";
    const ClassInfo& kept = registry.Adopt(std::move(impostor));
    EXPECT_EQ(kept.name, "TProbeTable");  // still alive for whoever built it
    EXPECT_EQ(registry.Find("TProbeTable"), &TProbeTable::StaticClassInfo());
}

TEST(ClassInfo, PropertiesAndMethodsAreFoundThroughTheParents) {
    const ClassInfo& form = TProbeForm::StaticClassInfo();
    const PropertyInfo* left = form.FindProperty("left");  // declared by TProbeButton
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->type, PropertyInfo::Type::Integer);
    EXPECT_NE(form.FindProperty("FONT.NAME"), nullptr);
    // The dotted name is the property; its first part alone is not one.
    EXPECT_EQ(form.FindProperty("Font"), nullptr);
    EXPECT_NE(form.FindMethod("clicked"), nullptr);  // declared by TProbeRoot
    // The search goes up to the parents, never down to a derived class such as the form.
    EXPECT_EQ(TProbeRoot::StaticClassInfo().FindMethod("Button1Click"), nullptr);

    EXPECT_TRUE(form.InheritsFrom(TProbeButton::StaticClassInfo()));
    EXPECT_TRUE(form.InheritsFrom(form));
    EXPECT_FALSE(TProbeButton::StaticClassInfo().InheritsFrom(form));
    EXPECT_FALSE(form.InheritsFrom(TProbeTable::StaticClassInfo()));
}

}  // namespace
}  // namespace qv::test
