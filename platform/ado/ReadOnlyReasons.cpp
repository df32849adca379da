/*
 * Picks a single reason through a chain of early returns, so the order of the tests is the
 * priority, and moving one changes what the user is told. An empty result means that nothing
 * stands in the way, which is how ProviderTable recognises a table that can be written.
 */
#include "platform/ado/ReadOnlyReasons.h"

#include "platform/core/Words.h"

#include <initializer_list>
#include <utility>

namespace qv {

std::string StorageBlockText(const StorageBlock& block) {
    // There is no default label, so that a compiler can warn when a Kind is added without its
    // text. None leaves the switch and gives the empty string.
    switch (block.kind) {
        case StorageBlock::Kind::None:
            break;
        case StorageBlock::Kind::ReadOnlyMedium:
            return words::ReasonReadOnlyMedium();
        case StorageBlock::Kind::FileNotWritable:
            return words::ReasonFileNotWritable(block.cause);
        case StorageBlock::Kind::FolderNotWritable:
            return words::ReasonFolderNotWritable(block.where, block.cause);
        case StorageBlock::Kind::EngineReadsOnly:
            return words::ReasonEngineReadsOnly();
        case StorageBlock::Kind::Standby:
            return words::ReasonStandby();
        case StorageBlock::Kind::ReadOnlySession:
            return words::ReasonReadOnlySession();
    }
    return {};
}

std::string ReadOnlyReasonOf(const ReadOnlyFacts& facts) {
    if (facts.isView) {
        return words::ReasonIsView(facts.tableName);
    }
    switch (facts.missingKey) {
        case ReadOnlyFacts::MissingKey::None:
            break;
        case ReadOnlyFacts::MissingKey::AnyKey:
            return words::ReasonNoKey();
        case ReadOnlyFacts::MissingKey::PrimaryKey:
            return words::ReasonNoPrimaryKey();
    }
    if (facts.openedForReading) {
        return words::ReasonOpenedForReading();
    }
    if (facts.storage.Blocks()) {
        return StorageBlockText(facts.storage);
    }
    // Unlike the causes above, missing rights are gathered into one reason: a role that may
    // neither insert nor delete gives "insert, delete". Lacking just one of the three rights is
    // enough to make the whole table read-only.
    std::string missing;
    for (const auto& [lacks, what] :
         {std::pair{facts.mayNotInsert, "insert"}, std::pair{facts.mayNotUpdate, "update"},
          std::pair{facts.mayNotDelete, "delete"}}) {
        if (lacks) {
            missing += (missing.empty() ? "" : ", ") + std::string(what);
        }
    }
    if (!missing.empty()) {
        return words::ReasonRoleMayNot(facts.role, missing);
    }
    return {};
}

}  // namespace qv
