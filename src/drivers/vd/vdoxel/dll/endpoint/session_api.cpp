#include "drivers/vd/vdoxel/dll/endpoint/session_api.h"

#include <wtsapi32.h>

#include <array>
#include <cstdio>

#include "drivers/vd/vdoxel/dll/endpoint/kp_library.h"
#include "platform/procedures.h"

namespace {

constexpr size_t kProviderCount = 2;

constexpr uint32_t kNoClass = 0xFFFFFFFF;
constexpr uint32_t kKpOnlyClass = 28;
using InfoClasses = std::array<uint32_t, kSessionClassSlotCount>;

using QueryFunction = BOOL WINAPI(HANDLE server, DWORD session, DWORD infoClass, void** buffer, DWORD* bytes);
using FreeFunction = void WINAPI(void* buffer);

struct SessionApiRecord {
  HMODULE module;
  QueryFunction* queryNarrow;
  QueryFunction* queryWide;
  FreeFunction* freeMemory;
  HANDLE server;
  DWORD session;
  InfoClasses infoClasses;
};

constinit std::array<SessionApiRecord, kProviderCount> g_sessionApis{};
constinit std::optional<uint32_t> g_sessionId;

// By its full path, so that no other file of that name is taken for it.
HMODULE LoadWtsLibrary() {
  constexpr char kLibraryName[] = "Wtsapi32.dll";
  char folder[MAX_PATH];
  const UINT length = GetSystemDirectoryA(folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) return nullptr;

  char path[sizeof folder + sizeof kLibraryName];
  std::snprintf(path, sizeof path, "%s\\%s", folder, kLibraryName);
  return LoadLibraryA(path);
}

struct ProviderDescription {
  HMODULE (*load)();
  const char* queryNarrow;
  const char* queryWide;
  const char* freeMemory;
  InfoClasses infoClasses;
};

constexpr ProviderDescription kProviders[kProviderCount] = {
    {.load = LoadKpLibrary,
     .queryNarrow = "KPQuerySessionInformationA",
     .queryWide = "KPQuerySessionInformationW",
     .freeMemory = "KPFreeMemory",
     .infoClasses = {WTSClientName, WTSSessionId, kNoClass, kKpOnlyClass}},
    {.load = LoadWtsLibrary,
     .queryNarrow = "WTSQuerySessionInformationA",
     .queryWide = "WTSQuerySessionInformationW",
     .freeMemory = "WTSFreeMemory",
     .infoClasses = {WTSClientName, WTSSessionId, WTSClientProtocolType, kNoClass}},
};

bool AskProvider(uint32_t provider, uint32_t classSlot, void** buffer, uint32_t* bytes, bool wide) {
  if (classSlot >= kSessionClassSlotCount || !BindSessionApi(provider)) return false;
  const SessionApiRecord& api = g_sessionApis[provider];
  const uint32_t infoClass = api.infoClasses[classSlot];
  if (infoClass == kNoClass) return false;

  QueryFunction* const query = wide ? api.queryWide : api.queryNarrow;
  void* answer = nullptr;
  DWORD answerBytes = 0;
  if (!query(api.server, api.session, infoClass, &answer, &answerBytes)) return false;
  *buffer = answer;
  *bytes = answer ? answerBytes : 0;
  return true;
}

}  // namespace

bool BindSessionApi(uint32_t provider) {
  if (provider >= kProviderCount) return false;
  const ProviderDescription& description = kProviders[provider];
  SessionApiRecord& api = g_sessionApis[provider];

  if (!api.module) {
    api.module = description.load();
    if (!api.module) return false;
    api.server = WTS_CURRENT_SERVER_HANDLE;
    api.session = WTS_CURRENT_SESSION;
    api.infoClasses = description.infoClasses;
  }
  if (!api.queryNarrow) BindProcedure(api.module, description.queryNarrow, api.queryNarrow);
  if (!api.queryWide) BindProcedure(api.module, description.queryWide, api.queryWide);
  if (!api.freeMemory) BindProcedure(api.module, description.freeMemory, api.freeMemory);
  return api.queryNarrow && api.queryWide && api.freeMemory;
}

HMODULE GetSessionModule(uint32_t provider) {
  return BindSessionApi(provider) ? g_sessionApis[provider].module : nullptr;
}

bool QuerySessionInfo(uint32_t* provider, uint32_t classSlot, void** buffer, uint32_t* bytes, bool wide) {
  for (const uint32_t candidate : {kKpProvider, kWtsProvider}) {
    const bool wanted = *provider == candidate || *provider == kAnyProvider;
    if (wanted && AskProvider(candidate, classSlot, buffer, bytes, wide)) {
      *provider = candidate;
      return true;
    }
  }
  return false;
}

bool FreeSessionMemory(uint32_t provider, void* buffer) {
  if (!buffer || provider >= kProviderCount || !g_sessionApis[provider].freeMemory) return false;
  g_sessionApis[provider].freeMemory(buffer);
  return true;
}

bool QuerySessionId(uint32_t* id) {
  const auto answer = SessionAnswer(kAnyProvider, kSessionIdSlot, /*wide=*/false).AsNumber<uint32_t>();
  if (answer) *id = *answer;
  return answer.has_value();
}

uint32_t GetSessionId() {
  if (!g_sessionId) {
    uint32_t id = 0;
    QuerySessionId(&id);
    g_sessionId = id;
  }
  return *g_sessionId;
}

SessionAnswer::SessionAnswer(uint32_t asked, uint32_t classSlot, bool wide) : provider(asked) {
  QuerySessionInfo(&provider, classSlot, &buffer, &bytes, wide);
}

SessionAnswer::~SessionAnswer() { FreeSessionMemory(provider, buffer); }
