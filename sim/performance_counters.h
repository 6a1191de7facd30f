#pragma once

#include <windows.h>

#include <pdh.h>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "sim/import_replacement.h"

namespace sim {

// Stands in for PDH, of whose counters Wine has next to none. Processor times and available memory are this machine's
// own; the others are the constants below.
// A query holds one counter. One at a time, for any number of threads.
class PerformanceCounters {
 public:
  enum Counter {
    kPrivilegedTime,
    kUserTime,
    kProcessorTime,
    kBytesSent,
    kBytesReceived,
    kCurrentBandwidth,
    kAvailableBytes,
    kGpuUtilization,
  };

  // Of every network interface, whatever its name; none has any traffic.
  static constexpr double kBitsPerSecond = 1'000'000'000;
  static constexpr std::array kGpuEnginePercents{12.5, 4.0, 1.25};

  explicit PerformanceCounters(HMODULE module);

  // From its next collection on the counter has these instances. With none, reading it fails.
  void Fix(Counter counter, std::vector<double> instances);
  size_t OpenQueries() const;

 private:
  struct ProcessorTimes {
    double idle = 0;
    double privileged = 0;
    double user = 0;
  };
  struct Query {
    PDH_HCOUNTER counterHandle = nullptr;
    Counter counter{};
    ProcessorTimes previousTimes;
    std::vector<double> instances;
  };

  // These run under the lock.
  DWORD Open(const wchar_t* source, DWORD_PTR userData, PDH_HQUERY* handle);
  DWORD Add(PDH_HQUERY handle, const wchar_t* path, DWORD_PTR userData, PDH_HCOUNTER* counterHandle);
  DWORD Collect(PDH_HQUERY handle);
  DWORD ReadValue(PDH_HCOUNTER handle, DWORD format, DWORD* type, PDH_FMT_COUNTERVALUE* value);
  DWORD ReadArray(PDH_HCOUNTER handle, DWORD format, DWORD* size, DWORD* count, PDH_FMT_COUNTERVALUE_ITEM_W* items);
  const Query* QueryOf(PDH_HCOUNTER handle) const;
  static std::vector<double> Measure(Query& query);
  static double MeasureProcessor(Query& query);

  mutable std::mutex lock;
  uintptr_t lastHandle = 0;
  std::map<PDH_HQUERY, Query> queries;
  std::map<Counter, std::vector<double>> fixed;
  std::vector<ImportReplacement> imports;
};

}  // namespace sim
