// Notice that followed files may have changed: inotify on each file and on
// the folder that holds it (so that a file renamed, created or moved over the
// path is seen too), or where inotify cannot be had, a tick once a second.
// It only says "look again"; what changed is for the caller to find out.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

class FileWatcher {
public:
    // pass inotify false to get the one-second tick (tests).
    explicit FileWatcher(std::vector<std::string> paths, bool inotify = true);
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;
    ~FileWatcher();

    // A descriptor that becomes readable when there is news, for a wait to
    // end on; -1 with the tick.
    int Fd() const { return fd_; }
    // Milliseconds a wait may last before TakeChange should be asked again
    // (the tick's rest), -1 for as long as it likes.
    int WaitLimit() const;

    // True when one of the files may have changed since the last true: news
    // was waiting (it is taken), or a second passed. Never blocks.
    bool TakeChange();

private:
    void AddWatches();

    std::vector<std::string> paths_;
    std::vector<std::string> names_;  // the name part of each path
    int fd_ = -1;
    std::chrono::steady_clock::time_point next_;
};

}  // namespace platform
