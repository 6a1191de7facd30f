#pragma once

#include <windows.h>

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "sim/import_replacement.h"
#include "sim/monitor.h"

namespace sim {

class Simulation;

// Follows what the DLL takes from the C heap from now on, and makes its C++ allocations fail. Construct it while no
// connection is open, and one at a time.
class HeapWatch {
 public:
  struct Figures {
    size_t allocations = 0;  // ever made
    size_t liveBlocks = 0;
    size_t liveCppBlocks = 0;  // the others are mostly the runtime's, which keeps some for good
    size_t liveBytes = 0;
    size_t peakBytes = 0;
  };

  explicit HeapWatch(Simulation& simulation);

  Figures Now();

  // After `successes` more C++ allocations, the next `failures` fail.
  void FailAfter(size_t successes, size_t failures);
  bool HasFailed();

 private:
  struct Block {
    size_t size;
    bool isCpp;
  };

  static void* __cdecl OnMalloc(size_t size);
  bool ShouldFail();
  void* Remember(void* address, Block block);
  void Forget(void* address);

  Monitor monitor;
  const void* operatorNew = nullptr;  // the place in it that calls malloc
  size_t successesLeft = 0;
  size_t failuresLeft = 0;
  bool hasFailed = false;
  Figures figures;
  std::unordered_map<void*, Block> blocks;
  std::vector<ImportReplacement> imports;
};

}  // namespace sim
