// Start-up stages for the benchmark. Only a build configured with QUORLIN_BENCH_MARKS writes them
// (each stage once, with its CLOCK_MONOTONIC time, to the file named by QUORLIN_BENCH_MARKS_FILE);
// in every other build STARTUP_MARK is nothing at all.
#pragma once

#ifdef QUORLIN_BENCH_MARKS
namespace platform {
void startup_mark(const char* stage) noexcept;
}
#define STARTUP_MARK(stage) ::platform::startup_mark(stage)
#else
#define STARTUP_MARK(stage) static_cast<void>(0)
#endif
