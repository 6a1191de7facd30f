#include "drivers/vd/vdoxel/dll/endpoint/session_client.h"

#include <string_view>
#include <type_traits>
#include <utility>

#include "drivers/vd/vdoxel/dll/endpoint/session_api.h"

namespace {

template <typename Char>
std::basic_string_view<Char> TextOf(const SessionAnswer& answer) {
  const std::basic_string_view<Char> text(static_cast<const Char*>(answer.buffer), answer.bytes / sizeof(Char));
  return text.substr(0, text.find(Char{}));
}

template <typename Char>
bool CopyClientName(Char* buffer, uint32_t* length) {
  if (!length) return false;
  const uint32_t capacity = std::exchange(*length, 0);
  const SessionAnswer answer(kAnyProvider, kClientNameSlot, /*wide=*/std::is_same_v<Char, wchar_t>);
  if (answer.bytes < sizeof(Char)) return false;

  const auto name = TextOf<Char>(answer);
  *length = name.size() + 1;
  if (!buffer || capacity == 0) return false;
  const size_t copied = name.copy(buffer, capacity - 1);
  buffer[copied] = Char{};
  return copied == name.size();
}

uint16_t ProtocolKnownToWindows() {
  const SessionAnswer answer(kWtsProvider, kProtocolSlot, /*wide=*/false);
  const uint16_t protocol = answer.AsNumber<uint16_t>().value_or(kNoSessionProtocol);
  if (protocol == kOvtProtocol || protocol == kRdpProtocol) return protocol;
  return kNoSessionProtocol;
}

}  // namespace

uint16_t QuerySessionProtocol() {
  if (const uint16_t protocol = ProtocolKnownToWindows()) return protocol;

  // The product's library has no protocol query, but it knows a client's name only in a session of its own.
  const SessionAnswer clientName(kKpProvider, kClientNameSlot, /*wide=*/true);
  return TextOf<wchar_t>(clientName).empty() ? kNoSessionProtocol : kOvtProtocol;
}

bool QueryClientName(void* buffer, uint32_t* length, bool wide) {
  return wide ? QueryClientNameW(static_cast<wchar_t*>(buffer), length)
              : QueryClientNameA(static_cast<char*>(buffer), length);
}

bool QueryClientNameA(char* buffer, uint32_t* length) { return CopyClientName(buffer, length); }

bool QueryClientNameW(wchar_t* buffer, uint32_t* length) { return CopyClientName(buffer, length); }

bool QueryClientNameBuffer(uint32_t* provider, void** buffer, uint32_t* length, bool wide) {
  if (!provider || !buffer || !length) return false;
  SessionAnswer answer(kAnyProvider, kClientNameSlot, wide);
  *buffer = nullptr;
  *length = wide ? answer.bytes / sizeof(wchar_t) : answer.bytes;
  if (*length == 0) return false;

  *provider = answer.provider;
  *buffer = std::exchange(answer.buffer, nullptr);
  return true;
}
