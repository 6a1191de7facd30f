#include "telemetry/http/network_utils.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

#include "platform/handles.h"
#include "platform/json_document.h"
#include "platform/trace.h"

namespace {

constexpr wchar_t kUserAgent[] = L"Helper to make API calls";
constexpr wchar_t kAddressPath[] = L"/api/locateip";
constexpr wchar_t kLocationPath[] = L"/api/locategeo";
constexpr wchar_t kProbePath[] = L"/Windows/69613494-200d-4100-aa3e-c5d8cde5751a";
constexpr wchar_t kSourceHeader[] = L"source: pln-windows";
constexpr wchar_t kKeyHeaderStart[] = L"x-functions-key: ";

constexpr DWORD kUpToNul = static_cast<DWORD>(-1);
constexpr int kPhaseTimeoutMs = 2000;
// The time-outs bound each read only, and close waits for the whole body.
constexpr size_t kMaximumBodySize = 1024 * 1024;
constexpr uint64_t kBodyTimeoutMs = 10'000;
constexpr int64_t kMillisecondsPerSecond = 1000;

constexpr DWORD kTickMs = 1000;
constexpr int32_t kAddressIntervalTicks = 72000;

struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using UniqueInternetHandle = UniqueResource<HINTERNET, InternetCloser>;

bool SetOption(HINTERNET request, DWORD option, DWORD value) {
  return WinHttpSetOption(request, option, &value, sizeof value);
}

bool IsKeyHeader(std::wstring_view header) { return header.starts_with(kKeyHeaderStart); }

// A request's status callback, for a scope. After a time-out WinHTTP may report on a request even when its handle has
// been closed, and by then the callback's context, or this DLL, can be gone.
class StatusCallbackScope {
 public:
  StatusCallbackScope(HINTERNET request, WINHTTP_STATUS_CALLBACK callback, DWORD notifications)
      : request(request), notifications(notifications) {
    WinHttpSetStatusCallback(request, callback, notifications, 0);
  }
  StatusCallbackScope(const StatusCallbackScope&) = delete;
  ~StatusCallbackScope() { WinHttpSetStatusCallback(request, nullptr, notifications, 0); }

 private:
  HINTERNET request;
  DWORD notifications;
};

// The callback context of one measuring request.
struct Measurement {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER start{};
  uint64_t* latency = nullptr;
};

uint64_t MillisecondsSinceStart(const Measurement& measurement) {
  LARGE_INTEGER end{};
  QueryPerformanceCounter(&end);
  const int64_t countsPerMillisecond = measurement.frequency.QuadPart / kMillisecondsPerSecond;
  if (countsPerMillisecond <= 0) {
    TRACE_ERROR(10, "no latency: the performance counter has no usable frequency");
    return 0;
  }
  if (end.QuadPart < measurement.start.QuadPart) {
    TRACE_ERROR(11, "no latency: the performance counter ran backwards");
    return 0;
  }
  return (static_cast<uint64_t>(end.QuadPart) - measurement.start.QuadPart) / countsPerMillisecond;
}

std::string TextMember(const JsonDocument& document, const char* name) { return document->at(name).get<std::string>(); }

}  // namespace

NetworkUtils::NetworkUtils(uint32_t probeIntervalSeconds) : probeInterval(probeIntervalSeconds) {}

NetworkUtils::~NetworkUtils() {
  stopRequested = true;
  if (monitorThread && monitorThread->joinable()) monitorThread->join();
}

