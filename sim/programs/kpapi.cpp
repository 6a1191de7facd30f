// Stands in for the product's session library: it knows one session id and one client name.

#include <windows.h>

#include <cstring>

#include "sim/session_library.h"

namespace {

constexpr DWORD kCurrentSession = 0xFFFFFFFF;
constexpr DWORD kSessionIdClass = 4;
constexpr DWORD kClientNameClass = 10;

// Copies the value into a block of the process heap, which the caller gives back through
// KPFreeMemory. Text arrives as an array, not a pointer, so its size includes the terminator:
// "SIM-CLIENT" takes 11 bytes, or 22 when wide.
template <typename Value>
BOOL Answer(const Value& value, void** buffer, DWORD* bytes) {
  *buffer = HeapAlloc(GetProcessHeap(), 0, sizeof value);
  if (!*buffer) return FALSE;
  std::memcpy(*buffer, &value, sizeof value);
  *bytes = sizeof value;
  return TRUE;
}

// Answers just for a null server and the current session. A refused query leaves the caller's
// buffer and size untouched; a failed allocation sets the buffer to null.
template <typename Text>
BOOL Query(HANDLE server, DWORD session, DWORD infoClass, const Text& clientName, void** buffer, DWORD* bytes) {
  if (server || session != kCurrentSession) return FALSE;
  if (infoClass == kSessionIdClass) return Answer(sim::SessionLibrary::kSessionId, buffer, bytes);
  if (infoClass == kClientNameClass) return Answer(clientName, buffer, bytes);
  return FALSE;
}

}  // namespace

extern "C" {

[[gnu::dllexport]] BOOL WINAPI KPQuerySessionInformationA(HANDLE server, DWORD session, DWORD infoClass, void** buffer,
                                                          DWORD* bytes) {
  return Query(server, session, infoClass, sim::SessionLibrary::kClientName, buffer, bytes);
}

[[gnu::dllexport]] BOOL WINAPI KPQuerySessionInformationW(HANDLE server, DWORD session, DWORD infoClass, void** buffer,
                                                          DWORD* bytes) {
  return Query(server, session, infoClass, sim::SessionLibrary::kWideClientName, buffer, bytes);
}

// Must use the same heap as Answer, since the blocks come from there.
[[gnu::dllexport]] void WINAPI KPFreeMemory(void* buffer) { HeapFree(GetProcessHeap(), 0, buffer); }

}  // extern "C"
