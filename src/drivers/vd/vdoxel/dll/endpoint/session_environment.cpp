#include "drivers/vd/vdoxel/dll/endpoint/session_environment.h"

#include <utility>

#include "drivers/vd/vdoxel/dll/endpoint/product_detection.h"

namespace {

constexpr uint32_t kEnvironmentMarker = 0x10000;

constexpr DWORD kWindows9xBit = 0x80000000;
constexpr uint32_t kWindows9xCode = 0xFF000000;
constexpr uint32_t kXpHomeCode = 0x02010000;
constexpr uint32_t kCodeMajorBias = 2;
constexpr int kCodeMajorShift = 24;

using Version = std::pair<DWORD, DWORD>;
constexpr Version kVersion4 = {4, 0};
constexpr Version kWindows98 = {4, 10};
constexpr Version kVersion5 = {5, 0};
constexpr Version kWindowsXp = {5, 1};
constexpr WORD kFirstWindows95UpdateBuild = 1000;

bool IsXpHome() {
  OSVERSIONINFOEXA version{};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
         version.wProductType == VER_NT_WORKSTATION &&
         Version(version.dwMajorVersion, version.dwMinorVersion) == kWindowsXp &&
         (version.wSuiteMask & VER_SUITE_PERSONAL) != 0;
}

struct Classification {
  OsFamily family;
  OsVersionClass versionClass;
  OsGeneration generation;
};

Classification Classify(const OSVERSIONINFOA* version) {
  using enum OsVersionClass;
  using enum OsGeneration;
  if (!version) return {OsFamily::Unknown, Unknown, First};
  if (version->dwPlatformId == VER_PLATFORM_WIN32s) return {OsFamily::Win32s, Windows95OrOlder, First};

  const Version number(version->dwMajorVersion, version->dwMinorVersion);
  if (version->dwPlatformId == VER_PLATFORM_WIN32_NT) {
    if (number < kVersion4) return {OsFamily::Nt, Nt3OrOlder, First};
    return {OsFamily::Nt, number < kVersion5 ? Nt4 : Nt5OrLater, Second};
  }

  if (number >= kWindows98) return {OsFamily::Windows9x, Windows98OrLater, Second};
  // This family repeats its version in the high word of the build number.
  const bool updated = number >= kVersion4 && LOWORD(version->dwBuildNumber) >= kFirstWindows95UpdateBuild;
  return {OsFamily::Windows9x, updated ? Windows95Update : Windows95OrOlder, Second};
}

}  // namespace

uint32_t GetOsVersionCode() {
  const DWORD version = GetVersion();
  if (version & kWindows9xBit) return kWindows9xCode;
  if (IsXpHome()) return kXpHomeCode;
  return (LOBYTE(version) - kCodeMajorBias) << kCodeMajorShift;
}

void ClassifyOsVersion(const OSVERSIONINFOA* version, SessionEnvironment* environment) {
  const Classification classification = Classify(version);
  environment->osFamily = classification.family;
  environment->versionClass = classification.versionClass;
  environment->generation = classification.generation;
  if (version) environment->minorVersion = version->dwMinorVersion;
}

bool GetSessionEnvironment(SessionEnvironment* environment) {
  *environment = {};
  environment->osVersionCode = GetOsVersionCode();
  environment->marker = kEnvironmentMarker;

  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  ClassifyOsVersion(GetVersionExA(&version) ? &version : nullptr, environment);

  environment->isProductSession = IsProductSession();
  environment->queryUserName = QueryUserName;
  environment->queryComputerName = QueryComputerName;
  environment->isOvtSession = IsOvtSession();

  DWORD sessionId = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &sessionId)) return false;
  environment->processSessionId = sessionId;
  return true;
}

BOOL QueryUserName(char* buffer, DWORD* size) { return GetUserNameA(buffer, size); }

BOOL QueryComputerName(char* buffer, DWORD* size) { return GetComputerNameA(buffer, size); }
