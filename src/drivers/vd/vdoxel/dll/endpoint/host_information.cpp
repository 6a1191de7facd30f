#include "drivers/vd/vdoxel/dll/endpoint/host_information.h"

#include <winsock2.h>

#include <ws2tcpip.h>

#include <utility>

#include "drivers/vd/vdoxel/dll/endpoint/address_text.h"
#include "drivers/vd/vdoxel/dll/endpoint/session_api.h"
#include "drivers/vd/vdoxel/dll/engine/libraries.h"
#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "platform/handles.h"
#include "platform/trace.h"

namespace {

constexpr uint64_t kMillisecondsPerSecond = 1000;
constexpr char kThisMachine[] = "";

struct AddressListCloser {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using UniqueAddressList = UniqueResource<addrinfo*, AddressListCloser>;

UniqueAddressList FindLocalAddresses(int family) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  UniqueAddressList list;
  if (getaddrinfo(kThisMachine, nullptr, &hints, list.put()) != 0) list.reset();
  return list;
}

uint32_t WriteAddressText(int family, const void* address, char* text, uint16_t size) {
  return ShimInetNtop(family, address, text, size) ? kSuccess : kGeneralFailure;
}

}  // namespace

uint32_t GetSessionTimeRecord(SessionTimeRecord* record) {
  const uint32_t sessionId = GetSessionId();
  if (sessionId == 0) return kSuccess;

  const uint64_t seconds = EngineSystem().currentTime() / kMillisecondsPerSecond;
  if (!std::in_range<uint32_t>(seconds)) return kSuccess;

  *record = {.sessionId = sessionId, .engineSeconds = static_cast<uint32_t>(seconds)};
  TRACE_INFO(10, "session {u}, engine time {u} s", record->sessionId, record->engineSeconds);
  return kSuccess;
}

uint32_t GetLocalHostName(DriverInstance* /*instance*/, char* name, uint16_t size) {
  return gethostname(name, size) == 0 ? kSuccess : kGeneralFailure;
}

uint32_t GetLocalAddressText(DriverInstance* /*instance*/, const char* /*hostName*/, char* text, uint16_t size) {
  if (const UniqueAddressList list = FindLocalAddresses(AF_INET)) {
    const addrinfo& first = *list.get();
    return WriteAddressText(first.ai_family, &reinterpret_cast<sockaddr_in*>(first.ai_addr)->sin_addr, text, size);
  }
  if (const UniqueAddressList list = FindLocalAddresses(AF_INET6)) {
    const addrinfo& first = *list.get();
    return WriteAddressText(first.ai_family, &reinterpret_cast<sockaddr_in6*>(first.ai_addr)->sin6_addr, text, size);
  }
  return kGeneralFailure;
}
