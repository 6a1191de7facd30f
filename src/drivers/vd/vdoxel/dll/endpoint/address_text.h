#pragma once

// The socket shim's conversions between address bytes, in network order, and address text. Each writes its output
// whole or not at all. `size` is the room in bytes, NUL included.

#include <cstddef>
#include <cstdint>

inline constexpr size_t kIPv4Bytes = 4;
inline constexpr size_t kIPv6Bytes = 16;

// `text`, or null. A null argument or an unknown family also sets the thread's last socket error.
char* ShimInetNtop(int32_t family, const void* address, char* text, int32_t size);

// 1 when converted, 0 when the text is no address of the family, -1 (and the last socket error) for a null argument or
// an unknown family.
int32_t ShimInetPton(int32_t family, const char* text, void* address);

// `text`, or null when the room does not suffice.
char* FormatIPv4Text(const uint8_t address[kIPv4Bytes], char* text, int32_t size);
char* FormatIPv6Text(const uint8_t address[kIPv6Bytes], char* text, int32_t size);

// 1 or 0. A dotted part is decimal even when it has leading zeros.
int32_t ParseIPv4Text(const char* text, uint8_t address[kIPv4Bytes]);
int32_t ParseIPv6Text(const char* text, uint8_t address[kIPv6Bytes]);
