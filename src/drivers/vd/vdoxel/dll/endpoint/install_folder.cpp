#include "drivers/vd/vdoxel/dll/endpoint/install_folder.h"

#include <windows.h>

#include <cstring>
#include <string_view>

#include "drivers/vd/vdoxel/dll/endpoint/machine_key.h"

namespace {

constexpr char kInstallKey[] = "SOFTWARE\\Varnel\\Install";
constexpr char kBinFolderKey[] = "SOFTWARE\\Varnel\\Install\\QNT";

// A drive with its root, or a UNC path. Where any other path leads depends on the host's working folder.
bool IsAbsolute(std::string_view path) {
  if (path.size() < std::string_view("C:\\").size()) return false;
  if (IsPathSeparator(path[0])) return IsPathSeparator(path[1]) && !IsPathSeparator(path[2]);
  const bool isLetter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  return isLetter && path[1] == ':' && IsPathSeparator(path[2]);
}

bool ReadFolder(HKEY key, const char* name, char* folder, uint32_t size) {
  DWORD type = REG_NONE;
  DWORD bytes = size;
  const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(folder), &bytes);
  const bool isText = status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);

  // The registry does not promise a NUL.
  const size_t length = isText ? strnlen(folder, bytes) : 0;
  const bool usable = length < size && IsAbsolute({folder, length});
  folder[usable ? length : 0] = '\0';
  return usable;
}

}  // namespace

bool GetInstallFolder(char* folder, uint32_t size, uint32_t* isBinFolder) {
  *isBinFolder = FALSE;
  if (!folder || size == 0) return false;
  folder[0] = '\0';

  const UniqueRegistryKey installKey = OpenMachineKey(kInstallKey);
  if (!installKey) return false;

  // The value that wins is read first, since a read that fails may still have written to the buffer.
  const UniqueRegistryKey binFolderKey = OpenMachineKey(kBinFolderKey);
  if (binFolderKey && ReadFolder(binFolderKey.get(), "BinFolder", folder, size)) {
    *isBinFolder = TRUE;
    return true;
  }
  return ReadFolder(installKey.get(), "Location", folder, size);
}
