#include "drivers/vd/vdoxel/dll/endpoint/product_detection.h"

#include <windows.h>

#include "drivers/vd/vdoxel/dll/endpoint/machine_key.h"
#include "drivers/vd/vdoxel/dll/endpoint/session_client.h"

namespace {

constexpr char kProductKey[] = "SYSTEM\\CurrentControlSet\\Control\\Varnel";
constexpr DWORD kVersionSize = 50;

}  // namespace

bool IsProductInstalled() {
  const UniqueRegistryKey key = OpenMachineKey(kProductKey);
  BYTE version[kVersionSize];
  DWORD bytes = sizeof version;
  return key && RegQueryValueExA(key.get(), "ProductVersion", nullptr, nullptr, version, &bytes) == ERROR_SUCCESS;
}

bool IsProductSession() { return IsProductInstalled() && QuerySessionProtocol() != kNoSessionProtocol; }

bool InProductSession() { return IsProductSession(); }

bool IsOvtSession() { return IsProductInstalled() && QuerySessionProtocol() == kOvtProtocol; }
