#pragma once
// CPU time the whole process (every thread) has used so far, in seconds: what a benchmark
// divides by wall time to tell the share of one core.
#include <sys/resource.h>

inline double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}
