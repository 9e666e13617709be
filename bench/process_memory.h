// This process's memory as the kernel reports it, for the benchmarks'
// counters.
#pragma once

#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status in MB: "VmRSS" (resident now) or "VmHWM"
// (peak resident so far); -1 when it cannot be read.
inline double ProcessMemoryMb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ':', 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return -1;
}

} // namespace bench
