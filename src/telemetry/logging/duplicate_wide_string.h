#pragma once

namespace Telemetry {

// A copy that the caller releases with free. Throws std::bad_alloc.
[[nodiscard]] wchar_t* DuplicateWideString(const wchar_t* text);

}  // namespace Telemetry
