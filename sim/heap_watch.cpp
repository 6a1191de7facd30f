#include "sim/heap_watch.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "sim/simulation.h"

namespace sim {
namespace {

HeapWatch* g_watch = nullptr;

}  // namespace

HeapWatch::HeapWatch(Simulation& simulation) {
  g_watch = this;
  const HMODULE dll = simulation.dll;
  imports = {
      ImportReplacement(FindImport(dll, "malloc"), reinterpret_cast<void*>(&OnMalloc)),
      REPLACE_IMPORT(dll, calloc,
                     [this](auto original, size_t count, size_t size) {
                       return Remember(original(count, size), {count * size, false});
                     }),
      REPLACE_IMPORT(dll, realloc,
                     [this](auto original, void* address, size_t size) {
                       Forget(address);
                       return Remember(original(address, size), {size, false});
                     }),
      REPLACE_IMPORT(dll, free,
                     [this](auto original, void* address) {
                       Forget(address);
                       original(address);
                     }),
  };

  // The stripped DLL does not say where its operator new is. The copy of this text is the first thing it allocates.
  simulation.engine.SendJson(0, R"("a text too long to be kept inside a std::string")");
  if (!operatorNew) throw std::logic_error("the DLL's operator new did not show itself");
}

void* HeapWatch::OnMalloc(size_t size) {
  const void* caller = __builtin_return_address(0);
  if (!g_watch->operatorNew) g_watch->operatorNew = caller;
  const bool isCpp = caller == g_watch->operatorNew;
  return isCpp && g_watch->ShouldFail() ? nullptr : g_watch->Remember(std::malloc(size), {size, isCpp});
}

HeapWatch::Figures HeapWatch::Now() {
  std::lock_guard lock(monitor);
  return figures;
}

void HeapWatch::FailAfter(size_t successes, size_t failures) {
  std::lock_guard lock(monitor);
  successesLeft = successes;
  failuresLeft = failures;
  hasFailed = false;
}

bool HeapWatch::HasFailed() {
  std::lock_guard lock(monitor);
  return hasFailed;
}

bool HeapWatch::ShouldFail() {
  std::lock_guard lock(monitor);
  if (failuresLeft == 0) return false;
  if (successesLeft != 0) {
    --successesLeft;
    return false;
  }
  --failuresLeft;
  return hasFailed = true;
}

void* HeapWatch::Remember(void* address, Block block) {
  if (!address) return nullptr;
  std::lock_guard lock(monitor);
  blocks[address] = block;
  ++figures.allocations;
  ++figures.liveBlocks;
  figures.liveCppBlocks += block.isCpp;
  figures.liveBytes += block.size;
  figures.peakBytes = std::max(figures.peakBytes, figures.liveBytes);
  return address;
}

void HeapWatch::Forget(void* address) {
  std::lock_guard lock(monitor);
  const auto entry = blocks.extract(address);
  if (!entry) return;
  --figures.liveBlocks;
  figures.liveCppBlocks -= entry.mapped().isCpp;
  figures.liveBytes -= entry.mapped().size;
}

}  // namespace sim
