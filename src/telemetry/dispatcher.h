#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "telemetry/host.h"
#include "telemetry/metric_accumulator.h"

class IPluginManager;
class NetworkUtils;
class SystemMetricsCollector;

enum AccumulatorKey : int {
  kBytesReceived = 0,
  kBytesSent = 1,
  kCpuPrivilegedTime = 2,
  kCpuUserTime = 3,
  kCpuProcessorTime = 4,
  kRamUsage = 5,
  kGpuUsage = 6,
};
using AccumulatorMap = std::map<int, std::unique_ptr<MetricAccumulator>>;

// The telemetry of one connection. Once started, its members belong to the worker thread.
class EndpointTelemetryDispatcher {
 public:
  // `sendContext` must outlive the dispatcher.
  EndpointTelemetryDispatcher(_OXELVD_WINSTANCE* sendContext, AccumulatorMap accumulators,
                              std::unique_ptr<SystemMetricsCollector> collector,
                              std::unique_ptr<NetworkUtils> networkUtils,
                              std::shared_ptr<IPluginManager> pluginManager);
  // Waits for the worker's current pass, with any request that it is making.
  ~EndpointTelemetryDispatcher();

  // Starts a worker in place of any earlier one, and returns when the registry values have been sent. Never throws.
  void Start();

  // The worker's loop. It counts passes, not seconds: a pass is its work and a wait of one second.
  void Run(const std::stop_token& stop);

  void ResetMetrics();
  std::string BuildMetricsJson();

 private:
  void TakeSamples();
  void SendMetrics();
  // True when the plug-in schedule begins anew.
  bool CheckPlugins(bool repeatIsDue);

  _OXELVD_WINSTANCE* sendContext;
  AccumulatorMap accumulators;
  std::unique_ptr<SystemMetricsCollector> collector;
  std::unique_ptr<NetworkUtils> networkUtils;
  std::shared_ptr<IPluginManager> pluginManager;
  std::jthread worker;  // last, so that it is joined before anything it uses is destroyed
};

// Whole seconds since 1970-01-01 UTC.
int64_t GetUnixTimestamp();
