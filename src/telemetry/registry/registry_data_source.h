#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/json_document.h"
#include "telemetry/registry/registry_reader.h"

namespace Registry {

struct PackAsJsonArguments {
  HKEY root;
  std::wstring path;
};

class IRegistryDataSource {
 public:
  virtual ~IRegistryDataSource() = default;

  // An object of the key's named texts and numbers, or null when it has none. Throws std::invalid_argument for an empty
  // path, and std::runtime_error when the key cannot be read or holds invalid UTF-16.
  virtual JsonDocument PackValuesAsJson(const PackAsJsonArguments& arguments) = 0;
};

class RegistryDataSource final : public IRegistryDataSource {
 public:
  explicit RegistryDataSource(std::unique_ptr<IRegistryReader> reader) : reader(std::move(reader)) {}

  JsonDocument PackValuesAsJson(const PackAsJsonArguments& arguments) override;

 private:
  std::unique_ptr<IRegistryReader> reader;
};

}  // namespace Registry
