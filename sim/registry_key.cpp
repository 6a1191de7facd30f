/*
 * Gives a test or demo a registry key of its own: the constructor clears whatever was at the path
 * and creates the key afresh, the setters all write through SetBytes, and the destructor deletes
 * the tree. Failures to create or write throw; failures to delete are ignored.
 */
#include "sim/registry_key.h"

#include <stdexcept>
#include <utility>

namespace sim {

RegistryKey::RegistryKey(HKEY root, std::wstring path) : root(root), path(std::move(path)) {
  // The result is ignored, because normally there is nothing to delete.
  RegDeleteTreeW(root, this->path.c_str());
  // Volatile, so that a run that is cut short leaves nothing in the prefix.
  if (RegCreateKeyExW(root, this->path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create a registry key");
  }
}

RegistryKey::~RegistryKey() {
  RegCloseKey(key);
  RegDeleteTreeW(root, path.c_str());
}

void RegistryKey::SetText(const std::wstring& name, const std::wstring& text, DWORD type) {
  // The size is in bytes and includes the terminator: "Head office" has 11 characters and takes 24
  // bytes.
  SetBytes(name, type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

void RegistryKey::SetNumber(const std::wstring& name, uint32_t number) {
  SetBytes(name, REG_DWORD, &number, sizeof number);
}

void RegistryKey::SetBytes(const std::wstring& name, DWORD type, const void* bytes, size_t size) {
  if (RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(bytes), size) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot set a registry value");
  }
}

}  // namespace sim
