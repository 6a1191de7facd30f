#include "drivers/vd/vdoxel/dll/engine/vc_sdk.h"

#include <utility>

#include "platform/procedures.h"

namespace {

// Not an owning holder: that would free the module while this DLL is being unloaded, under the loader lock.
HMODULE g_module = nullptr;
void(__cdecl* g_init)(const void* engineCoreLibrary, uint32_t argument) = nullptr;
void(__cdecl* g_deinit)() = nullptr;

}  // namespace

void StartVcSdk(const void* engineCoreLibrary, uint32_t argument) {
  // An open that failed, and was not followed by a close, has left it loaded.
  if (!g_module) g_module = LoadLibraryA("vcsdk.dll");
  if (!g_module) return;
  BindProcedure(g_module, "InitVcSdk", g_init);
  BindProcedure(g_module, "DeinitVcSdk", g_deinit);
  if (g_init) g_init(engineCoreLibrary, argument);
}

void StopVcSdk() {
  if (g_deinit) g_deinit();
  if (g_module) FreeLibrary(std::exchange(g_module, nullptr));
  g_init = nullptr;
  g_deinit = nullptr;
}
