#include "telemetry/registry/registry_reader.h"

#include <cwchar>
#include <optional>

#include "platform/handles.h"
#include "platform/result_exception.h"

namespace Registry {

namespace {

constexpr size_t kInitialNameCapacity = 256;

struct ValueEntry {
  std::wstring name;
  DWORD type = REG_NONE;
};

// Nothing when `index` is past the last value.
std::optional<ValueEntry> EntryAt(HKEY key, DWORD index) {
  ValueEntry entry;
  for (size_t capacity = kInitialNameCapacity;; capacity *= 2) {
    entry.name.resize(capacity);
    DWORD length = capacity;
    const LSTATUS status =
        RegEnumValueW(key, index, entry.name.data(), &length, nullptr, &entry.type, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) continue;
    if (status == ERROR_NO_MORE_ITEMS) return std::nullopt;
    wil::ThrowIfWin32Error(status, "RegEnumValueW");
    entry.name.resize(length);
    return entry;
  }
}

std::wstring ReadText(HKEY key, const std::wstring& name) {
  constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_NOEXPAND;
  DWORD size = 0;
  wil::ThrowIfWin32Error(RegGetValueW(key, nullptr, name.c_str(), kFlags, nullptr, nullptr, &size), "RegGetValueW");

  std::wstring text;
  LSTATUS status = ERROR_MORE_DATA;
  // The value may have grown since its size was asked for.
  while (status == ERROR_MORE_DATA) {
    text.assign(size / sizeof(wchar_t) + 1, L'\0');
    size = text.size() * sizeof(wchar_t);
    status = RegGetValueW(key, nullptr, name.c_str(), kFlags, nullptr, text.data(), &size);
  }
  wil::ThrowIfWin32Error(status, "RegGetValueW");
  text.resize(std::wcslen(text.c_str()));
  return text;
}

uint32_t ReadNumber(HKEY key, const std::wstring& name) {
  uint32_t number = 0;
  DWORD size = sizeof number;
  wil::ThrowIfWin32Error(RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_DWORD, nullptr, &number, &size),
                         "RegGetValueW");
  return number;
}

}  // namespace

void RegistryReader::EnumerateValues(HKEY root, const std::wstring& subKey, const Callback& callback) {
  UniqueRegistryKey key;
  wil::ThrowIfWin32Error(RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, key.put()), "RegOpenKeyExW");

  for (DWORD index = 0; const std::optional<ValueEntry> entry = EntryAt(key.get(), index); ++index) {
    if (entry->type == REG_SZ) {
      callback(RegistryValue(entry->name, ReadText(key.get(), entry->name), RegistryValueKind::String));
    } else if (entry->type == REG_DWORD) {
      callback(RegistryValue(entry->name, ReadNumber(key.get(), entry->name), RegistryValueKind::Number));
    }
  }
}

}  // namespace Registry
