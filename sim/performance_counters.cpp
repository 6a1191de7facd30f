#include "sim/performance_counters.h"

#include <pdhmsg.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

namespace sim {
namespace {

using Counter = PerformanceCounters::Counter;

// A path is `head` and `tail`, with the name of any instance between them when `head` ends in a parenthesis.
constexpr struct {
  Counter counter;
  std::wstring_view head;
  std::wstring_view tail;
} kPaths[] = {
    {Counter::kPrivilegedTime, L"\\Processor(_Total)", L"\\% Privileged Time"},
    {Counter::kUserTime, L"\\Processor(_Total)", L"\\% User Time"},
    {Counter::kProcessorTime, L"\\Processor(_Total)", L"\\% Processor Time"},
    {Counter::kBytesSent, L"\\Network Interface(", L")\\Bytes Sent/sec"},
    {Counter::kBytesReceived, L"\\Network Interface(", L")\\Bytes Received/sec"},
    {Counter::kCurrentBandwidth, L"\\Network Interface(", L")\\Current Bandwidth"},
    {Counter::kAvailableBytes, L"\\Memory", L"\\Available Bytes"},
    {Counter::kGpuUtilization, L"\\GPU Engine(*)", L"\\Utilization Percentage"},
};

std::optional<Counter> CounterAt(std::wstring_view path) {
  for (const auto& [counter, head, tail] : kPaths) {
    const bool namesInstance = path.size() > head.size() + tail.size();
    if (path.starts_with(head) && path.ends_with(tail) && namesInstance == head.ends_with(L'(')) return counter;
  }
  return std::nullopt;
}

double Ticks(FILETIME time) {
  return static_cast<double>(ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart);
}

PDH_FMT_COUNTERVALUE Formatted(double figure, DWORD format) {
  PDH_FMT_COUNTERVALUE value{};
  if (format & PDH_FMT_DOUBLE) {
    value.doubleValue = figure;
  } else {
    value.largeValue = static_cast<int64_t>(figure);
  }
  return value;
}

}  // namespace

PerformanceCounters::PerformanceCounters(HMODULE module) {
  const auto locked = [this](auto operation) {
    return [this, operation](auto /*original*/, auto... arguments) {
      const std::lock_guard guard(lock);
      return static_cast<PDH_STATUS>((this->*operation)(arguments...));
    };
  };
  imports.push_back(REPLACE_IMPORT(module, PdhOpenQueryW, locked(&PerformanceCounters::Open)));
  imports.push_back(REPLACE_IMPORT(module, PdhAddCounterW, locked(&PerformanceCounters::Add)));
  imports.push_back(REPLACE_IMPORT(module, PdhCollectQueryData, locked(&PerformanceCounters::Collect)));
  imports.push_back(REPLACE_IMPORT(module, PdhGetFormattedCounterValue, locked(&PerformanceCounters::ReadValue)));
  imports.push_back(REPLACE_IMPORT(module, PdhGetFormattedCounterArrayW, locked(&PerformanceCounters::ReadArray)));
  imports.push_back(REPLACE_IMPORT(module, PdhCloseQuery, [this](auto, PDH_HQUERY handle) {
    const std::lock_guard guard(lock);
    return static_cast<PDH_STATUS>(queries.erase(handle) ? ERROR_SUCCESS : PDH_INVALID_HANDLE);
  }));
  imports.push_back(REPLACE_IMPORT(module, PdhValidatePathW, [](auto, const wchar_t* path) {
    return static_cast<PDH_STATUS>(CounterAt(path) ? ERROR_SUCCESS : PDH_CSTATUS_NO_COUNTER);
  }));
}

void PerformanceCounters::Fix(Counter counter, std::vector<double> instances) {
  const std::lock_guard guard(lock);
  fixed[counter] = std::move(instances);
}

size_t PerformanceCounters::OpenQueries() const {
  const std::lock_guard guard(lock);
  return queries.size();
}

DWORD PerformanceCounters::Open(const wchar_t* /*source*/, DWORD_PTR /*userData*/, PDH_HQUERY* handle) {
  *handle = reinterpret_cast<PDH_HQUERY>(++lastHandle);
  queries.try_emplace(*handle);
  return ERROR_SUCCESS;
}

DWORD PerformanceCounters::Add(PDH_HQUERY handle, const wchar_t* path, DWORD_PTR /*userData*/,
                               PDH_HCOUNTER* counterHandle) {
  const auto found = queries.find(handle);
  if (found == queries.end()) return PDH_INVALID_HANDLE;
  Query& query = found->second;
  if (query.counterHandle) return PDH_NOT_IMPLEMENTED;
  const auto counter = CounterAt(path);
  if (!counter) return PDH_CSTATUS_NO_COUNTER;

  query.counter = *counter;
  *counterHandle = query.counterHandle = reinterpret_cast<PDH_HCOUNTER>(++lastHandle);
  return ERROR_SUCCESS;
}

DWORD PerformanceCounters::Collect(PDH_HQUERY handle) {
  const auto found = queries.find(handle);
  if (found == queries.end()) return PDH_INVALID_HANDLE;
  Query& query = found->second;
  if (!query.counterHandle) return PDH_NO_DATA;

  query.instances = fixed.contains(query.counter) ? fixed[query.counter] : Measure(query);
  return ERROR_SUCCESS;
}

DWORD PerformanceCounters::ReadValue(PDH_HCOUNTER handle, DWORD format, DWORD* /*type*/, PDH_FMT_COUNTERVALUE* value) {
  const Query* query = QueryOf(handle);
  if (!query) return PDH_INVALID_HANDLE;
  if (query->instances.empty()) return PDH_INVALID_DATA;
  *value = Formatted(query->instances.front(), format);
  return ERROR_SUCCESS;
}

DWORD PerformanceCounters::ReadArray(PDH_HCOUNTER handle, DWORD format, DWORD* size, DWORD* count,
                                     PDH_FMT_COUNTERVALUE_ITEM_W* items) {
  const Query* query = QueryOf(handle);
  if (!query) return PDH_INVALID_HANDLE;
  if (query->instances.empty()) return PDH_NO_DATA;

  // As with the real thing, the names take room behind the items.
  constexpr wchar_t kName[] = L"instance";
  *count = query->instances.size();
  const DWORD needed = *count * sizeof *items + sizeof kName;
  if (std::exchange(*size, needed) < needed) return PDH_MORE_DATA;

  auto* name = reinterpret_cast<wchar_t*>(items + *count);
  std::copy(std::begin(kName), std::end(kName), name);
  for (const double figure : query->instances) *items++ = {name, Formatted(figure, format)};
  return ERROR_SUCCESS;
}

const PerformanceCounters::Query* PerformanceCounters::QueryOf(PDH_HCOUNTER handle) const {
  for (const auto& [queryHandle, query] : queries) {
    if (handle && query.counterHandle == handle) return &query;
  }
  return nullptr;
}

std::vector<double> PerformanceCounters::Measure(Query& query) {
  switch (query.counter) {
    case kBytesSent:
    case kBytesReceived:
      return {0};
    case kCurrentBandwidth:
      return {kBitsPerSecond};
    case kGpuUtilization:
      return {kGpuEnginePercents.begin(), kGpuEnginePercents.end()};
    case kAvailableBytes: {
      MEMORYSTATUSEX status{};
      status.dwLength = sizeof status;
      if (!GlobalMemoryStatusEx(&status)) return {};
      return {static_cast<double>(status.ullAvailPhys)};
    }
    default:
      return {MeasureProcessor(query)};
  }
}

// The counter's share of the time since the query's previous collection; 0 when the system's clock has not ticked
// since.
double PerformanceCounters::MeasureProcessor(Query& query) {
  FILETIME idleTime{}, kernelTime{}, userTime{};
  if (!GetSystemTimes(&idleTime, &kernelTime, &userTime)) return 0;
  // The kernel's time includes the idle time.
  const ProcessorTimes now{Ticks(idleTime), Ticks(kernelTime) - Ticks(idleTime), Ticks(userTime)};
  const ProcessorTimes before = std::exchange(query.previousTimes, now);

  const double idle = std::max(now.idle - before.idle, 0.0);
  const double privileged = std::max(now.privileged - before.privileged, 0.0);
  const double user = std::max(now.user - before.user, 0.0);
  const double all = idle + privileged + user;
  if (all == 0) return 0;

  constexpr double kHundredPercent = 100;
  const double busy = (query.counter == kUserTime ? 0 : privileged) + (query.counter == kPrivilegedTime ? 0 : user);
  return busy / all * kHundredPercent;
}

}  // namespace sim
