#include "telemetry/dispatcher.h"

#include <windows.h>

#include <exception>
#include <utility>

#include "platform/trace.h"
#include "telemetry/http/network_utils.h"
#include "telemetry/plugins/plugin_manager.h"
#include "telemetry/registry/registry_telemetry.h"
#include "telemetry/system/system_metrics_collector.h"

namespace {

constexpr DWORD kPassWaitMs = 1000;
constexpr int32_t kPassesPerSample = 10;
constexpr int32_t kPassesPerPluginCheck = 60;
constexpr int32_t kPassesPerPluginRepeat = 300;

bool IsDue(int32_t counter, int32_t period) { return counter != 0 && counter % period == 0; }

}  // namespace

EndpointTelemetryDispatcher::EndpointTelemetryDispatcher(_OXELVD_WINSTANCE* sendContext, AccumulatorMap accumulators,
                                                         std::unique_ptr<SystemMetricsCollector> collector,
                                                         std::unique_ptr<NetworkUtils> networkUtils,
                                                         std::shared_ptr<IPluginManager> pluginManager)
    : sendContext(sendContext),
      accumulators(std::move(accumulators)),
      collector(std::move(collector)),
      networkUtils(std::move(networkUtils)),
      pluginManager(std::move(pluginManager)) {}

EndpointTelemetryDispatcher::~EndpointTelemetryDispatcher() { worker.request_stop(); }

void EndpointTelemetryDispatcher::Start() {
  TRACE_INFO(10, "starting the dispatcher");
  try {
    // An earlier worker ends first: no lock guards what two of them would share.
    if (worker.joinable()) worker = {};
    worker = std::jthread([this](const std::stop_token& stop) { Run(stop); });
  } catch (const std::exception& error) {
    TRACE_ERROR(11, "cannot start the worker: {}", error.what());
  }
  try {
    SendRegistryTelemetry();
  } catch (const std::exception& error) {
    TRACE_ERROR(12, "cannot start the registry thread: {}", error.what());
  }
}

void EndpointTelemetryDispatcher::Run(const std::stop_token& stop) try {
  if (sendContext->locationFlag != 0) {
    TRACE_INFO(13, "location is on: starting the monitor");
    networkUtils->StartMonitor();
  } else {
    TRACE_INFO(14, "location is off: no monitor");
  }

  int32_t metricsCounter = 0;
  int32_t pluginCounter = 0;
  for (; !stop.stop_requested(); Sleep(kPassWaitMs)) {
    const uint16_t interval = sendContext->metricsInterval;
    if (interval == 0) {
      ResetMetrics();
      continue;
    }

    if (metricsCounter % kPassesPerSample == 0) TakeSamples();
    const bool reportIsDue = IsDue(metricsCounter, interval);
    if (reportIsDue) SendMetrics();
    const bool pluginsRestart =
        IsDue(pluginCounter, kPassesPerPluginCheck) && CheckPlugins(IsDue(pluginCounter, kPassesPerPluginRepeat));

    metricsCounter = reportIsDue ? 0 : metricsCounter + 1;
    pluginCounter = pluginsRestart ? 0 : pluginCounter + 1;
  }
  TRACE_INFO(15, "the worker has stopped");
} catch (const std::exception& error) {
  TRACE_ERROR(16, "the worker has failed: {}", error.what());
}

void EndpointTelemetryDispatcher::ResetMetrics() {
  for (const auto& [key, accumulator] : accumulators) accumulator->Reset();
}

void EndpointTelemetryDispatcher::TakeSamples() {
  collector->Refresh();
  networkUtils->SetLatencyInterval(sendContext->probeInterval);
  accumulators.at(kBytesReceived)->Add(collector->GetBytesReceivedPerSec());
  accumulators.at(kBytesSent)->Add(collector->GetBytesSentPerSec());
  accumulators.at(kCpuPrivilegedTime)->Add(collector->GetCpuPrivilegedTime());
  accumulators.at(kCpuUserTime)->Add(collector->GetCpuUserTime());
  accumulators.at(kCpuProcessorTime)->Add(collector->GetCpuProcessorTime());
  accumulators.at(kRamUsage)->Add(collector->GetRamUsage());
  accumulators.at(kGpuUsage)->Add(collector->GetGpuUsage());
}

void EndpointTelemetryDispatcher::SendMetrics() {
  const std::string text = BuildMetricsJson();
  TRACE_INFO(17, "endpoint metrics: {}", text);
  if (SendOxelDataString(kEndpointMetricsMessage, text)) {
    TRACE_INFO(18, "the endpoint metrics were sent");
  } else {
    TRACE_ERROR(19, "the endpoint metrics could not be sent");
  }
  ResetMetrics();
}

bool EndpointTelemetryDispatcher::CheckPlugins(bool repeatIsDue) {
  pluginManager->fetchPluginManagerVersions();
  const bool changed = pluginManager->hasPluginMetricsChanged();
  // An empty inventory is not repeated.
  if (pluginManager->getPluginCount() == 0 && !changed) return true;
  if (!changed && !repeatIsDue) return false;

  const std::string text = pluginManager->getPluginMetricsJson();
  TRACE_INFO(20, "plug-in inventory: {}", text);
  if (SendOxelDataString(kPluginInventoryMessage, text)) {
    TRACE_INFO(21, "the plug-in inventory was sent");
  } else {
    TRACE_ERROR(22, "the plug-in inventory could not be sent");
  }
  return true;
}
