#pragma once

#include <windows.h>

#include <cstring>

#include "sim/import_replacement.h"

struct FakeOsVersion {
  DWORD platform = VER_PLATFORM_WIN32_NT;
  DWORD major = 10;
  DWORD minor = 0;
  BYTE productType = VER_NT_WORKSTATION;
  WORD suites = 0;
  bool available = true;
};

// GetVersionExA answers from `fake`, in the form that its caller asks for. It fills the record even when it fails.
[[nodiscard]] inline sim::ImportReplacement ReplaceOsVersion(const FakeOsVersion& fake) {
  return REPLACE_IMPORT(sim::ThisProgram(), GetVersionExA, [&fake](auto, OSVERSIONINFOA* out) {
    const DWORD size = out->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) return false;
    const OSVERSIONINFOEXA version{size, fake.major,  fake.minor,       0, fake.platform, "", 0,
                                   0,    fake.suites, fake.productType, 0};
    std::memcpy(out, &version, size);
    return fake.available;
  });
}
