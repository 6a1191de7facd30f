#pragma once

#include <windows.h>

#include "sim/import_replacement.h"

// Counts the registry keys that the test program opens and has not closed. Start it after any sim::RegistryKey.
class OpenKeyCounter {
 public:
  OpenKeyCounter() {
    opening = REPLACE_IMPORT(sim::ThisProgram(), RegOpenKeyExW, [this](auto original, auto... arguments) {
      const LSTATUS status = original(arguments...);
      if (status == ERROR_SUCCESS) ++count;
      return status;
    });
    closing = REPLACE_IMPORT(sim::ThisProgram(), RegCloseKey, [this](auto original, HKEY key) {
      --count;
      return original(key);
    });
  }

  int Count() const { return count; }

 private:
  int count = 0;
  sim::ImportReplacement opening;
  sim::ImportReplacement closing;
};
