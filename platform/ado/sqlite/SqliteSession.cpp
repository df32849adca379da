#include "platform/ado/sqlite/SqliteSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/ado/ProviderError.h"
#include "platform/ado/sqlite/SqliteErrors.h"
#include "platform/core/Words.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// What is at a path when it is not a regular file, "a named pipe (FIFO)"; empty for a file.
std::string NotAFile(mode_t mode) {
    if (S_ISREG(mode)) {
        return {};
    }
    if (S_ISDIR(mode)) {
        return words::ThingFolder();
    }
    if (S_ISFIFO(mode)) {
        return words::ThingNamedPipe();
    }
    if (S_ISSOCK(mode)) {
        return words::ThingSocket();
    }
    if (S_ISCHR(mode)) {
        return words::ThingCharacterDevice();
    }
    if (S_ISBLK(mode)) {
        return words::ThingBlockDevice();
    }
    return words::ThingSpecialFile();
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
CheckedFile CheckFile(const fs::path& file, const SqliteSession& session) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        switch (errno) {
            case EACCES:
                session.RaiseOpen(words::FolderNotSearchable());
            case ELOOP:
                session.RaiseOpen(words::SymbolicLinkLoop());
            case ENOTDIR:
                session.RaiseOpen(words::PathPartIsAFile());
            case ENAMETOOLONG:
                session.RaiseOpen(words::PathTooLong());
            case ENOENT: {
                struct stat link {};
                if (::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                    session.RaiseOpen(words::DanglingSymbolicLink());
                }
                session.RaiseOpen(words::FileDoesNotExist());
            }
            default:
                session.RaiseOpen(words::FileCannotBeExamined(std::strerror(errno)));
        }
    }
    if (const std::string what = NotAFile(info.st_mode); !what.empty()) {
        session.RaiseOpen(words::NotAFileButA(what));
    }
    if (::access(file.c_str(), R_OK) != 0) {
        session.RaiseOpen(words::FileNotReadable());
    }
    const PathDescriptor pinned(file);
    if (pinned.Get() < 0) {
        session.RaiseOpen(words::FileCannotBeOpened(std::strerror(errno)));
    }
    if (::fstat(pinned.Get(), &info) != 0) {
        session.RaiseOpen(words::FileCannotBeExamined(std::strerror(errno)));
    }
    if (const std::string what = NotAFile(info.st_mode); !what.empty()) {
        session.RaiseOpen(words::NotAFileButA(what));
    }
    CheckedFile checked;
    checked.path = PathOf(pinned.Get());
    checked.device = info.st_dev;
    checked.inode = info.st_ino;
    if (checked.path.empty()) {
        session.RaiseOpen(words::FileRemovedWhileOpening());
    }
    return checked;
}

// What the file's header tells, read through the engine's own open file (a descriptor of ours
// would drop the engine's locks when closed): whether it is a database in WAL mode. Raises
// for a file that is empty, of another format or no database at all, before the engine reads
// it (it would call an empty file an empty database, and one of another format just "not a
// database").
bool CheckHeader(const SqliteDatabase& db, const SqliteSession& session) {
    std::array<unsigned char, 100> head{};
    const int got = db.ReadFileStart(head.data(), static_cast<int>(head.size()));
    if (got < 0) {
        session.RaiseOpen(words::FileCannotBeRead());
    }
    if (got == 0) {
        session.RaiseOpen(words::EmptyFile());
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
            session.RaiseOpen(words::FileOfAnotherFormat());
        }
    }
    session.RaiseOpen(words::NotADatabaseFile());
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
        return words::PermissionDenied();
    }
    if (error == EROFS) {
        return words::OnReadOnlyMedium();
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

// Why the file cannot be written with its journal beside it; Kind::None when it can.
StorageBlock WriteBlockOf(const fs::path& file, bool readOnlyMedium) {
    if (readOnlyMedium) {
        return {StorageBlock::Kind::ReadOnlyMedium, {}, {}};
    }
    if (::access(file.c_str(), W_OK) != 0) {
        return {StorageBlock::Kind::FileNotWritable, {}, AccessFailure(errno)};
    }
    const fs::path folder = FolderOf(file);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return {StorageBlock::Kind::FolderNotWritable, folder.string(), AccessFailure(errno)};
    }
    return {};
}

