#include "platform/trace.h"

#include <charconv>
#include <cstring>
#include <utility>

namespace Trace {

constinit std::atomic<uint32_t> g_enabledFlags = 0;
constinit std::atomic<TRACEHANDLE> g_logger = 0;

namespace {

constexpr GUID kControlGuid = {0x699001c8, 0xab8d, 0x42c2, {0xb2, 0xfd, 0x5f, 0x9f, 0x15, 0x5d, 0x5a, 0x9c}};

// Windows knows the control by its GUID alone. The names are for whoever inspects the DLL; the flags are one bit each,
// from 0x1 upwards.
[[gnu::used]] constexpr char kControlName[] = "OvtClient_DriversVd_OXEL";
[[gnu::used]] constexpr char kFlagNames[] =
    " TFM_ERROR TFM_INFO TFM_PRIVATE TFM_ENTRYEXIT TFM_PROFILE TFM_UNITTEST TFM_WARNING TFM_FAILURE TFM_STARTEND"
    " TFM_LOADUNLOAD TFM_NOISE TFM_METRICS";

constexpr uint8_t kMessageLevel = 9;
constexpr uint8_t kEntryExitLevel = 12;

struct Registration {
  // An engine may unload the DLL after a failed open without closing, and Windows must not keep the callback then.
  ~Registration() { Stop(); }
  TRACEHANDLE handle = 0;
};
constinit Registration g_registration;

void Enable(TRACEHANDLE logger) {
  const uint8_t level = GetTraceEnableLevel(logger);
  uint32_t flags = GetTraceEnableFlags(logger);
  if (level < kEntryExitLevel) flags &= ~kEntryExit;
  if (level < kMessageLevel || logger == 0) flags = 0;
  g_logger = logger;
  g_enabledFlags = flags;
}

void Disable() {
  g_enabledFlags = 0;
  g_logger = 0;
}

ULONG WINAPI OnControlRequest(WMIDPREQUESTCODE request, void*, ULONG* replySize, void* header) {
  if (replySize) *replySize = 0;
  switch (request) {
    case WMI_ENABLE_EVENTS:
      Enable(GetTraceLoggerHandle(header));
      return ERROR_SUCCESS;
    case WMI_DISABLE_EVENTS:
      Disable();
      return ERROR_SUCCESS;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

void Start() {
  if (g_registration.handle != 0) return;
  TRACE_GUID_REGISTRATION eventClass{&kControlGuid, nullptr};
  TRACEHANDLE handle = 0;
  const ULONG result =
      RegisterTraceGuidsW(OnControlRequest, nullptr, &kControlGuid, 1, &eventClass, nullptr, nullptr, &handle);
  if (result == ERROR_SUCCESS) g_registration.handle = handle;
}

void Stop() {
  if (const TRACEHANDLE handle = std::exchange(g_registration.handle, 0)) UnregisterTraceGuids(handle);
  Disable();
}

Argument::Argument(uint64_t value) : data(digits.data()) {
  size = std::to_chars(digits.begin(), digits.end(), value).ptr - digits.begin() + 1;
}

Argument::Argument(const char* text) {
  if (!text) text = "NULL";
  data = text;
  size = std::strlen(text) + 1;
}

}  // namespace Trace
