#include "sim/guarded_block.h"

#include <windows.h>

#include <algorithm>
#include <new>

#include "sim/bytes.h"

namespace sim {
namespace {

constexpr size_t kPageSize = 4096;
constexpr uint8_t kGarbage = 0xA5;

}  // namespace

GuardedBlock::GuardedBlock(size_t size) {
  const size_t accessible = (size / kPageSize + 1) * kPageSize;
  base = static_cast<uint8_t*>(VirtualAlloc(nullptr, accessible + kPageSize, MEM_RESERVE, PAGE_NOACCESS));
  if (!base || !VirtualAlloc(base, accessible, MEM_COMMIT, PAGE_READWRITE)) throw std::bad_alloc();
  contents = {base + accessible - size, size};
  std::ranges::fill(contents, kGarbage);
}

GuardedBlock::~GuardedBlock() { VirtualFree(base, 0, MEM_RELEASE); }

uint8_t* GuardedBlock::PlaceAtEnd(std::span<const uint8_t> bytes) {
  RequireInside(contents.size(), 0, bytes.size());
  const auto place = contents.last(bytes.size());
  std::ranges::copy(bytes, place.begin());
  return place.data();
}

void GuardedBlock::Revoke() { VirtualFree(base, 0, MEM_DECOMMIT); }

}  // namespace sim
