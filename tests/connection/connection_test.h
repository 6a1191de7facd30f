#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "sim/simulation.h"
#include "tests/support/hex.h"

using sim::Bytes;
using sim::Engine;
using sim::Hgm;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// The shipping DLL, unless the command line names another with --dll=NAME.
extern const char* g_dllName;

// Each test has the DLL freshly loaded, and fails when the engine or the HGM has found fault with it.
class ConnectionTest : public testing::Test, public sim::Simulation {
 protected:
  explicit ConnectionTest(const char* dllName = g_dllName);
  void TearDown() override;

  // Connects, and gets the start-up packet and everything before it out of the way.
  void ConnectQuietly(uint8_t version);

  // Takes a freshly opened instance to one of its five states.
  void EnterState(int state, uint8_t version);

  // Everything that the HGM has received since the last time.
  Bytes TakeBytes();
  // The same by packet, as "name: fields".
  std::vector<std::string> TakePackets();
  std::vector<std::string> TakeMessageTexts();

  // The driver's calls into the engine since the last time.
  std::vector<std::string> TakeCalls();
  // From now on the engine refuses that call with `code`; 0 ends it.
  void Refuse(const std::string& call, uint32_t code);
  // Runs `action` inside the engine, once, the next time the driver makes that call.
  void During(const std::string& call, std::function<void()> action);

 private:
  std::mutex callsLock;
  std::vector<std::string> calls;
  std::map<std::string, uint32_t> refusals;
  std::map<std::string, std::function<void()>> actions;
};
