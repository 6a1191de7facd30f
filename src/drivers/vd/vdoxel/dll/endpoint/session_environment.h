#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

enum class OsFamily : uint32_t { Unknown = 0, Win32s = 1, Windows9x = 2, Nt = 3 };

enum class OsVersionClass : uint32_t {
  Unknown = 0,
  Windows95OrOlder = 10,
  Windows95Update = 12,
  Windows98OrLater = 20,
  Nt3OrOlder = 30,
  Nt4 = 40,
  Nt5OrLater = 50,
};

enum class OsGeneration : uint32_t { First = 1, Second = 2 };

struct SessionEnvironment {
  uint32_t osVersionCode;
  uint32_t marker;  // always 0x10000
  OsFamily osFamily;
  OsVersionClass versionClass;
  OsGeneration generation;
  uint32_t isProductSession;
  uint32_t minorVersion;
  BOOL (*queryUserName)(char* buffer, DWORD* size);
  BOOL (*queryComputerName)(char* buffer, DWORD* size);
  uint32_t isOvtSession;
  uint32_t processSessionId;
};
static_assert(offsetof(SessionEnvironment, queryUserName) == 28 && sizeof(SessionEnvironment) == 44);

uint32_t GetOsVersionCode();

// Sets the family, the version class, the generation and, when there is a version (it may be null), the minor version.
void ClassifyOsVersion(const OSVERSIONINFOA* version, SessionEnvironment* environment);

// Fills every field. False when the process's session id, which is then 0, cannot be had.
bool GetSessionEnvironment(SessionEnvironment* environment);

BOOL QueryUserName(char* buffer, DWORD* size);
BOOL QueryComputerName(char* buffer, DWORD* size);
