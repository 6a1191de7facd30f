// Keeps exceptions working in a host that has GCC's shared runtime loaded.
//
// In such a process the compiler's start-up code registers this DLL's unwind tables with that runtime, while the
// unwinder that is linked into the DLL searches only its own, empty list: the first exception would abort the host.
// The linker sends the unwinder's look-ups here (--wrap).

#include <windows.h>

#include "platform/procedures.h"

extern "C" const void* __real__Unwind_Find_FDE(void* address, void* bases);

extern "C" const void* __wrap__Unwind_Find_FDE(void* address, void* bases) {
  if (const void* entry = __real__Unwind_Find_FDE(address, bases)) return entry;
  const HMODULE sharedRuntime = GetModuleHandleA("libgcc_s_dw2-1.dll");
  decltype(__real__Unwind_Find_FDE)* find = nullptr;
  return sharedRuntime && BindProcedure(sharedRuntime, "_Unwind_Find_FDE", find) ? find(address, bases) : nullptr;
}
