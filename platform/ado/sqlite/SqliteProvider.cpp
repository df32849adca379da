#include "platform/ado/sqlite/SqliteProvider.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/ado/BusyTimeout.h"
#include "platform/ado/DrivePathMapper.h"
#include "platform/ado/ProviderError.h"
#include "platform/ado/sqlite/SqliteColumnMapping.h"
#include "platform/ado/sqlite/SqliteDatabase.h"
#include "platform/ado/sqlite/SqliteErrors.h"
#include "platform/ado/sqlite/SqliteStatement.h"
#include "platform/ado/sqlite/SqliteTable.h"
#include "platform/core/NameRules.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The failures of one open, all naming the data source as written and the file it mapped to.
class OpenFailure {
  public:
    OpenFailure(std::string dataSource, std::string file, int busyTimeoutMs)
        : dataSource_(std::move(dataSource)),
          file_(std::move(file)),
          busyTimeoutMs_(busyTimeoutMs) {}

    [[noreturn]] void Raise(const std::string& reason, int code = 0, const std::string& text = {},
                            const std::string& sql = {}) const {
        throw EProviderError("Cannot open the database \"" + dataSource_ + "\" (file " + file_ +
                                 "): " + reason + ".",
                             SqliteCodeText(code), text, sql);
    }

    // A failure the engine reported while opening or reading the file.
    [[noreturn]] void RaiseEngine(int code, const std::string& text,
                                  const std::string& sql = {}) const {
        const int primary = code & 0xff;
        if (!cannotOpenReason_.empty() &&
            (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY)) {
            Raise(cannotOpenReason_, code, text, sql);
        }
        Raise(SqliteReadFailureReason(code, text, busyTimeoutMs_), code, text, sql);
    }

    // What the engine's "cannot open" (or "read-only") means for this file, when more is known
    // than the engine says.
    void SetCannotOpenReason(std::string reason) { cannotOpenReason_ = std::move(reason); }

  private:
    std::string dataSource_;
    std::string file_;
    int busyTimeoutMs_;
    std::string cannotOpenReason_;
};

// What is at a path when it is not a regular file, "a named pipe (FIFO)"; nullptr for a file.
const char* NotAFile(mode_t mode) {
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe (FIFO)";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    return "a special file";
}

// A file descriptor, closed when it goes.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const noexcept { return fd_; }

  private:
    int fd_;
};

// What the file's header tells before the engine opens it.
struct FileFacts {
    bool writeAheadLog = false;  // the file is in WAL mode (format versions 2)
    dev_t device = 0;            // which file it is
    ino_t inode = 0;
};

// Checks the file before the engine sees it, so that each failure gets its own words (the
// engine would call an empty file an empty database, and a file of another format just
// "not a database"), and so that nothing but a regular file reaches the engine: opening a
// named pipe would wait for a writer for ever. The header is read through a descriptor opened
// without blocking and checked again, so a pipe put in the file's place after the first look
// cannot hang the open either.
FileFacts CheckFile(const fs::path& file, const OpenFailure& failure) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        switch (errno) {
            case EACCES:
                failure.Raise("permission denied (a folder on the way cannot be searched)");
            case ELOOP:
                failure.Raise("the path leads into a loop of symbolic links");
            case ENOTDIR:
                failure.Raise("a part of the path is a file, not a folder");
            case ENAMETOOLONG:
                failure.Raise("the path, or a name in it, is longer than the system allows");
            case ENOENT: {
                struct stat link {};
                if (::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                    failure.Raise("it is a symbolic link to a file that does not exist");
                }
                failure.Raise(
                    "the file does not exist. To make the sample database there, run "
                    "quelvar-sample-db");
            }
            default:
                failure.Raise(std::string("the file cannot be examined (") + std::strerror(errno) +
                              ")");
        }
    }
    if (const char* what = NotAFile(info.st_mode)) {
        failure.Raise(std::string("it is ") + what + ", not a database file");
    }
    if (::access(file.c_str(), R_OK) != 0) {
        failure.Raise("permission denied (the file cannot be read)");
    }
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) {
        failure.Raise(std::string("the file cannot be opened (") + std::strerror(errno) + ")");
    }
    if (::fstat(fd.Get(), &info) != 0) {
        failure.Raise(std::string("the file cannot be examined (") + std::strerror(errno) + ")");
    }
    if (const char* what = NotAFile(info.st_mode)) {
        failure.Raise(std::string("it is ") + what + ", not a database file");
    }
    std::array<unsigned char, 100> head{};
    const ssize_t got = ::read(fd.Get(), head.data(), head.size());
    if (got < 0) {
        failure.Raise(std::string("the file cannot be read (") + std::strerror(errno) + ")");
    }
    if (got == 0) {
        failure.Raise("the file is not a database file (it is empty)");
    }
    static constexpr char kSqlite[] = "SQLite format 3";  // with its terminating zero byte
    if (got >= static_cast<ssize_t>(sizeof kSqlite) &&
        std::memcmp(head.data(), kSqlite, sizeof kSqlite) == 0) {
        FileFacts facts;
        facts.device = info.st_dev;
        facts.inode = info.st_ino;
        // Bytes 18 and 19: the format versions for writing and reading, 2 in WAL mode.
        facts.writeAheadLog = got >= 20 && (head[18] == 2 || head[19] == 2);
        return facts;
    }
    // Other known formats, by their signature: four bytes of version, then a name at offset 4.
    for (const char* other : {"Standard Jet DB", "Standard ACE DB"}) {
        const std::size_t length = std::strlen(other);
        if (got >= static_cast<ssize_t>(4 + length) &&
            std::memcmp(head.data() + 4, other, length) == 0) {
            failure.Raise("the file is a database file of another format (not SQLite)");
        }
    }
    failure.Raise("the file is not a database file");
}

