#pragma once

#include <cstdint>

// What the driver's procedures return. A code of the engine's passes through unchanged.
enum ResultCode : uint32_t {
  kSuccess = 0,
  kNothingSent = 21,
  kOutputBusy = 30,
  kGeneralFailure = 1000,
  kOutOfMemory = 1001,
  kBufferTooSmall = 1004,
  kNoProcedureTable = 1011,
  kEngineOutputFull = 1016,
  kBadParameter = 1043,
};
