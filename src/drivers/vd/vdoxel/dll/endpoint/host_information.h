#pragma once

// What the client-information packet tells the HGM about this machine.

#include <cstddef>
#include <cstdint>

struct DriverInstance;

// Goes into the packet as it is.
struct SessionTimeRecord {
  uint32_t sessionId;
  uint32_t engineSeconds;
};
static_assert(offsetof(SessionTimeRecord, engineSeconds) == 4 && sizeof(SessionTimeRecord) == 8);

// Always succeeds. The record stays as it was when there is no session id or the seconds do not fit.
uint32_t GetSessionTimeRecord(SessionTimeRecord* record);

// `size` is the room in bytes, NUL included. Winsock is the engine's to start.
uint32_t GetLocalHostName(DriverInstance* instance, char* name, uint16_t size);

// The first address that the name service lists for this machine, of IPv6 only when there is none of IPv4.
uint32_t GetLocalAddressText(DriverInstance* instance, const char* hostName, char* text, uint16_t size);
