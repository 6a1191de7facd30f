#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace sim {

// A registry key that starts empty and is deleted, with all below it, at the end of its scope.
class RegistryKey {
 public:
  RegistryKey(HKEY root, std::wstring path);
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey();

  void SetText(const std::wstring& name, const std::wstring& text, DWORD type = REG_SZ);
  void SetNumber(const std::wstring& name, uint32_t number);
  void SetBytes(const std::wstring& name, DWORD type, const void* bytes, size_t size);

 private:
  HKEY root;
  std::wstring path;
  HKEY key = nullptr;
};

}  // namespace sim
