// Every member of the exception family records the code address it was raised at: two raise
// sites give two addresses, one site raised twice gives the same one, and the address lies in
// the main program.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/Exceptions.h"

namespace qv::test {
namespace {

template <class E>
[[gnu::noinline]] const void* RaisedAtFirstSite() {
    try {
        throw E("first");
    } catch (const Exception& e) {
        return e.RaiseAddress();
    }
}

template <class E>
[[gnu::noinline]] const void* RaisedAtSecondSite() {
    try {
        throw E("second");
    } catch (const Exception& e) {
        return e.RaiseAddress();
    }
}

struct RaiseSites {
    const char* className;
    std::function<const void*()> first;
    std::function<const void*()> second;
};

template <class E>
RaiseSites SitesOf(const char* className) {
    return {className, &RaisedAtFirstSite<E>, &RaisedAtSecondSite<E>};
}

TEST(RaiseAddressTest, EachRaiseSiteHasItsOwnAddressInTheMainProgram) {
    const RaiseSites table[] = {
        SitesOf<Exception>("Exception"),
        SitesOf<EReadError>("EReadError"),
        SitesOf<EDatabaseError>("EDatabaseError"),
        SitesOf<EUpdateConflict>("EUpdateConflict"),
    };
    for (const RaiseSites& sites : table) {
        SCOPED_TRACE(sites.className);
        const void* first = sites.first();
        const void* second = sites.second();
        ASSERT_NE(first, nullptr);
        EXPECT_NE(first, second) << "both raises report one address";
        EXPECT_EQ(sites.first(), first) << "one site, two addresses";

        const ModuleAddress where = RaiseAddressInModule(first);
        EXPECT_TRUE(where.mainProgram);
        EXPECT_EQ(where.moduleName, "test_core");
        EXPECT_NE(where.offset, std::uintptr_t{0});
    }
}

TEST(RaiseAddressTest, UnknownAddressIsNoModule) {
    const ModuleAddress where = RaiseAddressInModule(nullptr);
    EXPECT_TRUE(where.moduleName.empty());
    EXPECT_EQ(where.offset, std::uintptr_t{0});
    EXPECT_FALSE(where.mainProgram);
}

}  // namespace
}  // namespace qv::test
