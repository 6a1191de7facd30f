#include "telemetry/dispatcher_factory.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/trace.h"
#include "telemetry/http/network_utils.h"
#include "telemetry/logging/logger_ex.h"
#include "telemetry/network/network_telemetry_provider_impl.h"
#include "telemetry/plugins/product_plugin_managers.h"
#include "telemetry/system/system_metrics_collector.h"

namespace {

void TraceLogText(int level, std::string_view text) {
  if (level == Oxel::Logger::kErrorLevel) {
    TRACE_ERROR(11, "{}", text.data());
  } else {
    TRACE_INFO(12, "{}", text.data());
  }
}

// In a process that has no other use for these two, unloading this DLL would unload them while they are still at work:
// COM under the apartment that the provider leaves behind, WinHTTP under the threads that finish its closed requests.
void KeepSystemLibrariesLoaded() {
  for (const wchar_t* name : {L"ole32.dll", L"winhttp.dll"}) {
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &pinned);
  }
}

// The first call makes the logger that every later connection shares.
template <typename Callable>
std::unique_ptr<SystemMetricsCollector> CreateSystemMetricsCollector(Callable trace) {
  using namespace Telemetry::Network;
  static Oxel::Logger::LoggerEx<Callable> logger(trace);

  auto retriever = std::make_unique<NetworkInformationRetrieverImpl>();
  auto wirelessLan = std::make_unique<WirelessLanProviderImpl>(std::make_unique<WlanApi>(logger));
  auto com = std::make_unique<ComHelperImpl>();
  return std::make_unique<SystemMetricsCollector>(std::make_unique<NetworkTelemetryProviderImpl>(
      std::move(retriever), std::move(wirelessLan), std::move(com), logger));
}

// The order of the children is the order of the inventory.
std::shared_ptr<IPluginManager> CreatePluginManager() {
  auto root = std::make_shared<PluginManagerBase>();
  root->addPluginManager(std::make_shared<TeamsPluginManager>());
  root->addPluginManager(std::make_shared<ZoomPluginManager>());
  root->addPluginManager(std::make_shared<WebexPluginManager>());
  return root;
}

}  // namespace

EndpointTelemetryDispatcher* Oxel::CreateDispatcher(_OXELVD_WINSTANCE* sendContext) try {
  if (!sendContext) {
    TRACE_ERROR(10, "no send context for a dispatcher");
    return nullptr;
  }
  KeepSystemLibrariesLoaded();
  AccumulatorMap accumulators;
  for (const int key :
       {kBytesReceived, kBytesSent, kCpuPrivilegedTime, kCpuProcessorTime, kCpuUserTime, kRamUsage, kGpuUsage}) {
    accumulators[key] = std::make_unique<MetricAccumulator>();
  }
  auto collector = CreateSystemMetricsCollector(TraceLogText);
  auto networkUtils = std::make_unique<NetworkUtils>(sendContext->probeInterval);
  auto pluginManager = CreatePluginManager();
  return new EndpointTelemetryDispatcher(sendContext, std::move(accumulators), std::move(collector),
                                         std::move(networkUtils), std::move(pluginManager));
} catch (const std::exception& error) {
  TRACE_ERROR(13, "cannot create the dispatcher: {}", error.what());
  return nullptr;
}