// Whether nothing at all can write to the file system the file is on.
bool OnReadOnlyMedium(const fs::path& file) {
    struct statvfs info {};
    return ::statvfs(file.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

bool HasContent(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 && info.st_size > 0;
}

// A failed access() as words: "permission denied".
std::string AccessFailure(int error) {
    if (error == EACCES || error == EPERM) {
        return "permission denied";
    }
    if (error == EROFS) {
        return "it is on a read-only medium";
    }
    std::string text = std::strerror(error);
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

fs::path FolderOf(const fs::path& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec);
    return (ec ? file : absolute).parent_path();
}

// Why the file cannot be written with its journal beside it, or empty when it can.
std::string WriteBlock(const fs::path& file, bool readOnlyMedium) {
    if (readOnlyMedium) {
        return "the database file is on a read-only medium";
    }
    if (::access(file.c_str(), W_OK) != 0) {
        return "the database file cannot be written (" + AccessFailure(errno) + ")";
    }
    const fs::path folder = FolderOf(file);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return "the folder \"" + folder.string() + "\" cannot be written (" + AccessFailure(errno) +
               ")";
    }
    return {};
}

// The first statement that reads the file: it also proves the file is a database.
constexpr const char* kFindTable =
    "SELECT \"name\", \"type\", \"wr\" FROM pragma_table_list "
    "WHERE \"schema\" = 'main' AND \"name\" = ?1 COLLATE NOCASE "
    "AND \"type\" IN ('table', 'view', 'virtual') ORDER BY \"name\" = ?1 DESC LIMIT 1";
constexpr const char* kColumns =
    "SELECT \"name\", \"type\", \"notnull\", \"dflt_value\" IS NOT NULL, \"pk\", \"hidden\" "
    "FROM pragma_table_xinfo(?1) ORDER BY \"cid\"";

// Preparing reads the file's schema, so it fails as an open does: a locked or damaged file.
SqliteStatement Prepare(const SqliteDatabase& db, const char* sql, const OpenFailure& failure) {
    try {
        return SqliteStatement(db.Handle(), sql);
    } catch (const EProviderError& error) {
        failure.RaiseEngine(SqliteCode(error), error.EngineText(), error.Statement());
    }
}

}  // namespace

