// The body of the endpoint-metrics message.

#include <windows.h>

#include <exception>

#include "platform/file_time.h"
#include "platform/json_document.h"
#include "platform/trace.h"
#include "telemetry/dispatcher.h"
#include "telemetry/http/network_utils.h"
#include "telemetry/system/system_metrics_collector.h"

namespace {

constexpr int64_t kNoSignal = -1;
constexpr int64_t kMillisecondsPerSecond = 1000;

constexpr struct {
  AccumulatorKey accumulator;
  const char* averageKey;
  const char* maximumKey;
} kSampledValues[] = {
    {kBytesReceived, "Network.AvgThroughputBytesRcvd", "Network.MaxThroughputBytesRcvd"},
    {kBytesSent, "Network.AvgThroughputBytesSent", "Network.MaxThroughputBytesSent"},
    {kGpuUsage, "GPU.AvgUsage", "GPU.MaxUsage"},
    {kCpuPrivilegedTime, "CPU.AvgPrivilegedTime", "CPU.MaxPrivilegedTime"},
    {kCpuProcessorTime, "CPU.AvgProcessorTime", "CPU.MaxProcessorTime"},
    {kCpuUserTime, "CPU.AvgUserTime", "CPU.MaxUserTime"},
    {kRamUsage, "RAM.AvgUsage", "RAM.MaxUsage"},
};

// After a failure the report goes out without the keys that were still to come.
void AddLink(JsonDocument& message, SystemMetricsCollector& collector) try {
  message["Network.LinkSpeed"] = collector.GetLinkSpeed();
  const std::string interfaceType = collector.GetNetworkInterfaceType();
  message["Network.NetworkInterfaceType"] = interfaceType;
  message["Network.SignalStrength"] = interfaceType == "Wifi" ? collector.GetSignalStrength() : kNoSignal;
} catch (const std::exception& error) {
  TRACE_ERROR(10, "cannot describe the network link: {}", error.what());
}

void AddLocation(JsonDocument& message, NetworkUtils& networkUtils) {
  const LocationInfo location = networkUtils.GetLocation();
  message["EndpointIP"] = networkUtils.GetPublicIp();
  message["Location.Country"] = location.countryName;
  message["Location.City"] = location.cityName;
  message["ISP"] = location.isp;
}

}  // namespace

std::string EndpointTelemetryDispatcher::BuildMetricsJson() {
  JsonDocument message;
  for (const auto& [key, averageKey, maximumKey] : kSampledValues) {
    message[averageKey] = accumulators.at(key)->Average();
    message[maximumKey] = accumulators.at(key)->Max();
  }
  AddLink(message, *collector);
  message["Network.SpeedUnit"] = "BPS";

  if (sendContext->locationFlag != 0) {
    TRACE_INFO(11, "location is on: reporting the public address and its location");
    AddLocation(message, *networkUtils);
  } else {
    TRACE_INFO(12, "location is off: reporting neither address nor location");
  }
  if (sendContext->probeInterval != 0) {
    TRACE_INFO(13, "probing is on: reporting the latency");
    message["Network.AvgBeaconLatency"] = networkUtils->GetLatency();
  } else {
    TRACE_INFO(14, "probing is off: reporting no latency");
  }

  message["Network.LatencyUnit"] = "ms";
  message["Plenvoria.Type"] = "Windows";
  message["Timestamp"] = GetUnixTimestamp();
  return message.Serialize();
}

int64_t GetUnixTimestamp() {
  // Not std::chrono::system_clock, which passes through a 32-bit time_t here and turns negative in 2038.
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  return MillisecondsSince1970(now) / kMillisecondsPerSecond;
}
