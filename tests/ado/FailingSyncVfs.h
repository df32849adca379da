// A file system shim for the provider tests: wraps the engine's default one and, while armed,
// fails every sync of a file with a chosen system error, as a disk that has run out of room
// (or quota) fails an fsync. The error is reported back to the engine as its last system error.
#pragma once

namespace qv::test {

class FailingSyncVfs {
  public:
    // Installs the shim as the default for connections opened from now on.
    FailingSyncVfs();
    // Gives the default back to the wrapped file system.
    ~FailingSyncVfs();
    FailingSyncVfs(const FailingSyncVfs&) = delete;
    FailingSyncVfs& operator=(const FailingSyncVfs&) = delete;

    // From now on every sync fails with this errno (0: syncs pass through again).
    void FailSyncsWith(int error) noexcept;
    // How many syncs were failed since the shim was installed.
    int FailedSyncs() const noexcept;
};

}  // namespace qv::test
