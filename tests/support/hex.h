#pragma once

#include <sstream>
#include <string>

#include "sim/bytes.h"

// The bytes of "05 00 05 00 01".
inline sim::Bytes Hex(const std::string& text) {
  std::istringstream digits(text);
  sim::Bytes bytes;
  for (unsigned byte = 0; digits >> std::hex >> byte;) bytes.push_back(byte);
  return bytes;
}

inline sim::Bytes BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

using sim::operator+;