// Sets up a connection the engine has just opened, before any statement: the links between
// tables declared in the file are kept (the engine checks them only when asked, per connection,
// and only outside a transaction, so before any statement); and the page cache is small. The
// rows are read once, in order, into the data set, and afterwards single rows are read and
// written by key: the engine's page cache serves neither much, and left at its default (2 MB)
// it would be filled by the first read of any large table. A small one is enough for the pages
// a single-row change walks through. Returns SQLITE_OK or the engine's code.
int SetUp(const SqliteDatabase& db) {
    const int keys =
        sqlite3_exec(db.Handle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    if (keys != SQLITE_OK) {
        return keys;
    }
    return sqlite3_exec(db.Handle(), "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
}

}  // namespace

SqliteSession::SqliteSession(std::string dataSource, const fs::path& file, int busyTimeoutMs,
                             bool readOnly)
    : dataSource_(std::move(dataSource)), file_(file.string()), busyTimeoutMs_(busyTimeoutMs) {
    const CheckedFile checked = CheckFile(file, *this);
    path_ = checked.path;
    device_ = checked.device;
    inode_ = checked.inode;
    // A file on a read-only medium is read as one that cannot change: the engine then needs
    // no shared-memory file beside a file in WAL mode, which it could not make there. Not when
    // a log beside it still holds changes, which only an ordinary open reads.
    readOnlyMedium_ = OnReadOnlyMedium(path_);
    pendingLog_ = HasContent(path_ + "-wal") || HasContent(path_ + "-journal");
    writeBlock_ = WriteBlockOf(path_, readOnlyMedium_);
    if (readOnlyMedium_ && !pendingLog_) {
        mode_ = SqliteDatabase::Mode::Immutable;
    } else if (!readOnly && !writeBlock_.Blocks()) {
        mode_ = SqliteDatabase::Mode::ReadWrite;
    }
}

SqliteDatabase SqliteSession::Open() {
    // The engine's "cannot open" on a file it may only read, in words about this file; known
    // once the header is read.
    const std::string name = fs::path(path_).filename().string();
    const fs::path folder = FolderOf(path_);
    const int folderAccess = ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    return Connect([&](const SqliteDatabase& opened) {
        const bool writeAheadLog = CheckHeader(opened, *this);
        if (readOnlyMedium_ && pendingLog_) {
            cannotOpenReason_ = words::PendingLogUnreadable(
                name + (HasContent(path_ + "-wal") ? "-wal" : "-journal"));
        } else if (writeAheadLog && folderAccess != 0) {
            cannotOpenReason_ =
                words::WalFolderNotWritable(folder.string(), AccessFailure(folderAccess), name);
        }
    });
}

SqliteDatabase SqliteSession::OpenAnother() const {
    return Connect({});
}

SqliteDatabase SqliteSession::Connect(
    const std::function<void(const SqliteDatabase&)>& beforeFirstRead) const {
    // Whether the file at the checked path is still the one that was checked; by stat() alone,
    // which opens nothing and so leaves the locks of our connections to the file alone.
    auto stillTheCheckedFile = [this] {
        struct stat info {};
        return ::stat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
               info.st_dev == device_ && info.st_ino == inode_;
    };
    if (!stillTheCheckedFile()) {
        RaiseOpen(words::FileReplacedWhileOpening());
    }
    SqliteDatabase db;
    const int rc = db.Open(path_, mode_);
    if (rc != SQLITE_OK) {
        RaiseOpenEngine(rc, sqlite3_errstr(rc));
    }
    // Waited for from the first statement on: setting the connection up reads the file's
    // schema.
    db.WaitWhenBusy(busyTimeoutMs_);
    // The engine has that very file: the path still names it after the open, and the engine
    // finds its open file at the path.
    if (!stillTheCheckedFile() || db.FileHasMoved()) {
        RaiseOpen(words::FileReplacedWhileOpening());
    }
    if (beforeFirstRead) {
        beforeFirstRead(db);
    }
    if (const int setUp = SetUp(db); setUp != SQLITE_OK) {
        RaiseOpenEngine(setUp, sqlite3_errstr(setUp));
    }
    return db;
}

void SqliteSession::RaiseOpen(const std::string& reason, int code, const std::string& engineText,
                              const std::string& sql) const {
    throw EProviderError(words::CannotOpen(words::FileDatabase(dataSource_, file_), reason),
                         SqliteCodeText(code), engineText, sql);
}

void SqliteSession::RaiseOpenEngine(int code, const std::string& engineText,
                                    const std::string& sql) const {
    const int primary = code & 0xff;
    if (!cannotOpenReason_.empty() && (primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY)) {
        RaiseOpen(cannotOpenReason_, code, engineText, sql);
    }
    RaiseOpen(SqliteReadFailureReason(code, engineText, busyTimeoutMs_), code, engineText, sql);
}

void SqliteSession::RaiseRead(const std::string& table, Rows rows, int code,
                              const std::string& engineText, const std::string& sql) const {
    const std::string from = words::FromFileDatabase(dataSource_, file_);
    const std::string reason = SqliteReadFailureReason(code, engineText, busyTimeoutMs_);
    throw EProviderError(rows == Rows::kOne ? words::CannotReadRow(table, from, reason)
                                            : words::CannotReadRows(table, from, reason),
                         SqliteCodeText(code), engineText, sql);
}

}  // namespace qv
