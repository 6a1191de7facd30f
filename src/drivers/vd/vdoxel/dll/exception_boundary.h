#pragma once

#include <cstdint>

// Only within a catch block.
uint32_t ResultOfCaughtException() noexcept;

// Calls `Procedure` on behalf of the engine. Code that can throw catches where it knows what the failure means; this is
// the guarantee that one it overlooked costs a result code and not the user's session.
template <auto Procedure, typename... Arguments>
uint32_t __cdecl WithoutExceptions(Arguments... arguments) noexcept {
  try {
    return Procedure(arguments...);
  } catch (...) {
    return ResultOfCaughtException();
  }
}
