// The tests' passthrough file system (tests/fuse) showing a folder at another place, as a
// process of its own that a test can stop (SIGSTOP), as a file system that stops answering;
// killed and detached when it goes, whatever happened. Needs the superuser and FUSE; otherwise
// Ready() is false.
#pragma once

#include <sys/types.h>

#include <filesystem>

namespace qv::test {

class StoppableMount {
  public:
    // `readDelayUs`: how long each read waits, to slow a reading down.
    StoppableMount(const std::filesystem::path& source, const std::filesystem::path& point,
                   int readDelayUs);
    ~StoppableMount();
    StoppableMount(const StoppableMount&) = delete;
    StoppableMount& operator=(const StoppableMount&) = delete;

    bool Ready() const noexcept { return ready_; }
    void Stop() const;
    void Resume() const;

  private:
    std::filesystem::path point_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace qv::test
