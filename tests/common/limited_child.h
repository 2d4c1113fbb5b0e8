// Running a piece of a test in a child process whose address space is
// limited to what it uses at the start plus a margin, to see how the code
// under test behaves when memory runs out. Address-space limits do not work
// under AddressSanitizer; callers skip there.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// body's return value is the child's exit status; the status is returned
// here, or -1 when the child could not run or did not exit normally.
inline int RunInLimitedChild(long marginMiB, const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        long used = 0;  // KiB
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status) != nullptr) std::sscanf(line, "VmSize: %ld kB", &used);
            std::fclose(status);
        }
        const auto bytes = static_cast<rlim_t>(used + marginMiB * 1024) * 1024;
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &limit);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
