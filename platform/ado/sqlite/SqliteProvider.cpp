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
#include "platform/core/Words.h"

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
        throw EProviderError(
            words::CannotOpen("\"" + dataSource_ + "\" (file " + file_ + ")", reason),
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

// A descriptor that only names a file (O_PATH): it cannot read or write, opening it never
// blocks (not even on a named pipe), and closing it drops no lock of the process on the file,
// which closing any other descriptor of it would (the kernel keeps POSIX locks per process and
// file). Closed when it goes.
class PathDescriptor {
  public:
    explicit PathDescriptor(const fs::path& file) noexcept
        : fd_(::open(file.c_str(), O_PATH | O_CLOEXEC)) {}
    ~PathDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PathDescriptor(const PathDescriptor&) = delete;
    PathDescriptor& operator=(const PathDescriptor&) = delete;
    int Get() const noexcept { return fd_; }

  private:
    int fd_;
};

// The file that was checked, as the engine is to open it.
struct CheckedFile {
    std::string path;  // its own path, every symbolic link on the way resolved
    dev_t device = 0;  // which file it is
    ino_t inode = 0;
};

// The path of the file a descriptor names, as the kernel knows it; empty when it has none (the
// file was deleted since) or cannot tell.
std::string PathOf(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    if (ec || target.empty() || !target.is_absolute()) {
        return {};
    }
    std::string path = target.string();
    static constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            return {};  // a name that really ends so is found as it is
        }
    }
    return path;
}

// Checks what is at the path before the engine sees it, so that each failure gets its own
// words, and so that nothing but a regular file reaches the engine: opening a named pipe would
// wait for a writer for ever. The file is pinned by a descriptor that only names it (it opens
// no file and so drops no lock of ours when closed, though another table of ours may have the
// same file open), and the engine is then given that very file's own path: a symbolic link
// switched to something else after the look is never followed again.
CheckedFile CheckFile(const fs::path& file, const OpenFailure& failure) {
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
    const PathDescriptor pinned(file);
    if (pinned.Get() < 0) {
        failure.Raise(std::string("the file cannot be opened (") + std::strerror(errno) + ")");
    }
    if (::fstat(pinned.Get(), &info) != 0) {
        failure.Raise(std::string("the file cannot be examined (") + std::strerror(errno) + ")");
    }
    if (const char* what = NotAFile(info.st_mode)) {
        failure.Raise(std::string("it is ") + what + ", not a database file");
    }
    CheckedFile checked;
    checked.path = PathOf(pinned.Get());
    checked.device = info.st_dev;
    checked.inode = info.st_ino;
    if (checked.path.empty()) {
        failure.Raise("the file was removed while it was being opened");
    }
    return checked;
}

