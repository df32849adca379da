#include "platform/ado/SqliteDatabase.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>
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
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

int SqliteDatabase::Open(const std::string& file, Mode mode, int busyTimeoutMs) {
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
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    return SQLITE_OK;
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

std::string SqliteDatabase::ErrorText(int code) const {
    if (db_ != nullptr) {
        return sqlite3_errmsg(db_);
    }
    return sqlite3_errstr(code);
}

}  // namespace qv
