#include "telemetry/logging/trace_logging_provider.h"

#include <windows.h>

#include <evntprov.h>
#include <evntrace.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "platform/handles.h"
#include "platform/procedures.h"

namespace Telemetry {

namespace {

constexpr GUID kProviderGuid = {0xc4830c11, 0x6944, 0x44a9, {0x93, 0x63, 0x03, 0xbb, 0x6f, 0x93, 0x00, 0x0f}};

struct [[gnu::packed]] ProviderTraits {
  uint16_t size = sizeof(ProviderTraits);
  char name[sizeof "Tivlog_QntCommon"] = "Tivlog_QntCommon";
};
static_assert(offsetof(ProviderTraits, name) == 2 && sizeof(ProviderTraits) == 19);
constexpr ProviderTraits kTraits;
constexpr int kTraitsInfoClass = 2;

// A controller asks for every level with level 0.
constexpr uint32_t kAboveEveryLevel = 256;

struct Provider {
  std::atomic<uint32_t> levelLimit = 0;  // the levels below it are enabled
  std::atomic<uint64_t> anyKeywords = 0;
  std::atomic<uint64_t> allKeywords = 0;
  REGHANDLE handle = 0;
};
constinit Provider g_provider;

void NTAPI OnEnable(const GUID*, ULONG request, UCHAR level, ULONGLONG anyKeywords, ULONGLONG allKeywords,
                    EVENT_FILTER_DESCRIPTOR*, void* context) {
  auto& provider = *static_cast<Provider*>(context);
  if (request == EVENT_CONTROL_CODE_ENABLE_PROVIDER) {
    provider.anyKeywords = anyKeywords;
    provider.allKeywords = allKeywords;
    provider.levelLimit = level == 0 ? kAboveEveryLevel : level + 1;
  } else if (request == EVENT_CONTROL_CODE_DISABLE_PROVIDER) {
    provider.levelLimit = 0;
  }
}

void SetTraits(REGHANDLE handle) {
  UniqueModule module;
  if (!GetModuleHandleExW(0, L"api-ms-win-eventing-provider-l1-1-0.dll", module.put()) &&
      !GetModuleHandleExW(0, L"advapi32.dll", module.put())) {
    return;
  }
  ULONG(WINAPI * setInformation)(REGHANDLE, int, const void*, ULONG) = nullptr;
  if (BindProcedure(module.get(), "EventSetInformation", setInformation)) {
    setInformation(handle, kTraitsInfoClass, &kTraits, sizeof kTraits);
  }
}

const struct Registration {
  Registration() { RegisterTraceLoggingProvider(); }
  ~Registration() { UnregisterTraceLoggingProvider(); }
} g_registration;

}  // namespace

void RegisterTraceLoggingProvider() {
  REGHANDLE handle = 0;
  if (EventRegister(&kProviderGuid, OnEnable, &g_provider, &handle) != ERROR_SUCCESS) return;
  g_provider.handle = handle;
  SetTraits(handle);
}

void UnregisterTraceLoggingProvider() {
  g_provider.levelLimit = 0;
  EventUnregister(std::exchange(g_provider.handle, 0));
}

}  // namespace Telemetry