// Whether the file at the checked path is still the one that was checked; by stat() alone,
// which opens nothing and so leaves the locks of our connections to the file alone.
bool StillTheCheckedFile(const CheckedFile& checked) {
    struct stat info {};
    return ::stat(checked.path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == checked.device && info.st_ino == checked.inode;
}

// Opens the checked file in the engine and makes sure, before anything reads it, that the
// engine has that very file (the path still names it after the open, and the engine finds its
// open file at the path); then `beforeFirstRead`, if given.
SqliteDatabase OpenChecked(const CheckedFile& checked, SqliteDatabase::Mode mode, int busyTimeoutMs,
                           const OpenFailure& failure,
                           const std::function<void(const SqliteDatabase&)>& beforeFirstRead = {}) {
    if (!StillTheCheckedFile(checked)) {
        failure.Raise("the file was replaced by another one while it was being opened");
    }
    SqliteDatabase db;
    const int rc = db.Open(checked.path, mode, busyTimeoutMs, [&](const SqliteDatabase& opened) {
        if (!StillTheCheckedFile(checked) || opened.FileHasMoved()) {
            failure.Raise("the file was replaced by another one while it was being opened");
        }
        if (beforeFirstRead) {
            beforeFirstRead(opened);
        }
    });
    if (rc != SQLITE_OK) {
        failure.RaiseEngine(rc, sqlite3_errstr(rc));
    }
    return db;
}

// What the file's header tells, read through the engine's own open file (a descriptor of ours
// would drop the engine's locks when closed): whether it is a database in WAL mode. Raises
// for a file that is empty, of another format or no database at all, before the engine reads
// it (it would call an empty file an empty database, and one of another format just "not a
// database").
bool CheckHeader(const SqliteDatabase& db, const OpenFailure& failure) {
    std::array<unsigned char, 100> head{};
    const int got = db.ReadFileStart(head.data(), static_cast<int>(head.size()));
    if (got < 0) {
        failure.Raise("the file cannot be read");
    }
    if (got == 0) {
        failure.Raise("the file is not a database file (it is empty)");
    }
    static constexpr char kSqlite[] = "SQLite format 3";  // with its terminating zero byte
    if (got >= static_cast<int>(sizeof kSqlite) &&
        std::memcmp(head.data(), kSqlite, sizeof kSqlite) == 0) {
        // Bytes 18 and 19: the format versions for writing and reading, 2 in WAL mode.
        return got >= 20 && (head[18] == 2 || head[19] == 2);
    }
    // Other known formats, by their signature: four bytes of version, then a name at offset 4.
    for (const char* other : {"Standard Jet DB", "Standard ACE DB"}) {
        const std::size_t length = std::strlen(other);
        if (got >= static_cast<int>(4 + length) &&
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

std::optional<OpenBound> SqliteProvider::BoundOfOpen(const ConnectionString& connection,
                                                     const TableRequest& request) const {
    const std::string dataSource = connection.Require("Data Source");
    const std::chrono::milliseconds wait = NoAnswerBound(request.busyTimeoutMs);
    // Named as written: mapping it to a file already looks at the file system that may not
    // answer.
    return OpenBound{wait, words::CannotOpen("\"" + dataSource + "\"",
                                             words::FileSystemNoAnswer(NoAnswerBoundText(wait)) +
                                                 ". Check that its drive or network share is "
                                                 "connected and working, then start the program "
                                                 "again")};
}

std::unique_ptr<ProviderTable> SqliteProvider::DoOpenTable(const ConnectionString& connection,
                                                           const TableRequest& request) {
    const std::string dataSource = connection.Require("Data Source");
    const fs::path file = DrivePathMapper(request.drives).Map(dataSource);
    const int busyTimeoutMs = request.busyTimeoutMs;
    OpenFailure failure(dataSource, file.string(), busyTimeoutMs);
    const CheckedFile checked = CheckFile(file, failure);

    // A file on a read-only medium is read as one that cannot change: the engine then needs
    // no shared-memory file beside a file in WAL mode, which it could not make there. Not when
    // a log beside it still holds changes, which only an ordinary open reads.
    const bool readOnlyMedium = OnReadOnlyMedium(checked.path);
    const std::string walFile = checked.path + "-wal";
    const std::string journalFile = checked.path + "-journal";
    const bool pendingLog = HasContent(walFile) || HasContent(journalFile);
    const std::string writeBlock = WriteBlock(checked.path, readOnlyMedium);
    const bool writable = !request.readOnly && writeBlock.empty();
    SqliteDatabase::Mode mode = SqliteDatabase::Mode::ReadOnly;
    if (readOnlyMedium && !pendingLog) {
        mode = SqliteDatabase::Mode::Immutable;
    } else if (writable) {
        mode = SqliteDatabase::Mode::ReadWrite;
    }
    // The engine's "cannot open" on a file it may only read, in words about this file; known
    // once the header is read.
    const std::string name = fs::path(checked.path).filename().string();
    const fs::path folder = FolderOf(checked.path);
    const int folderAccess = ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    SqliteDatabase db =
        OpenChecked(checked, mode, busyTimeoutMs, failure, [&](const SqliteDatabase& opened) {
            const bool writeAheadLog = CheckHeader(opened, failure);
            if (readOnlyMedium && pendingLog) {
                failure.SetCannotOpenReason(
                    "it is on a read-only medium, and the changes still waiting in \"" + name +
                    (HasContent(walFile) ? "-wal" : "-journal") +
                    "\" beside it cannot be read there");
            } else if (writeAheadLog && folderAccess != 0) {
                failure.SetCannotOpenReason("it is in WAL mode, and its folder \"" +
                                            folder.string() + "\" cannot be written (" +
                                            AccessFailure(folderAccess) + "), so the file \"" +
                                            name + "-shm\" that reading it needs cannot be made");
            }
        });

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
    // The table's reader opens a connection of its own to the same file, in the same mode,
    // while the table's connection has it open: so the file is looked at again by stat()
    // alone, never through a descriptor, whose close would drop the locks of the table's
    // connection (see CheckFile).
    auto openAnother = [checked, failure, mode, busyTimeoutMs] {
        return OpenChecked(checked, mode, busyTimeoutMs, failure);
    };
    SqliteTable::Source source{dataSource, file.string(), busyTimeoutMs, std::move(openAnother)};
    return std::make_unique<SqliteTable>(std::move(db), std::move(tableName), std::move(defs),
                                         std::move(readOnlyReason), std::move(source));
}

}  // namespace qv
