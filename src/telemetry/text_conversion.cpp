#include "telemetry/text_conversion.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <stdexcept>

namespace {

constexpr int kUpToNul = -1;

UINT CodePageOf(const string_convert_options& options) { return options.utf8 ? CP_UTF8 : CP_ACP; }

[[noreturn]] void ThrowLastError(const char* prefix) {
  const DWORD error = GetLastError();
  throw std::runtime_error(prefix + std::to_string(error));
}

}  // namespace

std::string try_string_convert_to(const std::wstring& text, const string_convert_options& options) {
  const UINT codePage = CodePageOf(options);
  const DWORD flags = options.utf8 && !options.allow_invalid ? WC_ERR_INVALID_CHARS : 0;
  const int size = WideCharToMultiByte(codePage, 0, text.c_str(), kUpToNul, nullptr, 0, nullptr, nullptr);
  std::string result(size, '\0');
  if (WideCharToMultiByte(codePage, flags, text.c_str(), kUpToNul, result.data(), size, nullptr, nullptr) == 0) {
    ThrowLastError("try_string_convert_to: ");
  }
  result.resize(std::strlen(result.c_str()));
  return result;
}

std::wstring try_string_convert_to(const std::string& text, const string_convert_options& options) {
  const UINT codePage = CodePageOf(options);
  const DWORD flags = options.allow_invalid ? 0 : MB_ERR_INVALID_CHARS;
  const int size = MultiByteToWideChar(codePage, 0, text.c_str(), kUpToNul, nullptr, 0);
  std::wstring result(size, L'\0');
  if (MultiByteToWideChar(codePage, flags, text.c_str(), kUpToNul, result.data(), size) == 0) {
    ThrowLastError("try_string_convert_to error: ");
  }
  result.resize(std::wcslen(result.c_str()));
  return result;
}
