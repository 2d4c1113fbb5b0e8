#include "platform/filewatch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

constexpr auto Tick = std::chrono::seconds(1);

// Changes to a file's bytes or to its presence at the path.
constexpr std::uint32_t FileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
constexpr std::uint32_t FolderEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

FileWatcher::FileWatcher(std::vector<std::string> paths, bool inotify)
    : paths_(std::move(paths)), next_(std::chrono::steady_clock::now() + Tick) {
    for (const std::string& path : paths_) names_.push_back(NameOf(path));
    if (inotify) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    bool any = false;
    for (const std::string& path : paths_)
        if (::inotify_add_watch(fd_, FolderOf(path).c_str(), FolderEvents | IN_ONLYDIR) >= 0) any = true;
    AddWatches();
    if (!any) {
        // No folder could be watched (out of watches, say): the tick it is.
        ::close(fd_);
        fd_ = -1;
    }
}

FileWatcher::~FileWatcher() {
    if (fd_ >= 0) ::close(fd_);
}

void FileWatcher::AddWatches() {
    // The file at each path now (through a link too); a watch of a file
    // that left the path stays, and only brings a needless look.
    for (const std::string& path : paths_) ::inotify_add_watch(fd_, path.c_str(), FileEvents);
}

int FileWatcher::WaitLimit() const {
    if (fd_ >= 0) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_ - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool FileWatcher::TakeChange() {
    if (fd_ < 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now < next_) return false;
        next_ = now + Tick;
        return true;
    }
    bool news = false;
    alignas(inotify_event) char events[4096];
    for (;;) {
        const ssize_t got = ::read(fd_, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0 || (event->mask & IN_Q_OVERFLOW) != 0) {
                news = true;  // the file itself, or events were lost
                continue;
            }
            // In a folder: only the names followed count.
            const std::string name(event->name);
            for (const std::string& followed : names_)
                if (name == followed) news = true;
        }
    }
    if (news) AddWatches();
    return news;
}

}  // namespace platform
