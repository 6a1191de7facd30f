/*
 * Converts text from WMI for callers that want a fallback instead of a conversion exception.
 */
#include "telemetry/network/wmi_text.h"

#include <stdexcept>

#include "platform/com_owners.h"
#include "telemetry/text_conversion.h"

namespace Telemetry::Network {

uint64_t ParseBstrAsUInt64(BSTR text) {
  try {
    // Parsing stops at the first character that is not a digit: "125 x" gives 125, while "x"
    // throws and ends as 0.
    return std::stoull(try_string_convert_to(std::wstring(ViewOf(text)), kStrictUtf8));
  } catch (const std::exception&) {
    return 0;
  }
}

std::optional<std::string> WideToUtf8Optional(const std::wstring& text) {
  // Empty text is a valid result, distinct from a failed conversion.
  if (text.empty()) return std::string();
  try {
    return try_string_convert_to(text, kStrictUtf8);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

}  // namespace Telemetry::Network
