#pragma once

#include <windows.h>

#include <iphlpapi.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "tests/connection/connection_test.h"

// The source of a test's random choices. It prints its seed first, so that a crash shows it too.
class Dice {
 public:
  Dice() {
    const char* chosen = std::getenv("SEED");
    const unsigned seed = chosen ? std::stoul(chosen) : 1;
    std::printf("To repeat these random choices: SEED=%u ./dev test\n", seed);
    std::fflush(stdout);
    generator.seed(seed);
  }

  size_t Below(size_t limit) { return generator() % limit; }
  const auto& Pick(const auto& choices) { return choices[Below(std::size(choices))]; }

 private:
  std::minstd_rand generator;
};

// For tests that make very many calls: the engine keeps no list of them, and the adapter list, which takes Wine
// milliseconds to put together, is a fixed one.
class SafetyTest : public ConnectionTest {
 protected:
  explicit SafetyTest(const char* dllName = g_dllName) : ConnectionTest(dllName) {
    engine.intercept = nullptr;
    Keep(REPLACE_IMPORT(dll, GetAdaptersInfo, [](auto, IP_ADAPTER_INFO* adapter, ULONG*) {
      std::strcpy(adapter->Description, "Simulated adapter");
      return ULONG{ERROR_SUCCESS};
    }));
  }

  // Drops what the HGM has received, and returns the number of packets.
  size_t Drain() {
    hgm.TakeMessages();
    return hgm.TakePackets().size();
  }
};
