// Why a table opens read-only, in the same words whatever the engine. Each provider gathers the
// facts it knows when it opens a table and ReadOnlyReasonOf turns them into the reason told with
// every refused change ("Table "T" cannot be changed: <reason>."). The cause nearest the table
// wins:
//   1. it is a view, not a table;
//   2. it has no key to find a row by;
//   3. it was opened for reading only;
//   4. what holds its rows takes no change: the file, its folder or medium, the engine, or the
//      server or the session;
//   5. the user may not insert, update or delete its rows.
#pragma once

#include <string>

namespace qv {

// Why what holds the rows takes no change.
struct StorageBlock {
    enum class Kind {
        None,
        ReadOnlyMedium,     // the file is on a medium nothing can write
        FileNotWritable,    // the file cannot be written, for `cause`
        FolderNotWritable,  // the file's folder, `where`, cannot be written, for `cause`
        EngineReadsOnly,    // the engine opened the file for reading only
        Standby,            // the server is a standby
        ReadOnlySession,    // the database session is read-only
    };
    Kind kind = Kind::None;
    std::string where;
    std::string cause;  // "permission denied"

    bool Blocks() const noexcept { return kind != Kind::None; }
};

struct ReadOnlyFacts {
    std::string tableName;  // as found
    bool isView = false;
    // The key the table lacks to find a row by: none, any key at all (a file's table with
    // neither a declared key nor a row id), or the primary key (a server's table, whose rows are
    // found by that alone).
    enum class MissingKey { None, AnyKey, PrimaryKey };
    MissingKey missingKey = MissingKey::None;
    bool openedForReading = false;
    StorageBlock storage;
    // What the user, `role`, may not do to the rows.
    std::string role;
    bool mayNotInsert = false;
    bool mayNotUpdate = false;
    bool mayNotDelete = false;
};

// The reason, as the end of a sentence ("the table has no key"); empty when the table can be
// changed.
[[nodiscard]] std::string ReadOnlyReasonOf(const ReadOnlyFacts& facts);

// What StorageBlock says, as the end of a sentence; empty for Kind::None.
[[nodiscard]] std::string StorageBlockText(const StorageBlock& block);

}  // namespace qv
