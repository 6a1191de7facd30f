#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

// The most data that ReadRegistryString accepts, and the room that the text then needs with its NUL.
inline constexpr size_t kMaxRegistryStringBytes = 512;
inline constexpr size_t kRegistryStringCapacity = kMaxRegistryStringBytes / sizeof(wchar_t) + 1;

// Reads a REG_SZ value. False, with `out` empty, when it is missing, of another type or too long.
bool ReadRegistryString(HKEY root, const std::wstring& path, const std::wstring& valueName, std::wstring& out,
                        REGSAM view);

using InstalledSoftwareCallback = std::function<void(const std::wstring& displayName, const std::wstring& version)>;

// Calls back for each installed program that states a name and a version: the machine's 64-bit ones, its 32-bit ones,
// then the current user's. What cannot be read is passed over, so the result is always true.
bool ScanUninstallKeys(const InstalledSoftwareCallback& callback);
