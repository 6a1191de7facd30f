#pragma once

#include <windows.h>

// Looks `name` up in `module` and stores it, or null, in `procedure`.
template <typename Function>
bool BindProcedure(HMODULE module, const char* name, Function*& procedure) {
  procedure = reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return procedure != nullptr;
}