bool NetworkUtils::MakeApiCall(const wchar_t* host, const wchar_t* path, const wchar_t* verb,
                               const std::vector<const wchar_t*>& headers, uint16_t port, bool measure,
                               uint64_t* latency, std::string* response) try {
  // Declared ahead of the handles, so that it outlives the request's last notification.
  Measurement measurement{.latency = latency};

  const UniqueInternetHandle session(
      WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    TRACE_ERROR(12, "cannot open a session: error {u}", GetLastError());
    return false;
  }
  const UniqueInternetHandle connection(WinHttpConnect(session.get(), host, port, 0));
  if (!connection) {
    TRACE_ERROR(13, "cannot open a connection: error {u}", GetLastError());
    return false;
  }
  const UniqueInternetHandle request(WinHttpOpenRequest(connection.get(), verb, path, nullptr, WINHTTP_NO_REFERER,
                                                        WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
  if (!request) {
    TRACE_ERROR(14, "cannot open a request: error {u}", GetLastError());
    return false;
  }

  for (const wchar_t* header : headers) {
    if (!WinHttpAddRequestHeaders(request.get(), header, kUpToNul, WINHTTP_ADDREQ_FLAG_ADD)) {
      TRACE_ERROR(15, "cannot add a header: error {u}", GetLastError());
      return false;
    }
  }
  // WinHTTP would repeat the key to whatever host a redirect names.
  if (std::ranges::any_of(headers, IsKeyHeader) &&
      !SetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_REDIRECTS)) {
    TRACE_ERROR(37, "cannot switch redirects off: error {u}", GetLastError());
    return false;
  }
  // The wait for the response headers has a time-out of its own.
  if (!WinHttpSetTimeouts(request.get(), kPhaseTimeoutMs, kPhaseTimeoutMs, kPhaseTimeoutMs, kPhaseTimeoutMs) ||
      !SetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, kPhaseTimeoutMs)) {
    TRACE_ERROR(16, "cannot set the time-outs: error {u}", GetLastError());
    return false;
  }
  constexpr DWORD kTimingNotifications = WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_RECEIVE_RESPONSE;
  const StatusCallbackScope callback(request.get(), measure ? OnLatencyStatusCallback : StatusCallbackInvoker,
                                     measure ? kTimingNotifications : WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS);

  const DWORD_PTR context = measure ? reinterpret_cast<DWORD_PTR>(&measurement) : 0;
  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context)) {
    TRACE_ERROR(17, "cannot send the request: error {u}", GetLastError());
    return false;
  }
  if (!WinHttpReceiveResponse(request.get(), nullptr)) {
    const DWORD error = GetLastError();
    TRACE_ERROR(18, "cannot receive the response: error {u}", error);
    LogWinHttpError(error);
    return false;
  }
  if (const uint32_t status = GetStatusCode(request.get()); status != HTTP_STATUS_OK) {
    TRACE_ERROR(19, "the server answered with status {u}", status);
    return false;
  }
  if (measure) return true;

  std::optional<std::string> body = ReadResponseBody(request.get());
  if (!body) {
    TRACE_ERROR(20, "the response has no usable body");
    return false;
  }
  *response = std::move(*body);
  return true;
} catch (const std::exception& error) {
  TRACE_ERROR(21, "the request failed: {}", error.what());
  return false;
}

void NetworkUtils::StatusCallbackInvoker(HINTERNET request, DWORD_PTR context, DWORD status, void* information,
                                         DWORD informationLength) try {
  OnStatusCallback(request, context, status, information, informationLength);
} catch (const std::exception& error) {
  // An exception must not unwind through WinHTTP.
  TRACE_ERROR(22, "the status callback failed: {}", error.what());
}

void NetworkUtils::OnStatusCallback(HINTERNET, DWORD_PTR, DWORD status, void* information, DWORD) {
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE) {
    TRACE_ERROR(23, "no secure connection: {}", GetCertificateErrorText(*static_cast<const DWORD*>(information)));
  } else if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
    TRACE_ERROR(24, "WinHTTP reports a request error");
  }
}

void NetworkUtils::OnLatencyStatusCallback(HINTERNET, DWORD_PTR context, DWORD status, void*, DWORD) {
  auto* measurement = reinterpret_cast<Measurement*>(context);
  if (status == WINHTTP_CALLBACK_STATUS_REQUEST_SENT) {
    QueryPerformanceFrequency(&measurement->frequency);
    QueryPerformanceCounter(&measurement->start);
  } else if (status == WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED) {
    *measurement->latency = MillisecondsSinceStart(*measurement);
  }
}

uint32_t NetworkUtils::GetStatusCode(HINTERNET request) {
  uint32_t status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return 0;
  }
  if (size != sizeof status) {
    TRACE_ERROR(25, "the status code has an unexpected size: error {u}", GetLastError());
    return 0;
  }
  return status;
}

std::optional<std::string> NetworkUtils::ReadResponseBody(HINTERNET request) {
  std::string body;
  for (const uint64_t deadline = GetTickCount64() + kBodyTimeoutMs;;) {
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      TRACE_INFO(26, "cannot ask for more of the body: error {u}", GetLastError());
      return std::nullopt;
    }
    if (available == 0) return body;
    if (GetTickCount64() > deadline) {
      TRACE_INFO(36, "the body is not complete after {} ms", kBodyTimeoutMs);
      return std::nullopt;
    }
    if (available > kMaximumBodySize - body.size()) {
      TRACE_INFO(27, "the body is longer than {u} bytes", kMaximumBodySize);
      return std::nullopt;
    }

    const std::unique_ptr<char[]> buffer(new (std::nothrow) char[available + 1]);
    if (!buffer) {
      TRACE_INFO(28, "no memory for the body");
      return std::nullopt;
    }
    DWORD read = 0;
    if (!WinHttpReadData(request, buffer.get(), available, &read)) {
      TRACE_INFO(29, "cannot read the body: error {u}", GetLastError());
      return std::nullopt;
    }
    if (read == 0) {
      TRACE_INFO(30, "none of the {u} bytes announced could be read", available);
      return std::nullopt;
    }
    body.append(buffer.get(), read);
  }
}

