#pragma once

// The two libraries that answer questions about the Windows session. They are bound on first use and stay for the life
// of the process. Nothing here takes a lock: it is all for one thread, the engine's.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>

enum SessionProvider : uint32_t {
  kKpProvider = 0,
  kWtsProvider = 1,
  kAnyProvider = 2,  // in that order, until one answers
};

// What a query asks for. Each provider has its own class numbers, and offers only some of these.
enum SessionClassSlot : uint32_t {
  kClientNameSlot = 0,
  kSessionIdSlot = 1,
  kProtocolSlot = 2,
  kKpOnlySlot = 3,
  kSessionClassSlotCount,
};

// True when the provider's library has both query functions and the free function.
bool BindSessionApi(uint32_t provider);

// Binds the provider and gives its library, for looking up further functions; null when it cannot be bound.
HMODULE GetSessionModule(uint32_t provider);

// On success *provider names the provider that answered, and the buffer is the caller's to give to FreeSessionMemory.
bool QuerySessionInfo(uint32_t* provider, uint32_t classSlot, void** buffer, uint32_t* bytes, bool wide);
bool FreeSessionMemory(uint32_t provider, void* buffer);

// Asks anew at each call. *id is written only on success.
bool QuerySessionId(uint32_t* id);

// 0 when there is none. The first call decides for the life of the process, also when it finds none.
uint32_t GetSessionId();

// One query, and the owner of its buffer. A query that failed has no buffer and no bytes.
struct SessionAnswer {
  SessionAnswer(uint32_t asked, uint32_t classSlot, bool wide);
  SessionAnswer(const SessionAnswer&) = delete;
  SessionAnswer& operator=(const SessionAnswer&) = delete;
  ~SessionAnswer();

  // Empty unless the answer has exactly the number's size.
  template <typename Number>
  std::optional<Number> AsNumber() const {
    Number number{};
    if (bytes != sizeof number) return std::nullopt;
    std::memcpy(&number, buffer, sizeof number);
    return number;
  }

  uint32_t provider;
  void* buffer = nullptr;
  uint32_t bytes = 0;
};
