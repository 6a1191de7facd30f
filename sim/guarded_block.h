#pragma once

#include <cstdint>
#include <span>

namespace sim {

// Memory that ends at an inaccessible page, so that one byte too many is a crash. It starts out full of garbage.
class GuardedBlock {
 public:
  explicit GuardedBlock(size_t size);
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;
  ~GuardedBlock();

  std::span<uint8_t> Contents() const { return contents; }

  // Copies `bytes` to the very end of the block and returns where they begin.
  uint8_t* PlaceAtEnd(std::span<const uint8_t> bytes);

  // Makes the whole block inaccessible, and keeps its addresses from being used again.
  void Revoke();

 private:
  uint8_t* base;
  std::span<uint8_t> contents;
};

}  // namespace sim
