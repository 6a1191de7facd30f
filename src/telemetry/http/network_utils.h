#pragma once

#include <windows.h>

#include <winhttp.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "telemetry/http/service_settings.h"

// An empty text means unknown.
struct LocationInfo {
  std::string countryName;
  std::string cityName;
  std::string isp;
  std::string publicIPv4;
};

// The endpoint's way to the Internet, found out over HTTPS: its public address, the location of that address, and the
// latency of a probe. A request that fails gives an empty text, an empty location or 0; only a lack of memory or of
// threads is an exception.
class NetworkUtils {
 public:
  explicit NetworkUtils(uint32_t probeIntervalSeconds);
  NetworkUtils(const NetworkUtils&) = delete;
  NetworkUtils& operator=(const NetworkUtils&) = delete;
  // Waits for the monitor's current tick: its requests and its sleep.
  virtual ~NetworkUtils();

  // One blocking exchange; true when it was answered with status 200. A measuring one writes milliseconds to `latency`
  // and reads no body; any other writes the body to `response`, on success only. One that carries the function key
  // follows no redirect. Never throws.
  virtual bool MakeApiCall(const wchar_t* host, const wchar_t* path, const wchar_t* verb,
                           const std::vector<const wchar_t*>& headers, uint16_t port, bool measure, uint64_t* latency,
                           std::string* response);

  // One request each, past the cache.
  std::string FetchPublicIp();
  LocationInfo FetchLocation();
  uint64_t MeasureBeaconLatency();

  // The cached value; while there is none, each call makes the request.
  std::string GetPublicIp();
  LocationInfo GetLocation();
  uint64_t GetLatency();

  // Starts the thread that keeps the cache fresh, unless it runs already.
  void StartMonitor();
  // 0 stops the monitor's probes.
  void SetLatencyInterval(uint32_t seconds);

  static std::string GetWinHttpErrorText(uint32_t code);
  static std::string GetCertificateErrorText(uint32_t flags);

 private:
  struct MonitorThreadBody {
    NetworkUtils* owner;
    void operator()() const { owner->MonitorLoop(); }
  };

  static void CALLBACK StatusCallbackInvoker(HINTERNET request, DWORD_PTR context, DWORD status, void* information,
                                             DWORD informationLength);
  static void OnStatusCallback(HINTERNET request, DWORD_PTR context, DWORD status, void* information,
                               DWORD informationLength);
  static void CALLBACK OnLatencyStatusCallback(HINTERNET request, DWORD_PTR context, DWORD status, void* information,
                                               DWORD informationLength);
  static uint32_t GetStatusCode(HINTERNET request);
  static std::optional<std::string> ReadResponseBody(HINTERNET request);
  static void LogWinHttpError(uint32_t code);

  std::string AskLocationService(const wchar_t* path, const std::vector<const wchar_t*>& headers);
  void MonitorLoop();
  void RefreshAddress();

  std::atomic<uint32_t> probeInterval;  // seconds
  std::string publicIp;
  std::unique_ptr<std::thread> monitorThread;
  std::atomic<uint64_t> latencyMs = 0;
  std::atomic<bool> stopRequested = false;
  LocationInfo location;
  std::mutex cacheLock;  // guards publicIp and location; never held during a request
  const ServiceSettings settings = ReadServiceSettings();
};
