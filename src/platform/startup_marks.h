// Stages for the benchmark. Only a build configured with QUORLIN_BENCH_MARKS writes them (with their
// CLOCK_MONOTONIC time, to the file named by QUORLIN_BENCH_MARKS_FILE): a start-up stage once, a
// recurring one each time it comes. In every other build both marks are nothing at all.
#pragma once

#ifdef QUORLIN_BENCH_MARKS
namespace platform {
void bench_mark(const char* stage, bool every_time) noexcept;
}
#define STARTUP_MARK(stage) ::platform::bench_mark(stage, false)
#define RECURRING_MARK(stage) ::platform::bench_mark(stage, true)
#else
#define STARTUP_MARK(stage) static_cast<void>(0)
#define RECURRING_MARK(stage) static_cast<void>(0)
#endif
