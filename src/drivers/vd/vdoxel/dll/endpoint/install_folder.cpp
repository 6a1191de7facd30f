#include "drivers/vd/vdoxel/dll/endpoint/install_folder.h"

#include <windows.h>

#include <cstring>

#include "drivers/vd/vdoxel/dll/endpoint/machine_key.h"

namespace {

constexpr char kInstallKey[] = "SOFTWARE\\Varnel\\Install";
constexpr char kBinFolderKey[] = "SOFTWARE\\Varnel\\Install\\QNT";

bool ReadFolder(HKEY key, const char* name, char* folder, uint32_t size) {
  DWORD type = REG_NONE;
  DWORD bytes = size;
  const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(folder), &bytes);
  const bool isText = status == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);

  // The registry does not promise a NUL. A folder that is empty, or begins with a variable (none is expanded), would
  // make the paths built on it relative.
  const size_t length = isText ? strnlen(folder, bytes) : 0;
  const bool usable = length != 0 && length < size && folder[0] != '%';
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
