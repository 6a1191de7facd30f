#pragma once

// The client at the far end of the Windows session that this process runs in.

#include <cstdint>

enum SessionProtocol : uint16_t {
  kNoSessionProtocol = 0,
  kOvtProtocol = 1,
  kRdpProtocol = 2,
};

// A SessionProtocol.
uint16_t QuerySessionProtocol();

// *length is the buffer's capacity in characters on entry; on return it is the name's length with its NUL, or 0 when no
// provider answered. A name that is too long is cut and terminated. True only when the name was copied whole.
bool QueryClientName(void* buffer, uint32_t* length, bool wide);
bool QueryClientNameA(char* buffer, uint32_t* length);
bool QueryClientNameW(wchar_t* buffer, uint32_t* length);

// The name in the buffer of the provider that answered, and that buffer's length in characters. Only after success is
// there something to give to FreeSessionMemory.
bool QueryClientNameBuffer(uint32_t* provider, void** buffer, uint32_t* length, bool wide);
