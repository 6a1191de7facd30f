#pragma once

// Records and packets as plain bytes. The simulator knows the driver by offsets alone.

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace sim {

using Bytes = std::vector<uint8_t>;

inline void RequireInside(size_t size, size_t offset, size_t length) {
  if (offset > size || length > size - offset) throw std::out_of_range("a field reaches past the end");
}

template <typename T>
T Get(std::span<const uint8_t> bytes, size_t offset) {
  RequireInside(bytes.size(), offset, sizeof(T));
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

template <typename T>
void Put(std::span<uint8_t> bytes, size_t offset, T value) {
  const auto source = std::as_bytes(std::span(&value, 1));
  RequireInside(bytes.size(), offset, source.size());
  std::memcpy(bytes.data() + offset, source.data(), source.size());
}

inline void PutText(std::span<uint8_t> bytes, size_t offset, std::string_view text) {
  RequireInside(bytes.size(), offset, text.size());
  text.copy(reinterpret_cast<char*>(bytes.data()) + offset, text.size());
}

inline Bytes operator+(Bytes front, const Bytes& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

}  // namespace sim
