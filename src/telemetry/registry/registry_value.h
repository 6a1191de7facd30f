#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace Registry {

enum class RegistryValueKind { String = 0, Number = 1 };

class RegistryValue {
 public:
  RegistryValue(std::wstring name, std::wstring text, RegistryValueKind kind)
      : name(std::move(name)), value(std::move(text)), kind(kind) {}
  RegistryValue(std::wstring name, uint32_t number, RegistryValueKind kind)
      : name(std::move(name)), value(number), kind(kind) {}

  std::wstring Name() const { return name; }
  std::wstring Text() const { return std::get<std::wstring>(value); }
  uint32_t Number() const { return std::get<uint32_t>(value); }
  RegistryValueKind Kind() const { return kind; }

 private:
  std::wstring name;
  std::variant<std::wstring, uint32_t> value;
  RegistryValueKind kind;
};

}  // namespace Registry
