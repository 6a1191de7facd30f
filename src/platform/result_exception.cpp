#include "platform/result_exception.h"

#include <cstdint>

#include <fmt/format.h>

namespace wil {

ResultException::ResultException(HRESULT result, const char* operation) noexcept : result(result) {
  fmt::format_to_n(text.data(), text.size() - 1, "{} failed with 0x{:08X}", operation, static_cast<uint32_t>(result));
}

void ThrowIfWin32Error(LSTATUS error, const char* operation) {
  if (error != ERROR_SUCCESS) throw ResultException(HRESULT_FROM_WIN32(error), operation);
}

}  // namespace wil
