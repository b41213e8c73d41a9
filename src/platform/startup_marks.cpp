/*
 * Appends one line per stage to the file named by QUORLIN_BENCH_MARKS_FILE: the stage name, then
 * monotonic seconds and nanoseconds. Without that variable, or when the open fails, nothing is
 * written.
 */
#include "platform/startup_marks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

namespace platform {

void bench_mark(const char* stage, bool every_time) noexcept
{
    timespec now{};
    // The time is read before the lock is taken, so waiting for another thread does not shift the
    // recorded moment.
    clock_gettime(CLOCK_MONOTONIC, &now);
    static const int fd = [] {
        const char* file = std::getenv("QUORLIN_BENCH_MARKS_FILE");
        return file ? open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    // Stages are string literals: one pointer each. A stage may be marked off the main thread.
    static std::mutex guard;
    static std::set<const char*> written;
    const std::lock_guard lock(guard);
    // Stages are keyed by pointer, so two separate literals with equal text count as two stages.
    if (fd < 0 || (!written.insert(stage).second && !every_time))
        return;
    char line[128];
    const int length = std::snprintf(line, sizeof line, "%s %lld.%09ld\n", stage, static_cast<long long>(now.tv_sec),
                                     now.tv_nsec);
    if (length > 0)
        [[maybe_unused]] const auto ignored = write(fd, line, static_cast<std::size_t>(length));
}

}  // namespace platform
