#pragma once

#include <windows.h>

#include <wtypes.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Telemetry::Network {

// WMI delivers a 64-bit number as its decimal text. 0 when the text does not begin with a number that fits.
uint64_t ParseBstrAsUInt64(BSTR text);

// No value when the text is not valid UTF-16.
std::optional<std::string> WideToUtf8Optional(const std::wstring& text);

}  // namespace Telemetry::Network
