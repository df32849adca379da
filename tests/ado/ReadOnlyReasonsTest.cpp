// The one ladder of read-only reasons both providers use: when several causes hold at once, the
// one nearest the table is told, in the same words whichever engine found it.
#include "platform/ado/ReadOnlyReasons.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qv {
namespace {

using Kind = StorageBlock::Kind;
using Key = ReadOnlyFacts::MissingKey;

// Every cause at once; each case takes away those above the one it expects.
ReadOnlyFacts EveryCause() {
    ReadOnlyFacts facts;
    facts.tableName = "Shippers";
    // A view would have no key either, but both facts are set separately so that each case can
    // remove one and uncover the next.
    facts.isView = true;
    facts.missingKey = Key::PrimaryKey;
    facts.openedForReading = true;
    facts.storage = {Kind::FolderNotWritable, "/srv/dados", "permission denied"};
    facts.role = "ana";
    facts.mayNotInsert = true;
    facts.mayNotUpdate = true;
    facts.mayNotDelete = true;
    return facts;
}

TEST(ReadOnlyReasonsTest, TheCauseNearestTheTableIsTold) {
    // One row of the table: an edit applied to a fresh EveryCause(), and the exact text expected
    // afterwards. An empty text means nothing stops writing.
    struct Case {
        const char* name;
        std::function<void(ReadOnlyFacts&)> change;
        std::string reason;
    };
    // Goes down the ladder one cause at a time: view, missing key, opened for reading, storage,
    // rights. Each edit repeats the removals of the cases before it, because no case builds on
    // another's facts.
    const Case cases[] = {
        {"view over all", [](ReadOnlyFacts&) {}, "\"Shippers\" is a view, not a table"},
        {"no primary key over being asked", [](ReadOnlyFacts& f) { f.isView = false; },
         "the table has no primary key"},
        {"no key at all",
         [](ReadOnlyFacts& f) {
             f.isView = false;
             // Replaces the missing primary key by the lack of any key, which has wording of its
             // own.
             f.missingKey = Key::AnyKey;
         },
         "the table has no key"},
        {"asked over the storage",
         [](ReadOnlyFacts& f) {
             f.isView = false;
             f.missingKey = Key::None;
         },
         "it was opened for reading only"},
        {"storage over the rights",
         [](ReadOnlyFacts& f) {
             f.isView = false;
             f.missingKey = Key::None;
             f.openedForReading = false;
         },
         "the folder \"/srv/dados\" cannot be written (permission denied)"},
        {"rights, in their order",
         [](ReadOnlyFacts& f) {
             f.isView = false;
             f.missingKey = Key::None;
             f.openedForReading = false;
             // An empty block stands for storage that can be written, leaving only the three
             // denied rights, listed as insert, update, delete.
             f.storage = {};
         },
         "the role \"ana\" may not insert, update, delete rows of the table"},
        {"one right",
         [](ReadOnlyFacts& f) {
             // Starts from no cause at all, so the sentence must name just the one right set
             // below.
             f = {};
             f.role = "ana";
             f.mayNotUpdate = true;
         },
         "the role \"ana\" may not update rows of the table"},
        {"nothing", [](ReadOnlyFacts& f) { f = {}; }, ""},
    };
    for (const Case& c : cases) {
        // All cases share one check, so the name tells which of them failed.
        SCOPED_TRACE(c.name);
        ReadOnlyFacts facts = EveryCause();
        c.change(facts);
        EXPECT_EQ(ReadOnlyReasonOf(facts), c.reason);
    }
}

}  // namespace
}  // namespace qv