std::unique_ptr<ProviderTable> SqliteProvider::DoOpenTable(const ConnectionString& connection,
                                                           const TableRequest& request) {
    const std::string dataSource = connection.Require("Data Source");
    const fs::path file = DrivePathMapper::Map(dataSource);
    const int busyTimeoutMs = BusyTimeoutMs();
    OpenFailure failure(dataSource, file.string(), busyTimeoutMs);
    const FileFacts facts = CheckFile(file, failure);

    // A file on a read-only medium is read as one that cannot change: the engine then needs
    // no shared-memory file beside a file in WAL mode, which it could not make there. Not when
    // a log beside it still holds changes, which only an ordinary open reads.
    const bool readOnlyMedium = OnReadOnlyMedium(file);
    const std::string walFile = file.string() + "-wal";
    const std::string journalFile = file.string() + "-journal";
    const bool pendingLog = HasContent(walFile) || HasContent(journalFile);
    const std::string writeBlock = WriteBlock(file, readOnlyMedium);
    const bool writable = !request.readOnly && writeBlock.empty();
    SqliteDatabase::Mode mode = SqliteDatabase::Mode::ReadOnly;
    if (readOnlyMedium && !pendingLog) {
        mode = SqliteDatabase::Mode::Immutable;
    } else if (writable) {
        mode = SqliteDatabase::Mode::ReadWrite;
    }
    // The engine's "cannot open" on a file it may only read, in words about this file.
    const std::string name = file.filename().string();
    const fs::path folder = FolderOf(file);
    const int folderAccess = ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    if (readOnlyMedium && pendingLog) {
        failure.SetCannotOpenReason(
            "it is on a read-only medium, and the changes still waiting in \"" + name +
            (HasContent(walFile) ? "-wal" : "-journal") + "\" beside it cannot be read there");
    } else if (facts.writeAheadLog && folderAccess != 0) {
        failure.SetCannotOpenReason("it is in WAL mode, and its folder \"" + folder.string() +
                                    "\" cannot be written (" + AccessFailure(folderAccess) +
                                    "), so the file \"" + name +
                                    "-shm\" that reading it needs cannot be made");
    }
    SqliteDatabase db;
    const int rc = db.Open(file.string(), mode, busyTimeoutMs);
    if (rc != SQLITE_OK) {
        failure.RaiseEngine(rc, sqlite3_errstr(rc));
    }

    // Find the table: any case of its name, the exact one first.
    std::string tableName;
    std::string tableType;
    bool withoutRowId = false;
    {
        SqliteStatement find = Prepare(db, kFindTable, failure);
        find.Bind(1, Value(request.tableName));
        const int step = find.Step();
        if (step == SQLITE_ROW) {
            tableName = std::string(find.Text(0));
            tableType = std::string(find.Text(1));
            withoutRowId = find.Integer(2) != 0;
        } else if (step != SQLITE_DONE) {
            failure.RaiseEngine(step, db.ErrorText(step), find.Sql());
        }
    }
    if (tableName.empty()) {
        failure.Raise("the database has no table named \"" + request.tableName + "\"");
    }

    // Its columns, in their own order.
    std::vector<SqliteColumn> columns;
    {
        SqliteStatement list = Prepare(db, kColumns, failure);
        list.Bind(1, Value(tableName));
        int step = SQLITE_OK;
        while ((step = list.Step()) == SQLITE_ROW) {
            const std::int64_t hidden = list.Integer(5);
            if (hidden == 1) {
                continue;  // a hidden column of a virtual table: not part of a row
            }
            SqliteColumn column;
            column.name = std::string(list.Text(0));
            column.declaredType = std::string(list.Text(1));
            column.notNull = list.Integer(2) != 0;
            column.hasDefault = list.Integer(3) != 0;
            column.primaryKeyPart = static_cast<int>(list.Integer(4));
            column.generated = hidden == 2 || hidden == 3;
            columns.push_back(std::move(column));
        }
        if (step != SQLITE_DONE) {
            failure.RaiseEngine(step, db.ErrorText(step), list.Sql());
        }
    }

    int keyParts = 0;
    for (const SqliteColumn& column : columns) {
        keyParts += column.primaryKeyPart > 0 ? 1 : 0;
    }
    const bool isTable = tableType != "view";
    std::vector<FieldDef> defs;
    defs.reserve(columns.size() + 1);
    for (const SqliteColumn& column : columns) {
        const bool isRowId = isTable && !withoutRowId && keyParts == 1 &&
                             column.primaryKeyPart == 1 && IsRowIdType(column.declaredType);
        defs.push_back(MapSqliteColumn(column, isRowId));
    }
    // Without a declared key, the engine's row id (under a name no column uses) finds a row.
    bool hasKey = keyParts > 0;
    if (!hasKey && isTable && !withoutRowId) {
        for (const char* name : {"rowid", "_rowid_", "oid"}) {
            bool used = false;
            for (const SqliteColumn& column : columns) {
                used = used || SameName(column.name, name);
            }
            if (!used) {
                FieldDef rowId;
                rowId.name = name;
                rowId.type = FieldType::AutoInc;
                rowId.readOnly = true;
                rowId.key = true;
                rowId.hidden = true;
                defs.push_back(std::move(rowId));
                hasKey = true;
                break;
            }
        }
    }
    // Why the table cannot be changed, the cause nearest to the table first.
    std::string readOnlyReason;
    if (!isTable) {
        readOnlyReason = "\"" + tableName + "\" is a view, not a table";
    } else if (!hasKey) {
        readOnlyReason = "the table has no key";
    } else if (request.readOnly) {
        readOnlyReason = "it was opened for reading only";
    } else if (!writeBlock.empty()) {
        readOnlyReason = writeBlock;
    } else if (db.IsReadOnly()) {
        readOnlyReason = "the database engine can only read this file";
    }
    // The table's reader opens a connection of its own the same way, to the same file: checked
    // again (so that nothing but that regular file reaches the engine), in the same mode.
    auto openAnother = [file, failure, mode, busyTimeoutMs, device = facts.device,
                        inode = facts.inode] {
        const FileFacts again = CheckFile(file, failure);
        if (again.device != device || again.inode != inode) {
            failure.Raise("the file was replaced by another one while it was being opened");
        }
        SqliteDatabase other;
        const int code = other.Open(file.string(), mode, busyTimeoutMs);
        if (code != SQLITE_OK) {
            failure.RaiseEngine(code, sqlite3_errstr(code));
        }
        return other;
    };
    SqliteTable::Source source{dataSource, file.string(), busyTimeoutMs, std::move(openAnother)};
    return std::make_unique<SqliteTable>(std::move(db), std::move(tableName), std::move(defs),
                                         std::move(readOnlyReason), std::move(source));
}

}  // namespace qv
