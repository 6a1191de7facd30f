#include "drivers/vd/vdoxel/dll/endpoint/pass_through.h"

#include <windows.h>

#include <wtsapi32.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "drivers/vd/vdoxel/dll/endpoint/machine_key.h"
#include "drivers/vd/vdoxel/dll/endpoint/session_api.h"
#include "drivers/vd/vdoxel/dll/endpoint/session_client.h"
#include "platform/procedures.h"

namespace {

constexpr char kClientKey[] = "SOFTWARE\\Varnel\\OVT Client";
constexpr DWORD kProcessListVersion = 1;

constexpr std::pair<DWORD, DWORD> kOldestVersionWithChannel = {5, 1};
constexpr ULONG kReplyTimeoutMs = 5000;
constexpr size_t kReplyCharacters = 12;
constexpr ULONG kReplyBytes = kReplyCharacters * sizeof(wchar_t);

constinit HMODULE g_wtsModule = nullptr;
constinit decltype(&WTSEnumerateProcessesA) g_enumerateProcesses = nullptr;

bool BindProcessEnumeration() {
  if (!g_wtsModule) g_wtsModule = GetSessionModule(kWtsProvider);
  if (!g_wtsModule) return false;
  return g_enumerateProcesses || BindProcedure(g_wtsModule, "WTSEnumerateProcessesA", g_enumerateProcesses);
}

bool IsShellCheckEnabled() {
  const UniqueRegistryKey key = OpenMachineKey(kClientKey);
  if (!key) return false;
  DWORD enabled = 0;
  DWORD bytes = sizeof enabled;
  const LSTATUS status = RegQueryValueExA(key.get(), "CheckKpShellForPassThru", nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(&enabled), &bytes);
  return status == ERROR_SUCCESS && enabled != 0;
}

bool IsShell(const WTS_PROCESS_INFOA& process) {
  return process.pProcessName && _stricmp(process.pProcessName, "kpshell.exe") == 0;
}

bool IsWorkstationWithChannel() {
  OSVERSIONINFOEXA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
         std::pair(version.dwMajorVersion, version.dwMinorVersion) >= kOldestVersionWithChannel &&
         version.wProductType == VER_NT_WORKSTATION;
}

struct ChannelApi {
  decltype(&WTSVirtualChannelOpen) open;
  decltype(&WTSVirtualChannelRead) read;
  decltype(&WTSVirtualChannelWrite) write;
  decltype(&WTSVirtualChannelClose) close;
};

bool BindChannelApi(ChannelApi& api) {
  return BindProcedure(g_wtsModule, "WTSVirtualChannelOpen", api.open) &&
         BindProcedure(g_wtsModule, "WTSVirtualChannelRead", api.read) &&
         BindProcedure(g_wtsModule, "WTSVirtualChannelWrite", api.write) &&
         BindProcedure(g_wtsModule, "WTSVirtualChannelClose", api.close);
}

int32_t AskPeer(const ChannelApi& api, HANDLE channel) {
  wchar_t request[] = L"READY";
  ULONG written = 0;
  if (!api.write(channel, reinterpret_cast<char*>(request), sizeof request, &written) || written == 0) return 0;

  // A reply that uses every character brings no NUL.
  wchar_t reply[kReplyCharacters + 1]{};
  ULONG received = 0;
  if (!api.read(channel, kReplyTimeoutMs, reinterpret_cast<char*>(reply), kReplyBytes, &received)) return 0;
  return received == kReplyBytes ? _wtol(reply) : 0;
}

}  // namespace

bool CheckShellPassThru() {
  if (!IsShellCheckEnabled() || !BindProcessEnumeration()) return false;

  WTS_PROCESS_INFOA* processes = nullptr;
  DWORD count = 0;
  if (!g_enumerateProcesses(WTS_CURRENT_SERVER_HANDLE, 0, kProcessListVersion, &processes, &count)) return false;
  const bool found = std::any_of(processes, processes + count, IsShell);
  FreeSessionMemory(kWtsProvider, processes);
  return found;
}

int32_t QueryDbChannelValue() {
  if (!BindProcessEnumeration() || QuerySessionProtocol() != kRdpProtocol || !IsWorkstationWithChannel()) return 0;
  ChannelApi api{};
  if (!BindChannelApi(api)) return 0;

  char name[] = "VRNDB";
  const HANDLE channel = api.open(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, name);
  if (!channel) return 0;
  const int32_t value = AskPeer(api, channel);
  return api.close(channel) ? value : 0;
}
