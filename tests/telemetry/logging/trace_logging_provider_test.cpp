#include "telemetry/logging/trace_logging_provider.h"

#include <windows.h>

#include <evntprov.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>

#include "sim/import_replacement.h"

namespace {

using namespace std::string_literals;
using testing::ElementsAre;

constexpr GUID kProviderGuid = {0xc4830c11, 0x6944, 0x44a9, {0x93, 0x63, 0x03, 0xbb, 0x6f, 0x93, 0x00, 0x0f}};
constexpr wchar_t kApiSet[] = L"api-ms-win-eventing-provider-l1-1-0.dll";
const std::string kTraitsSet = "set 77 class 2: \x13\0Tivlog_QntCommon\0"s;

struct System {
  ULONG registerResult = ERROR_SUCCESS;
  std::wstring loadedModule = kApiSet;
  bool hasSetInformation = true;
};

std::vector<std::string> g_calls;

ULONG WINAPI SetInformation(REGHANDLE handle, int infoClass, const char* data, ULONG size) {
  g_calls.push_back(fmt::format("set {} class {}: {}", handle, infoClass, std::string_view(data, size)));
  return ERROR_SUCCESS;
}

// What one load and unload asks of such a system.
std::vector<std::string> CallsOn(const System& system) {
  const HMODULE program = sim::ThisProgram();
  g_calls.clear();
  const sim::ImportReplacement imports[] = {
      REPLACE_IMPORT(program, EventRegister,
                     [&](auto, const GUID* guid, PENABLECALLBACK onEnable, void* context, REGHANDLE* handle) {
                       EXPECT_TRUE(*guid == kProviderGuid);
                       // A session that is already running enables the provider from within this call.
                       onEnable(guid, 1, 4, 0xF, 0, nullptr, context);
                       *handle = 77;
                       return system.registerResult;
                     }),
      REPLACE_IMPORT(program, EventUnregister,
                     [](auto, REGHANDLE handle) {
                       g_calls.push_back(fmt::format("unregister {}", handle));
                       return ULONG{ERROR_SUCCESS};
                     }),
      REPLACE_IMPORT(program, GetModuleHandleExW,
                     [&](auto, DWORD flags, const wchar_t* name, HMODULE* module) {
                       EXPECT_EQ(flags, 0u);
                       *module = name == system.loadedModule ? program : nullptr;
                       return BOOL{*module != nullptr};
                     }),
      REPLACE_IMPORT(program, GetProcAddress,
                     [&](auto, HMODULE, const char* name) {
                       const bool found = system.hasSetInformation && name == "EventSetInformation"s;
                       return reinterpret_cast<FARPROC>(found ? reinterpret_cast<void*>(SetInformation) : nullptr);
                     }),
      REPLACE_IMPORT(program, FreeLibrary,
                     [](auto, HMODULE) {
                       g_calls.push_back("release");
                       return TRUE;
                     }),
  };
  Telemetry::RegisterTraceLoggingProvider();
  Telemetry::UnregisterTraceLoggingProvider();
  return g_calls;
}

TEST(TraceLoggingProvider, RegistersAtLoadAndSetsItsTraitsWhereTheSystemCan) {
  {
    REGHANDLE fromLoad = 0;
    const auto watch = REPLACE_IMPORT(sim::ThisProgram(), EventUnregister,
                                      [&](auto original, REGHANDLE handle) { return original(fromLoad = handle); });
    Telemetry::UnregisterTraceLoggingProvider();
    EXPECT_NE(fromLoad, 0u);
  }

  EXPECT_THAT(CallsOn({}), ElementsAre(kTraitsSet, "release", "unregister 77"));
  EXPECT_THAT(CallsOn({.loadedModule = L"advapi32.dll"}), ElementsAre(kTraitsSet, "release", "unregister 77"));
  EXPECT_THAT(CallsOn({.loadedModule = L"neither.dll"}), ElementsAre("unregister 77"));
  EXPECT_THAT(CallsOn({.hasSetInformation = false}), ElementsAre("release", "unregister 77"));
  EXPECT_THAT(CallsOn({.registerResult = ERROR_OUTOFMEMORY}), ElementsAre("unregister 0"));
}

}  // namespace
