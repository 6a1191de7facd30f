#include "drivers/vd/vdoxel/dll/engine/libraries.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr std::array kLibraryNames = {
    "VRNMEM", "VRNMODULE", "VRNCLIB",       "VRNMOUSE", "VRNTMR",  "VRNLOG",   "VRNMEMINI", "VRNKBD", "VRNOS",
    "VRNWND", "VRNENG",    "VP.LIB.SUBLST", "VRNFILE",  "VRNPATH", "VRNGRAPH", "VRNSCA",    "VRNMMA",
};

consteval size_t IndexOf(std::string_view name) {
  return std::find(kLibraryNames.begin(), kLibraryNames.end(), name) - kLibraryNames.begin();
}

constexpr size_t kMemory = IndexOf("VRNMEM");
constexpr size_t kSystem = IndexOf("VRNOS");
constexpr size_t kSettings = IndexOf("VRNMEMINI");
constexpr size_t kCore = IndexOf("VRNENG");

const EngineProcedureTable* g_engineProcedures = nullptr;
std::array<const void*, kLibraryNames.size()> g_libraries{};

}  // namespace

void SetEngineProcedureTable(const EngineProcedureTable* table) { g_engineProcedures = table; }

const EngineProcedureTable* GetEngineProcedureTable() { return g_engineProcedures; }

void BindEngineLibraries() {
  for (size_t i = 0; i < kLibraryNames.size(); ++i) {
    const void* table = nullptr;
    if (g_engineProcedures) g_engineProcedures->findLibrary(kLibraryNames[i], 0, &table);
    g_libraries[i] = table;
  }
}

bool HasRequiredLibraries() { return g_libraries[kMemory] && g_libraries[kSystem] && g_libraries[kSettings]; }

const MemoryLibrary& EngineMemory() { return *static_cast<const MemoryLibrary*>(g_libraries[kMemory]); }

const SystemLibrary& EngineSystem() { return *static_cast<const SystemLibrary*>(g_libraries[kSystem]); }

const SettingsLibrary& EngineSettings() { return *static_cast<const SettingsLibrary*>(g_libraries[kSettings]); }

const void* EngineCoreLibrary() { return g_libraries[kCore]; }
