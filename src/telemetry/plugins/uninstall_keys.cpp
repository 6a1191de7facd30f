/*
 * Lists installed programs by walking the Uninstall keys of the registry. ScanUninstallKeys goes
 * through a fixed table of roots, ScanRoot enumerates the subkeys of each, and ReadRegistryString
 * fetches the two texts that the callback receives. A root or value that cannot be read is skipped
 * without a report.
 */
#include "telemetry/plugins/uninstall_keys.h"

#include <array>

#include "platform/handles.h"

namespace {

constexpr wchar_t kUninstallPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kWow64UninstallPath[] = L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// A key name has at most 255 characters, and the NUL needs one more.
constexpr DWORD kKeyNameCapacity = 256;

struct UninstallRoot {
  HKEY root;
  const wchar_t* path;
  // Names the 32-bit or 64-bit view explicitly, so the result does not depend on the bitness of
  // the calling process.
  REGSAM view;
};

LSTATUS OpenKey(HKEY root, const wchar_t* path, DWORD options, REGSAM access, HKEY* key) {
  return RegOpenKeyExW(root, path, options, access, key);
}

LSTATUS EnumKey(HKEY key, DWORD index, wchar_t* name, DWORD* length) {
  return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS QueryValue(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size) {
  return RegQueryValueExW(key, name, nullptr, type, data, size);
}

LSTATUS CloseKey(HKEY key) { return RegCloseKey(key); }

struct KeyCloser {
  void operator()(HKEY key) const { CloseKey(key); }
};
using UniqueKey = UniqueResource<HKEY, KeyCloser>;

void ScanRoot(const UninstallRoot& place, const InstalledSoftwareCallback& callback) {
  UniqueKey key;
  if (OpenKey(place.root, place.path, 0, KEY_READ | place.view, key.put()) != ERROR_SUCCESS) return;

  std::array<wchar_t, kKeyNameCapacity> name{};
  std::wstring displayName;
  std::wstring version;
  for (DWORD index = 0;; ++index) {
    // The call replaces the capacity with the length of the name it found, so it must be set to
    // 256 again each time. Otherwise a longer name after a short one would fail and end the scan.
    DWORD length = name.size();
    // Running out of subkeys is reported as an error code as well, and this is the normal way out
    // of the loop.
    if (EnumKey(key.get(), index, name.data(), &length) != ERROR_SUCCESS) return;

    const std::wstring path = std::wstring(place.path) + L'\\' + name.data();
    if (ReadRegistryString(place.root, path, L"DisplayName", displayName, place.view) &&
        ReadRegistryString(place.root, path, L"DisplayVersion", version, place.view)) {
      callback(displayName, version);
    }
  }
}

}  // namespace

bool ReadRegistryString(HKEY root, const std::wstring& path, const std::wstring& valueName, std::wstring& out,
                        REGSAM view) {
  out.clear();
  UniqueKey key;
  if (OpenKey(root, path.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS) return false;

  DWORD type = REG_NONE;
  DWORD size = 0;
  // Without a buffer the call only reports the type and the size in bytes.
  if (QueryValue(key.get(), valueName.c_str(), &type, nullptr, &size) != ERROR_SUCCESS) return false;
  // 512 bytes are 256 characters, which leaves the 257th element as the terminator.
  if (type != REG_SZ || size > kMaxRegistryStringBytes) return false;

  // Stored data need not end in a NUL; the last character here is never written to.
  std::array<wchar_t, kRegistryStringCapacity> text{};
  // `size` still holds the first answer and serves as the limit, so a value that has grown since
  // then fails instead of overrunning the buffer.
  if (QueryValue(key.get(), valueName.c_str(), &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS) {
    return false;
  }
  // Copies up to the first NUL, so a stored terminator does not become part of the text.
  out = text.data();
  return true;
}

bool ScanUninstallKeys(const InstalledSoftwareCallback& callback) {
  // The order matters when a display name occurs under several roots: the plug-in map keeps the
  // version it was given last, so the current user's wins.
  const UninstallRoot roots[] = {
      {HKEY_LOCAL_MACHINE, kUninstallPath, KEY_WOW64_64KEY},
      {HKEY_LOCAL_MACHINE, kWow64UninstallPath, KEY_WOW64_32KEY},
      {HKEY_CURRENT_USER, kUninstallPath, KEY_WOW64_64KEY},
  };
  for (const UninstallRoot& root : roots) ScanRoot(root, callback);
  return true;
}
