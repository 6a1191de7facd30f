#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "telemetry/network/network_telemetry_provider.h"
#include "telemetry/system/pdh_counter.h"

// Samples the endpoint's load, for one thread at a time. A figure that cannot be had is 0.
class SystemMetricsCollector {
 public:
  explicit SystemMetricsCollector(std::unique_ptr<Telemetry::Network::NetworkTelemetryProvider> provider);

  // Points the network counters at the adapter that is now the first of the list.
  void Refresh();

  uint64_t GetBytesReceivedPerSec();
  uint64_t GetBytesSentPerSec();
  // In bits per second.
  uint64_t GetLinkSpeed();
  std::string GetNetworkInterfaceType();

  // In percent. The GPU's figure is the sum over all its engines, and can exceed 100.
  uint64_t GetCpuPrivilegedTime();
  uint64_t GetCpuUserTime();
  uint64_t GetCpuProcessorTime();
  uint64_t GetRamUsage();
  double GetGpuUsage();
  int64_t GetSignalStrength();

  static int64_t SignalToPercent(int64_t rssi);
  static uint64_t GetTotalPhysicalMemory();
  std::optional<std::wstring> GetAdapterInstancePattern();
  std::wstring GetValidatedAdapterInstance();

 private:
  void OpenNetworkCounters(const std::wstring& instance);
  uint64_t ValueOf(int key);

  std::map<int, std::unique_ptr<PdhCounter>> counters;
  std::wstring networkInstance;
  std::unique_ptr<Telemetry::Network::NetworkTelemetryProvider> provider;
  uint64_t totalPhysicalMemory = 0;
};
