// Every input ends at an inaccessible page, and the HGM decodes all that the driver sends meanwhile.

#include <objbase.h>

#include "sim/sample_data.h"
#include "tests/connection/safety_test.h"

namespace {

class SafetyFromHostileInput : public SafetyTest, public testing::WithParamInterface<const char*> {
 protected:
  SafetyFromHostileInput() : SafetyTest(GetParam()) {
    // These make an open slow, and no input reaches them.
    Keep(REPLACE_IMPORT(dll, CoInitializeEx, [](auto...) { return E_FAIL; }));
    Keep(REPLACE_IMPORT(dll, LoadLibraryA, [](auto...) { return HMODULE{}; }));
  }

  Bytes Mutated(Bytes bytes) {
    static constexpr uint8_t kEdges[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, '"', 0x7F, 0x80, 0xFE, 0xFF};
    for (size_t changes = dice.Below(4); changes != 0 && !bytes.empty(); --changes) {
      const size_t place = dice.Below(bytes.size());
      switch (dice.Below(6)) {
        case 0:
          bytes.resize(place);
          break;
        case 1:
          bytes.insert(bytes.begin() + place, 1 + dice.Below(8), dice.Pick(kEdges));
          break;
        case 2:
          std::fill_n(bytes.begin() + place, dice.Below(bytes.size() - place) + 1, dice.Pick(kEdges));
          break;
        case 3:
          bytes[place] = dice.Below(256);
          break;
        default:
          bytes[place] = dice.Pick(kEdges);
      }
    }
    return bytes;
  }

  Bytes HostilePacket() {
    static const Bytes kSound[] = {
        Hgm::Capabilities(5),
        Hgm::Confirmation(5),
        Hgm::Settings(
            {{Hgm::kPingInterval, 1}, {Hgm::kOwnPing, 1}, {Hgm::kMetricsInterval, 9}, {Hgm::kProbeInterval, 7}}),
        Hgm::PingEcho(1),
        Hex("0C 00 0C 00  00 00 04 00  74 65 78 74"),
    };
    Bytes packet = Mutated(dice.Pick(kSound));
    // With a header that fits, the damage gets as far as the handlers.
    if (packet.size() >= 2 && dice.Below(4) != 0) sim::Put<uint16_t>(packet, 0, packet.size());
    return packet;
  }

  Dice dice;
};

TEST_P(SafetyFromHostileInput, AMillionChannelBuffersAcrossTheFiveStates) {
  constexpr int kConnections = 5000;
  constexpr int kBuffersEach = 200;
  size_t packets = 0;
  for (int connection = 0; connection < kConnections; ++connection) {
    ASSERT_EQ(Open(), 0u);
    const uint8_t version = dice.Below(7);
    EnterState(connection % 5 + 1, version);
    for (int i = 0; i < kBuffersEach; ++i) {
      engine.Deliver(dice.Below(4) == 0 ? HostilePacket() + HostilePacket() : HostilePacket());
      engine.tick += 600;
      engine.Poll();
    }
    ASSERT_EQ(Close(), 0u);
    packets += Drain();
  }
  EXPECT_GT(packets, size_t{kConnections});
}

TEST_P(SafetyFromHostileInput, RecordsOfEverySetClass) {
  constexpr int kRecordsPerVersion = 8000;
  const std::pair<uint32_t, Bytes> sound[] = {
      {40, sim::SampleLaunchRecord()},
      {80, sim::SampleLogonRecord()},
      {83, Hex("01 00 00 00  00 00 00 00")},
      {84, Hex("01 00 00 00  4F 01 00 00") +
               BytesOf(R"({"a":[1,2.5e3,null,true],"b\u00fc":")" + std::string(297, 'x') + "\"}")},
  };
  // An approval gets as far as asking for the address.
  engine.intercept = [](const std::string& call) { return call == "query 120"; };

  std::map<uint32_t, size_t> packets;
  for (uint8_t version = 1; version <= 5; ++version) {
    Connect(version);
    for (int i = 0; i < kRecordsPerVersion; ++i) {
      const auto& [infoClass, original] = dice.Pick(sound);
      const Bytes record = Mutated(original);
      if (infoClass == 80 && record.size() >= Engine::kLogonRecordSize) engine.logonRecord = record;
      ASSERT_THAT(engine.Set(infoClass, record), testing::AnyOf(0u, 1043u));
      engine.Poll();
      packets[infoClass] += Drain();
    }
    ASSERT_EQ(Close(), 0u);
  }
  for (const auto& [infoClass, count] : packets) EXPECT_GT(count, 100u) << "class " << infoClass;
}

INSTANTIATE_TEST_SUITE_P(Safety, SafetyFromHostileInput, testing::Values("vdoxel.dll", "vdoxel_checked.dll"),
                         [](const auto& dll) { return dll.index == 0 ? "Shipping" : "WithTraps"; });

}  // namespace
