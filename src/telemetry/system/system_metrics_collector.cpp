#include "telemetry/system/system_metrics_collector.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <utility>

namespace {

enum CounterKey : int {
  kPrivilegedTime,
  kUserTime,
  kProcessorTime,
  kBytesSent,
  kBytesReceived,
  kCurrentBandwidth,
  kAvailableBytes,
  kGpuUtilization,
};

struct CounterEntry {
  CounterKey key;
  const wchar_t* text;
};

constexpr wchar_t kCurrentBandwidthName[] = L"Current Bandwidth";
constexpr CounterEntry kNetworkCounterNames[] = {
    {kBytesReceived, L"Bytes Received/sec"},
    {kBytesSent, L"Bytes Sent/sec"},
    {kCurrentBandwidth, kCurrentBandwidthName},
};

constexpr CounterEntry kFixedCounterPaths[] = {
    {kPrivilegedTime, L"\\Processor(_Total)\\% Privileged Time"},  {kUserTime, L"\\Processor(_Total)\\% User Time"},
    {kProcessorTime, L"\\Processor(_Total)\\% Processor Time"},    {kAvailableBytes, L"\\Memory\\Available Bytes"},
    {kGpuUtilization, L"\\GPU Engine(*)\\Utilization Percentage"},
};

constexpr wchar_t kWildcard = L'*';
constexpr wchar_t kEveryInstance[] = L"*";
constexpr int32_t kHundredPercent = 100;

std::wstring NetworkCounterPath(const std::wstring& instance, const wchar_t* name) {
  return L"\\Network Interface(" + instance + L")\\" + name;
}

bool IsNotAlphanumeric(wchar_t unit) { return unit > UCHAR_MAX || !std::isalnum(unit); }

}  // namespace

SystemMetricsCollector::SystemMetricsCollector(std::unique_ptr<Telemetry::Network::NetworkTelemetryProvider> provider)
    : networkInstance(kEveryInstance), provider(std::move(provider)) {
  OpenNetworkCounters(networkInstance);
  for (const auto& [key, path] : kFixedCounterPaths) counters[key] = std::make_unique<PdhCounter>(path);
  totalPhysicalMemory = GetTotalPhysicalMemory();
}

void SystemMetricsCollector::Refresh() {
  std::wstring instance = GetValidatedAdapterInstance();
  if (instance == networkInstance) return;

  // Closed, not removed: every key keeps a counter even when there is no memory for the new ones.
  for (const CounterEntry& entry : kNetworkCounterNames) counters.at(entry.key)->Close();
  OpenNetworkCounters(instance);
  networkInstance = std::move(instance);
}

uint64_t SystemMetricsCollector::GetBytesReceivedPerSec() { return provider->GetThroughputBytesPerSec(/*sent=*/false); }

uint64_t SystemMetricsCollector::GetBytesSentPerSec() { return provider->GetThroughputBytesPerSec(/*sent=*/true); }

uint64_t SystemMetricsCollector::GetLinkSpeed() { return ValueOf(kCurrentBandwidth); }

std::string SystemMetricsCollector::GetNetworkInterfaceType() {
  return provider->GetInterfaceTypeName().value_or(Telemetry::Network::kNotAvailable);
}

uint64_t SystemMetricsCollector::GetCpuPrivilegedTime() { return ValueOf(kPrivilegedTime); }

uint64_t SystemMetricsCollector::GetCpuUserTime() { return ValueOf(kUserTime); }

uint64_t SystemMetricsCollector::GetCpuProcessorTime() { return ValueOf(kProcessorTime); }

uint64_t SystemMetricsCollector::GetRamUsage() {
  const std::optional<uint64_t> available = counters.at(kAvailableBytes)->GetValue();
  // The total is read only once, so memory that is added to a running machine can make it the smaller figure.
  if (!available || totalPhysicalMemory == 0 || *available > totalPhysicalMemory) return 0;

  const auto used = static_cast<double>(totalPhysicalMemory - *available);
  return static_cast<uint64_t>(used / static_cast<double>(totalPhysicalMemory) * kHundredPercent);
}

double SystemMetricsCollector::GetGpuUsage() { return counters.at(kGpuUtilization)->GetArraySum().value_or(0.0); }

int64_t SystemMetricsCollector::GetSignalStrength() {
  const auto rssi = provider->GetWlanSignalStrength();
  return rssi ? SignalToPercent(*rssi) : 0;
}

int64_t SystemMetricsCollector::SignalToPercent(int64_t rssi) {
  // No link is stronger than 0 dBm: a positive figure is a percentage already.
  if (rssi > 0) return std::clamp(static_cast<int32_t>(rssi), 0, kHundredPercent);

  constexpr double kWeakestDbm = -90.0;
  constexpr double kStrongestDbm = -30.0;
  const double dbm = std::clamp(static_cast<double>(rssi), kWeakestDbm, kStrongestDbm);
  return static_cast<int32_t>((dbm - kWeakestDbm) / (kStrongestDbm - kWeakestDbm) * kHundredPercent);
}

uint64_t SystemMetricsCollector::GetTotalPhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

std::optional<std::wstring> SystemMetricsCollector::GetAdapterInstancePattern() {
  const auto adapters = provider->GetAdapterInfo();
  if (!adapters) return std::nullopt;

  // PDH names an instance after the adapter's description, but with other punctuation.
  const char* description = adapters->Description;
  std::wstring pattern(description, description + strnlen(description, sizeof adapters->Description));
  std::replace_if(pattern.begin(), pattern.end(), IsNotAlphanumeric, kWildcard);
  return kWildcard + pattern + kWildcard;
}

std::wstring SystemMetricsCollector::GetValidatedAdapterInstance() {
  const auto pattern = GetAdapterInstancePattern();
  if (pattern && PdhValidatePathW(NetworkCounterPath(*pattern, kCurrentBandwidthName).c_str()) == ERROR_SUCCESS) {
    return *pattern;
  }
  return kEveryInstance;
}

void SystemMetricsCollector::OpenNetworkCounters(const std::wstring& instance) {
  for (const auto& [key, name] : kNetworkCounterNames) {
    counters[key] = std::make_unique<PdhCounter>(NetworkCounterPath(instance, name).c_str());
  }
}

uint64_t SystemMetricsCollector::ValueOf(int key) { return counters.at(key)->GetValue().value_or(0); }
