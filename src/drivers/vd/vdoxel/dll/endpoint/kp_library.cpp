#include "drivers/vd/vdoxel/dll/endpoint/kp_library.h"

#include <cstdint>
#include <cstdio>

#include "drivers/vd/vdoxel/dll/endpoint/install_folder.h"
#include "platform/procedures.h"

namespace {

constexpr char kLibraryName[] = "kpapi.dll";
constexpr const char* kSubfolders[] = {"System32\\", "OVTService\\"};
constexpr size_t kDirectorySize = MAX_PATH + sizeof "\\OVTService\\";
constexpr size_t kPathSize = kDirectorySize + sizeof kLibraryName;

// Borrows the process's DLL directory, through which the library finds the DLLs beside it.
class ScopedDllDirectory {
 public:
  ScopedDllDirectory() {
    const HMODULE kernel = GetModuleHandleA("Kernel32.dll");
    if (!kernel) return;
    BindProcedure(kernel, "SetDllDirectoryA", setDirectory);
    decltype(&GetDllDirectoryA) getDirectory = nullptr;
    if (!BindProcedure(kernel, "GetDllDirectoryA", getDirectory)) return;
    const DWORD length = getDirectory(sizeof saved, saved);
    saved[length < sizeof saved ? length : 0] = '\0';
  }
  ScopedDllDirectory(const ScopedDllDirectory&) = delete;
  ScopedDllDirectory& operator=(const ScopedDllDirectory&) = delete;
  ~ScopedDllDirectory() { Set(saved); }

  void Set(const char* directory) const {
    if (setDirectory) setDirectory(directory);
  }

 private:
  decltype(&SetDllDirectoryA) setDirectory = nullptr;
  char saved[MAX_PATH]{};
};

// In a double-byte code page a character's second byte can be that of a backslash.
bool EndsInSeparator(const char* folder) {
  const char* last = folder;
  for (const char* next = folder; *next; next += IsDBCSLeadByteEx(CP_ACP, *next) && next[1] ? 2 : 1) last = next;
  return IsPathSeparator(*last);
}

}  // namespace

HMODULE LoadKpLibrary() {
  char folder[MAX_PATH];
  uint32_t isBinFolder = FALSE;
  if (!GetInstallFolder(folder, sizeof folder, &isBinFolder)) return nullptr;
  const char* separator = EndsInSeparator(folder) ? "" : "\\";

  const ScopedDllDirectory dllDirectory;
  for (const char* subfolder : kSubfolders) {
    char directory[kDirectorySize];
    std::snprintf(directory, sizeof directory, "%s%s%s", folder, separator, isBinFolder ? "" : subfolder);
    dllDirectory.Set(directory);

    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s%s", directory, kLibraryName);
    if (const HMODULE library = LoadLibraryA(path)) return library;
  }
  return nullptr;
}
