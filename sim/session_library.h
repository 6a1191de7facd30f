#pragma once

#include <cstdint>

#include "sim/registry_key.h"

namespace sim {

// For its lifetime the registry's install folder is the one in which the build leaves the stand-in "kpapi.dll". Every
// process of the prefix sees that.
class SessionLibrary {
 public:
  // What the stand-in answers.
  static constexpr uint32_t kSessionId = 7;
  static constexpr char kClientName[] = "SIM-CLIENT";
  static constexpr wchar_t kWideClientName[] = L"SIM-CLIENT";

  SessionLibrary();

 private:
  RegistryKey installKey;
};

}  // namespace sim
