#pragma once

#include <windows.h>

#include "sim/import_replacement.h"

namespace sim {

// Stands in for RoGetAgileReference, whose call ends the process under Wine. The reference keeps its object alive and
// resolves to the object itself, without marshalling: right for as long as all threads share one apartment.
// One at a time.
[[nodiscard]] ImportReplacement ReplaceAgileReference(HMODULE module);

}  // namespace sim
