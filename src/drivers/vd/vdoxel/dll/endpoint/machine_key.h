#pragma once

#include <windows.h>

#include "platform/handles.h"

// Opens a key under HKEY_LOCAL_MACHINE for reading; empty when that fails.
inline UniqueRegistryKey OpenMachineKey(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  return UniqueRegistryKey(key);
}
