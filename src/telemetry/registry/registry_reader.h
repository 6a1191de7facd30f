#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "telemetry/registry/registry_value.h"

namespace Registry {

class IRegistryReader {
 public:
  using Callback = std::function<void(const RegistryValue&)>;

  virtual ~IRegistryReader() = default;

  // Calls back for each REG_SZ and REG_DWORD value of the key. Throws wil::ResultException when the key cannot be
  // opened or a value cannot be read.
  virtual void EnumerateValues(HKEY root, const std::wstring& subKey, const Callback& callback) = 0;
};

class RegistryReader final : public IRegistryReader {
 public:
  void EnumerateValues(HKEY root, const std::wstring& subKey, const Callback& callback) override;
};

}  // namespace Registry
