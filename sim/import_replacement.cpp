#include "sim/import_replacement.h"

#include <cstring>
#include <string>

namespace sim {
namespace {

// Does nothing when the module has been unloaded meanwhile.
void WriteSlot(void** slot, void* value) {
  MEMORY_BASIC_INFORMATION region{};
  DWORD protection = 0;
  if (!VirtualQuery(slot, &region, sizeof region) || region.Type != MEM_IMAGE) return;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return;
  InterlockedExchangePointer(slot, value);
  VirtualProtect(slot, sizeof *slot, protection, &protection);
}

}  // namespace

void** FindImport(HMODULE module, const char* name) {
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* headers = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const DWORD imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports); library->Name; ++library) {
    auto* slot = reinterpret_cast<void**>(base + library->FirstThunk);
    for (auto* entry = reinterpret_cast<DWORD*>(base + library->OriginalFirstThunk); *entry; ++entry, ++slot) {
      if (IMAGE_SNAP_BY_ORDINAL(*entry)) continue;
      const auto* imported = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + *entry);
      if (std::strcmp(reinterpret_cast<const char*>(imported->Name), name) == 0) return slot;
    }
  }
  throw std::logic_error(std::string("the module does not import ") + name);
}

ImportReplacement::ImportReplacement(void** slot, void* replacement, std::shared_ptr<void> state)
    : state(std::move(state)), restorer(nullptr, [slot, original = *slot](void*) { WriteSlot(slot, original); }) {
  WriteSlot(slot, replacement);
}

}  // namespace sim
