#pragma once

// The tables of procedures that the engine lends to its drivers. Entries that this driver never calls have no name.

#include <cstddef>
#include <cstdint>

using UnusedEntry = const void*;

struct EngineProcedureTable {
  UnusedEntry unused0[2];
  uint32_t(__cdecl* findLibrary)(const char* name, uint32_t, const void** table);
};
static_assert(offsetof(EngineProcedureTable, findLibrary) == 2 * sizeof(void*));

struct MemoryLibrary {
  UnusedEntry unused0[2];
  uint32_t(__cdecl* free)(uint32_t pool, void* block);
  uint32_t(__cdecl* allocate)(uint32_t pool, uint32_t size, void** block);
};
static_assert(offsetof(MemoryLibrary, free) == 2 * sizeof(void*) &&
              offsetof(MemoryLibrary, allocate) == 3 * sizeof(void*));

struct SystemLibrary {
  UnusedEntry unused0[5];
  const void* sessionTimeSupport;  // never called: the HGM is told the session id and time only when it is present
  UnusedEntry unused6[6];
  uint32_t(__cdecl* millisecondTick)();
  UnusedEntry unused13;
  uint64_t(__cdecl* currentTime)();  // milliseconds
};
static_assert(offsetof(SystemLibrary, sessionTimeSupport) == 5 * sizeof(void*) &&
              offsetof(SystemLibrary, millisecondTick) == 12 * sizeof(void*) &&
              offsetof(SystemLibrary, currentTime) == 14 * sizeof(void*));

struct SettingsLibrary {
  UnusedEntry unused0[2];
  uint32_t(__cdecl* readText)(const char* section, const char* key, const char* fallback, char* buffer, uint32_t size);
  int32_t(__cdecl* readInteger)(const char* section, const char* key, int32_t fallback);
  UnusedEntry unused4[9];
  uint64_t(__cdecl* readInteger64)(const char* section, const char* key, uint64_t fallback);
};
static_assert(offsetof(SettingsLibrary, readText) == 2 * sizeof(void*) &&
              offsetof(SettingsLibrary, readInteger) == 3 * sizeof(void*) &&
              offsetof(SettingsLibrary, readInteger64) == 13 * sizeof(void*));

void SetEngineProcedureTable(const EngineProcedureTable* table);
const EngineProcedureTable* GetEngineProcedureTable();

// Looks every library up afresh.
void BindEngineLibraries();

// Whether the three libraries below were found. An open fails without them, so they exist while an instance does.
bool HasRequiredLibraries();
const MemoryLibrary& EngineMemory();
const SystemLibrary& EngineSystem();
const SettingsLibrary& EngineSettings();

// "VRNENG", which the driver only passes on; may be null.
const void* EngineCoreLibrary();
