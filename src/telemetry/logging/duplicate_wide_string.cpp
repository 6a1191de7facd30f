#include "telemetry/logging/duplicate_wide_string.h"

#include <cstdlib>
#include <cwchar>
#include <new>

namespace Telemetry {

wchar_t* DuplicateWideString(const wchar_t* text) {
  const size_t count = std::wcslen(text) + 1;
  auto* copy = static_cast<wchar_t*>(std::calloc(count, sizeof(wchar_t)));
  if (!copy) throw std::bad_alloc();
  return std::wmemcpy(copy, text, count);
}

}  // namespace Telemetry
