#include "platform/ado/ReadOnlyReasons.h"

#include <initializer_list>
#include <utility>

namespace qv {

std::string StorageBlockText(const StorageBlock& block) {
    switch (block.kind) {
        case StorageBlock::Kind::None:
            break;
        case StorageBlock::Kind::ReadOnlyMedium:
            return "the database file is on a read-only medium";
        case StorageBlock::Kind::FileNotWritable:
            return "the database file cannot be written (" + block.cause + ")";
        case StorageBlock::Kind::FolderNotWritable:
            return "the folder \"" + block.where + "\" cannot be written (" + block.cause + ")";
        case StorageBlock::Kind::EngineReadsOnly:
            return "the database engine can only read this file";
        case StorageBlock::Kind::Standby:
            return "the server is a standby, which accepts no changes";
        case StorageBlock::Kind::ReadOnlySession:
            return "the database session is read-only";
    }
    return {};
}

std::string ReadOnlyReasonOf(const ReadOnlyFacts& facts) {
    if (facts.isView) {
        return "\"" + facts.tableName + "\" is a view, not a table";
    }
    switch (facts.missingKey) {
        case ReadOnlyFacts::MissingKey::None:
            break;
        case ReadOnlyFacts::MissingKey::AnyKey:
            return "the table has no key";
        case ReadOnlyFacts::MissingKey::PrimaryKey:
            return "the table has no primary key";
    }
    if (facts.openedForReading) {
        return "it was opened for reading only";
    }
    if (facts.storage.Blocks()) {
        return StorageBlockText(facts.storage);
    }
    std::string missing;
    for (const auto& [lacks, what] :
         {std::pair{facts.mayNotInsert, "insert"}, std::pair{facts.mayNotUpdate, "update"},
          std::pair{facts.mayNotDelete, "delete"}}) {
        if (lacks) {
            missing += (missing.empty() ? "" : ", ") + std::string(what);
        }
    }
    if (!missing.empty()) {
        return "the role \"" + facts.role + "\" may not " + missing + " rows of the table";
    }
    return {};
}

}  // namespace qv
