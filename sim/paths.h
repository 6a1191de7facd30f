#pragma once

#include <windows.h>

#include <filesystem>

namespace sim {

// The folder of the running program, where the build also leaves the DLL and the stand-ins.
inline std::filesystem::path ProgramFolder() {
  wchar_t path[MAX_PATH]{};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

}  // namespace sim
