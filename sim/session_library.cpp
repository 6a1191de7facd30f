/*
 * Points the registry's install location at the product folder beside the program.
 */
#include "sim/session_library.h"

#include "sim/paths.h"

namespace sim {

SessionLibrary::SessionLibrary() : installKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Install") {
  installKey.SetText(L"Location", (ProgramFolder() / L"product\\").wstring());
}

}  // namespace sim
