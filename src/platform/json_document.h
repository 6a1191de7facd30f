#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Owns a JSON object or array, and keeps running out of memory an exception.
//
// With a bare nlohmann::json it can end the process instead: the destructor of a container that is not empty
// allocates, and a null value whose conversion to an object fails is left half converted.
class JsonDocument {
 public:
  JsonDocument() = default;
  explicit JsonDocument(nlohmann::json&& owned) noexcept : value(std::move(owned)) {}
  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&& other) noexcept;
  ~JsonDocument();

  // Exactly one JSON value, without comments; anything else throws the library's exception.
  static JsonDocument Parse(std::string_view text);

  // The member `key`, added when missing. A null document becomes an object.
  nlohmann::json& operator[](const std::string& key);

  nlohmann::json& operator*() { return value; }
  const nlohmann::json& operator*() const { return value; }
  nlohmann::json* operator->() { return &value; }
  const nlohmann::json* operator->() const { return &value; }

  // Sorted keys, no white space, UTF-8 unescaped. Throws when a string is not valid UTF-8.
  std::string Serialize() const;

 private:
  nlohmann::json value;
};
