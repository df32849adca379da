#include "platform/ado/sqlite/SqliteDatabase.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace qv {
namespace {

// The file as a URI the engine reads: "file:" and the absolute path, every byte but the
// unreserved ones and '/' written as %XX.
std::string FileUri(const std::string& file, std::string_view query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(file, ec);
    if (ec) {
        path = file;  // a relative path is read from the current folder all the same
    }
    std::string uri = "file:";
    for (const char c : path.string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xf];
        }
    }
    uri += '?';
    uri += query;
    return uri;
}

// A name the engine takes as a file name whatever its URI setting: one starting with "file:"
// gets "./" in front (a URI is only ever read from a name that starts so).
std::string PlainName(const std::string& file) {
    static constexpr std::string_view kScheme = "file:";
    if (file.size() >= kScheme.size()) {
        bool scheme = true;
        for (std::size_t i = 0; i < kScheme.size(); ++i) {
            scheme = scheme && std::tolower(static_cast<unsigned char>(file[i])) == kScheme[i];
        }
        if (scheme) {
            return "./" + file;
        }
    }
    return file;
}

}  // namespace

SqliteDatabase::~SqliteDatabase() {
    Close();
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      busy_(std::exchange(other.busy_, std::make_unique<BusyWait>())) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
        busy_ = std::exchange(other.busy_, std::make_unique<BusyWait>());
    }
    return *this;
}

int SqliteDatabase::Open(const std::string& file, Mode mode) {
    Close();
    int flags = (mode == Mode::ReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    std::string name;
    if (mode == Mode::Immutable) {
        // The one open that asks for a URI, built here from the path, never from the user.
        name = FileUri(file, "immutable=1");
        flags |= SQLITE_OPEN_URI;
    } else {
        name = PlainName(file);
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return rc;
    }
    db_ = db;
    return SQLITE_OK;
}

void SqliteDatabase::WaitWhenBusy(int busyTimeoutMs) noexcept {
    busy_->timeoutMs = busyTimeoutMs;
    if (db_ != nullptr) {
        HandleBusy(true);
    }
}

int SqliteDatabase::WaitWhileBusy(void* wait, int tries) noexcept {
    auto& busy = *static_cast<BusyWait*>(wait);
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0) {
        busy.first = now;
    }
    const auto waited = now - busy.first;
    const auto timeout = std::chrono::milliseconds(busy.timeoutMs);
    if (waited >= timeout) {
        return 0;  // give up: the statement fails as busy
    }
    // A quarter of a millisecond for the first 20 ms (a short transaction of another program
    // ends within them), then a millisecond: a few thousand short sleeps in a whole timeout.
    const auto poll = waited < std::chrono::milliseconds(20) ? std::chrono::microseconds(250)
                                                             : std::chrono::microseconds(1000);
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(poll, timeout - waited));
    return 1;
}

void SqliteDatabase::HandleBusy(bool wait) noexcept {
    if (wait && busy_->timeoutMs > 0) {
        sqlite3_busy_handler(db_, &SqliteDatabase::WaitWhileBusy, busy_.get());
    } else {
        sqlite3_busy_handler(db_, nullptr, nullptr);
    }
}

void SqliteDatabase::Close() noexcept {
    if (db_ != nullptr) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool SqliteDatabase::IsReadOnly() const noexcept {
    return db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1;
}

bool SqliteDatabase::FileHasMoved() const noexcept {
    if (db_ == nullptr) {
        return false;
    }
    int moved = 0;
    // A file system that cannot tell leaves `moved` at 0: nothing is refused on a guess.
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) {
        return false;
    }
    return moved != 0;
}

bool SqliteDatabase::EmptyLog() noexcept {
    if (db_ == nullptr) {
        return true;
    }
    // Without a busy handler a TRUNCATE checkpoint that meets a reader or a writer does what it
    // can without blocking (as a PASSIVE one) instead of waiting.
    HandleBusy(false);
    int logFrames = 0;
    const int rc =
        sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, &logFrames, nullptr);
    HandleBusy(true);
    // Not in WAL mode: no log, and -1 frames.
    return rc == SQLITE_OK && logFrames <= 0;
}

int SqliteDatabase::ReadFileStart(unsigned char* buffer, int size) const noexcept {
    sqlite3_file* file = nullptr;
    if (db_ == nullptr ||
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr) {
        return -1;
    }
    sqlite3_int64 length = 0;
    if (file->pMethods->xFileSize(file, &length) != SQLITE_OK) {
        return -1;
    }
    const int wanted = static_cast<int>(std::min<sqlite3_int64>(length, size));
    if (wanted > 0 && file->pMethods->xRead(file, buffer, wanted, 0) != SQLITE_OK) {
        return -1;
    }
    return wanted;
}

int SqliteDatabase::SystemError() const noexcept {
    if (db_ == nullptr) {
        return 0;
    }
    sqlite3_vfs* vfs = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK &&
        vfs != nullptr && vfs->xGetLastError != nullptr) {
        const int error = vfs->xGetLastError(vfs, 0, nullptr);
        if (error != 0) {
            return error;
        }
    }
    return sqlite3_system_errno(db_);
}

void SqliteDatabase::ForgetSystemError() noexcept {
    // The engine's own file system reports the thread's errno as its last error.
    errno = 0;
}

std::string SqliteDatabase::ErrorText(int code) const {
    if (db_ != nullptr) {
        return sqlite3_errmsg(db_);
    }
    return sqlite3_errstr(code);
}

}  // namespace qv
