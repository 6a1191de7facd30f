#include "tests/connection/connection_test.h"

#include <string_view>
#include <utility>

const char* g_dllName = sim::Simulation::kShippingDll;

ConnectionTest::ConnectionTest(const char* dllName) : Simulation(dllName) {
  engine.intercept = [this](const std::string& call) {
    std::unique_lock lock(callsLock);
    calls.push_back(call);
    const uint32_t refusal = refusals[call];
    const auto action = std::exchange(actions[call], nullptr);
    lock.unlock();
    if (action) action();
    return refusal;
  };
}

void ConnectionTest::TearDown() {
  if (engine.LiveBlocks() != 0) Close();
  EXPECT_EQ(engine.LiveBlocks(), 0u);
  EXPECT_THAT(faults.All(), IsEmpty());
}

void ConnectionTest::ConnectQuietly(uint8_t version) {
  Connect(version);
  engine.Poll();
  hgm.TakePackets();
  hgm.TakeMessages();
  TakeCalls();
  if (traces) traces->Clear();
}

void ConnectionTest::EnterState(int state, uint8_t version) {
  if (state >= 2) engine.Deliver(Hgm::Capabilities(version));
  if (state >= 3) engine.Poll();
  if (state >= 4) engine.Deliver(Hgm::Confirmation(version));
  if (state >= 5) engine.Deliver(Hgm::Settings({{Hgm::kOwnPing, 1}}));
}

Bytes ConnectionTest::TakeBytes() {
  Bytes bytes;
  for (const sim::Packet& packet : hgm.TakePackets()) bytes = bytes + packet.bytes;
  return bytes;
}

std::vector<std::string> ConnectionTest::TakePackets() {
  std::vector<std::string> packets;
  for (const sim::Packet& packet : hgm.TakePackets()) packets.push_back(packet.name + ": " + packet.fields);
  return packets;
}

std::vector<std::string> ConnectionTest::TakeMessageTexts() {
  std::vector<std::string> texts;
  for (const sim::Message& message : hgm.TakeMessages()) texts.push_back(message.text);
  return texts;
}

std::vector<std::string> ConnectionTest::TakeCalls() {
  std::lock_guard lock(callsLock);
  return std::exchange(calls, {});
}

void ConnectionTest::Refuse(const std::string& call, uint32_t code) {
  std::lock_guard lock(callsLock);
  refusals[call] = code;
}

void ConnectionTest::During(const std::string& call, std::function<void()> action) {
  std::lock_guard lock(callsLock);
  actions[call] = std::move(action);
}

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  constexpr std::string_view kOption = "--dll=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kOption)) g_dllName = argv[1] + kOption.size();
  return RUN_ALL_TESTS();
}