void NetworkUtils::LogWinHttpError(uint32_t code) {
  TRACE_ERROR(31, "WinHTTP error {u}: {}", code, GetWinHttpErrorText(code));
}

// The body of the answer; empty when there is none.
std::string NetworkUtils::AskLocationService(const wchar_t* path, const std::vector<const wchar_t*>& headers) {
  if (settings.locationServiceHost.empty()) return {};
  uint64_t unusedLatency = 0;
  std::string response;
  if (!MakeApiCall(settings.locationServiceHost.c_str(), path, L"GET", headers, INTERNET_DEFAULT_HTTPS_PORT,
                   /*measure=*/false, &unusedLatency, &response)) {
    return {};
  }
  return response;
}

std::string NetworkUtils::FetchPublicIp() {
  const std::string response = AskLocationService(kAddressPath, {kSourceHeader});
  if (response.empty()) return {};
  try {
    return TextMember(JsonDocument::Parse(response), "publicIPv4");
  } catch (const nlohmann::json::exception&) {
    TRACE_ERROR(32, "unexpected answer to the address request: {}", response);
    return {};
  }
}

LocationInfo NetworkUtils::FetchLocation() {
  const std::wstring keyHeader = kKeyHeaderStart + settings.locationServiceFunctionKey;
  std::vector<const wchar_t*> headers{kSourceHeader};
  if (!settings.locationServiceFunctionKey.empty()) headers.push_back(keyHeader.c_str());

  const std::string response = AskLocationService(kLocationPath, headers);
  if (response.empty()) {
    TRACE_ERROR(33, "no answer to the location request");
    return {};
  }
  try {
    const JsonDocument answer = JsonDocument::Parse(response);
    LocationInfo found;
    found.countryName = TextMember(answer, "countryName");
    found.cityName = TextMember(answer, "cityName");
    found.isp = TextMember(answer, "isp");
    found.publicIPv4 = TextMember(answer, "publicIPv4");
    return found;
  } catch (const nlohmann::json::exception&) {
    TRACE_ERROR(34, "unexpected answer to the location request: {}", response);
    return {};
  }
}

uint64_t NetworkUtils::MeasureBeaconLatency() {
  if (settings.plugInDownloadHost.empty()) return 0;
  uint64_t latency = 0;
  std::string unusedResponse;
  const bool answered = MakeApiCall(settings.plugInDownloadHost.c_str(), kProbePath, L"HEAD", {},
                                    INTERNET_DEFAULT_HTTPS_PORT, /*measure=*/true, &latency, &unusedResponse);
  return answered ? latency : 0;
}

std::string NetworkUtils::GetPublicIp() {
  if (const std::lock_guard lock(cacheLock); !publicIp.empty()) return publicIp;
  std::string fetched = FetchPublicIp();
  const std::lock_guard lock(cacheLock);
  publicIp = std::move(fetched);
  return publicIp;
}

LocationInfo NetworkUtils::GetLocation() {
  if (const std::lock_guard lock(cacheLock); !location.publicIPv4.empty()) return location;
  LocationInfo fetched = FetchLocation();
  const std::lock_guard lock(cacheLock);
  location = std::move(fetched);
  return location;
}

uint64_t NetworkUtils::GetLatency() {
  if (latencyMs == 0) latencyMs = MeasureBeaconLatency();
  return latencyMs;
}

void NetworkUtils::StartMonitor() {
  if (!monitorThread) monitorThread = std::make_unique<std::thread>(MonitorThreadBody{this});
}

void NetworkUtils::SetLatencyInterval(uint32_t seconds) {
  if (probeInterval != seconds) probeInterval = seconds;
}

void NetworkUtils::MonitorLoop() {
  int32_t addressTicks = 0;
  uint32_t probeTicks = 0;
  while (!stopRequested) {
    // Work that throws is not counted, so it is due again at the next tick.
    try {
      if (addressTicks % kAddressIntervalTicks == 0) {
        RefreshAddress();
        addressTicks = 0;
      }
      ++addressTicks;

      if (const uint32_t interval = probeInterval; interval != 0) {
        if (probeTicks % interval == 0) {
          latencyMs = MeasureBeaconLatency();
          probeTicks = 0;
        }
        ++probeTicks;
      }
    } catch (const std::exception& error) {
      TRACE_ERROR(35, "a tick of the monitor failed: {}", error.what());
    }
    Sleep(kTickMs);
  }
}

void NetworkUtils::RefreshAddress() {
  std::string address = FetchPublicIp();
  if (const std::lock_guard lock(cacheLock); address == publicIp) return;
  LocationInfo fetched = FetchLocation();
  const std::lock_guard lock(cacheLock);
  location = std::move(fetched);
  publicIp = std::move(address);
}
