// Stands in for the engine's optional companion library: tells the simulated engine of each call, through the table
// that the driver passed on.

#include <cstdint>

namespace {

using Tell = void(__cdecl*)(const char* call, uint32_t argument);
const Tell* g_engine = nullptr;
uint32_t g_argument = 0;

}  // namespace

extern "C" __declspec(dllexport) void InitVcSdk(const Tell* engine, uint32_t argument) {
  g_engine = engine;
  g_argument = argument;
  if (g_engine) (*g_engine)("InitVcSdk", g_argument);
}

extern "C" __declspec(dllexport) void DeinitVcSdk() {
  if (g_engine) (*g_engine)("DeinitVcSdk", g_argument);
}
