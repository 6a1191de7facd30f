#pragma once

#include <string>

struct string_convert_options {
  bool utf8;           // the narrow side is UTF-8, not the ANSI code page
  bool allow_invalid;  // replace what cannot be converted, do not fail
};

inline constexpr string_convert_options kStrictUtf8{.utf8 = true, .allow_invalid = false};

// Both convert up to the first NUL, and throw std::runtime_error with the Windows error code when that fails.
std::string try_string_convert_to(const std::wstring& text, const string_convert_options& options);
std::wstring try_string_convert_to(const std::string& text, const string_convert_options& options);
