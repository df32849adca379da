/*
 * Puts a thin layer between SQLite and its default file system. Opening a file makes a small shim
 * object with the real file's state behind it, and the file methods forward to that state, except
 * that a sync can be made to fail. The error, the counter and the wrapped file system are globals
 * of this file, because SQLite calls plain functions. They are shared without a lock, and only one
 * FailingSyncVfs may be installed at a time: a second one would wrap the shim in itself.
 */
#include "FailingSyncVfs.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qv::test {
namespace {

sqlite3_vfs* wrapped = nullptr;
sqlite3_vfs shim{};
int syncError = 0;
int failedSyncs = 0;
int lastError = 0;

// A file of the shim: its own methods first, the wrapped file's state right behind.
struct ShimFile {
    // Has to be the first member: SQLite sees only a sqlite3_file pointer, which Shim() casts back
    // to the whole object.
    sqlite3_file base;
    // The address just past this object; it is valid because szOsFile asks SQLite for room for
    // both parts.
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

ShimFile* Shim(sqlite3_file* file) {
    return reinterpret_cast<ShimFile*>(file);
}
sqlite3_file* Real(sqlite3_file* file) {
    return Shim(file)->Real();
}

int Close(sqlite3_file* f) {
    return Real(f)->pMethods->xClose(Real(f));
}
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
    return Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
    // While armed, the real sync is not called at all. The error is kept in lastError as well,
    // since later calls may change errno before SQLite asks for it.
    if (syncError != 0) {
        ++failedSyncs;
        lastError = syncError;
        errno = syncError;
        return SQLITE_IOERR_FSYNC;
    }
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level) {
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) {
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

// Version 3 tells SQLite that the shared-memory methods (version 2) and the fetch methods (version
// 3) are present, so WAL mode and memory mapping work through the shim.
const sqlite3_io_methods kMethods = {
    .iVersion = 3,
    .xClose = Close,
    .xRead = Read,
    .xWrite = Write,
    .xTruncate = Truncate,
    .xSync = Sync,
    .xFileSize = FileSize,
    .xLock = Lock,
    .xUnlock = Unlock,
    .xCheckReservedLock = CheckReservedLock,
    .xFileControl = FileControl,
    .xSectorSize = SectorSize,
    .xDeviceCharacteristics = DeviceCharacteristics,
    .xShmMap = ShmMap,
    .xShmLock = ShmLock,
    .xShmBarrier = ShmBarrier,
    .xShmUnmap = ShmUnmap,
    .xFetch = Fetch,
    .xUnfetch = Unfetch,
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    ShimFile* own = Shim(file);
    // SQLite calls xClose after a failed open if pMethods is set. It therefore starts null and is
    // set only when the wrapped open has set its own, so that Close always has a real file to
    // forward to.
    own->base.pMethods = nullptr;
    const int rc = wrapped->xOpen(wrapped, name, own->Real(), flags, outFlags);
    // The wrapped methods are the unix ones, of version 3; the shim forwards all of them.
    if (own->Real()->pMethods != nullptr) {
        own->base.pMethods = &kMethods;
    }
    return rc;
}

int GetLastError(sqlite3_vfs*, int size, char* text) {
    // A failed sync's error is reported until FailSyncsWith is called again; the text buffer is
    // left untouched then.
    if (lastError != 0) {
        return lastError;
    }
    return wrapped->xGetLastError(wrapped, size, text);
}

}  // namespace

FailingSyncVfs::FailingSyncVfs() {
    wrapped = sqlite3_vfs_find(nullptr);
    // The copy below reads the whole version 3 structure, so an older one must be refused first.
    if (wrapped == nullptr || wrapped->iVersion < 3) {
        throw std::runtime_error("no default file system of version 3 to wrap");
    }
    shim = *wrapped;
    // SQLite allocates this many bytes per file: with a ShimFile of 8 bytes, the wrapped state
    // starts at offset 8.
    shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + wrapped->szOsFile;
    shim.zName = "qv-failing-sync";
    // The copied link belongs to SQLite's own list of file systems; registering sets it anew.
    shim.pNext = nullptr;
    shim.xOpen = Open;
    shim.xGetLastError = GetLastError;
    syncError = 0;
    failedSyncs = 0;
    lastError = 0;
    sqlite3_vfs_register(&shim, 1);
}

FailingSyncVfs::~FailingSyncVfs() {
    sqlite3_vfs_unregister(&shim);
    // Removing the default lets SQLite pick any other one, so the wrapped one is named explicitly.
    sqlite3_vfs_register(wrapped, 1);
    syncError = 0;
    lastError = 0;
}

void FailingSyncVfs::FailSyncsWith(int error) noexcept {
    syncError = error;
    // Forgets the error of an earlier failure, but failedSyncs goes on counting across calls.
    lastError = 0;
}

int FailingSyncVfs::FailedSyncs() const noexcept {
    return failedSyncs;
}

}  // namespace qv::test
