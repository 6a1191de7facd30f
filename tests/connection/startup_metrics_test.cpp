#include <bit>

#include "sim/sample_data.h"
#include "tests/connection/connection_test.h"

namespace {

using sim::Put;
using sim::PutText;

class StartupMetrics : public ConnectionTest {
 protected:
  StartupMetrics() {
    // The engine's process was created at 10,000,000 ms after 1970.
    Keep(REPLACE_IMPORT(dll, GetProcessTimes, [](auto, HANDLE, FILETIME* created, auto...) {
      *created = std::bit_cast<FILETIME>(uint64_t{116'444'836'000'000'000});
      return TRUE;
    }));
    engine.time = 0x5'0000'0006;
  }

  void FirstPoll(uint8_t version) {
    if (engine.LiveBlocks() != 0) Close();
    Connect(version);
    hgm.TakePackets();
    TakeCalls();
    engine.Poll();
  }

  // The fields of the packet that a delivered record gives; empty when it gives none.
  std::string Deliver(const Bytes& record) {
    EXPECT_EQ(engine.Set(40, record), 0u);
    engine.Poll();
    EXPECT_EQ(engine.Poll(), 21u);
    const auto packets = hgm.TakePackets();
    return packets.empty() ? "" : packets.front().fields;
  }
};

TEST_F(StartupMetrics, TheLayoutFollowsTheVersion) {
  engine.serverSection = {{"Launcher", "Tevo"}, {"InitialProgram", "\xFC"}, {"RECD", "0"}};
  FirstPoll(1);
  EXPECT_EQ(TakeBytes(), Hex("16 00 09 00  01 04  03 00 0E 00  11 00 01 05  C3 BC 00  01 00 00 00 03"));
  engine.startupFlag = 9;
  FirstPoll(2);
  EXPECT_EQ(TakeBytes(),
            Hex("1F 00 09 00  00 00  03 00 12 00  1A 00 01 05  05 00 15 00  C3 BC 00  54 65 76 6F 00  01 00 00 00 03"));
  engine.serverSection = {};
  FirstPoll(3);
  EXPECT_EQ(TakeBytes(),
            Hex("1E 00 09 00  00 00  01 00 12 00  14 00 02 05  01 00 13 00  00  00  05 00 00 00 10  06 00 00 00 11"));
  EXPECT_EQ(engine.Poll(), 21u);
}

TEST_F(StartupMetrics, EverySettingHasItsTag) {
  engine.serverSection = {{"Launcher", "RB"},
                          {"RECD", "30"},
                          {"CFDCD", "120"},
                          {"COCD", "20"},
                          {"AECD", "10"},
                          {"REWD", "40"},
                          {"NRWD", "60"},
                          {"TRWD", "70"},
                          {"LPWD", "80"},
                          {"BUCC", "130"},
                          {"startIFDCD", "9999000"},
                          {"endIFDCD", "9999089"},
                          {"startSCD", "9998000"}};
  FirstPoll(2);
  EXPECT_THAT(TakePackets(), ElementsAre(R"(start-up metrics: flag 1, type 0, program "", launcher "RB", values)"
                                         " 9=90 12=121 2=21 1=11 3=31 4=41 6=61 7=71 8=81 13=130"));
  EXPECT_THAT(TakeCalls(),
              ElementsAre("query 72", "read Launcher", "read InitialProgram", "read RECD", "read CFDCD", "read COCD",
                          "read AECD", "read REWD", "read NRWD", "read TRWD", "read LPWD", "read BUCC",
                          "read startIFDCD", "read endIFDCD", "read startSCD", "reserve", "header", "write", "flush"));
}

TEST_F(StartupMetrics, ALaunchTooLongBeforeTheProcessIsOutdated) {
  struct Case {
    const char *launcher, *startScd, *startIfdcd, *endIfdcd, *expected;
  };
  for (const Case& c : {
           Case{"Quelbox", "9280000", "0", "0", R"("Quelbox", values 13=1)"},
           Case{"Quelbox", "9279999", "0", "0", R"("Outdated", values)"},
           Case{"quelbox", "9279999", "0", "0", R"("Outdated", values)"},
           Case{"Quelbox", "10000001", "9879999", "9880000", R"("Quelbox", values 9=2 13=1)"},
           Case{"Quelbox", "0", "9879998", "9879999", R"("Outdated", values)"},
           Case{"Quelbox", "0", "9400000", "9999999", R"("Quelbox", values 9=600000 13=1)"},
           Case{"Quelbox", "0", "9399999", "9999999", R"("Outdated", values)"},
           Case{"Quelbox", "0", "2", "1", R"("Quelbox", values 13=1)"},
           Case{"Quelboxer", "0", "1", "2", R"("", values 9=2 13=1)"},
       }) {
    engine.serverSection = {{"Launcher", c.launcher},
                            {"startSCD", c.startScd},
                            {"startIFDCD", c.startIfdcd},
                            {"endIFDCD", c.endIfdcd},
                            {"BUCC", "1"}};
    FirstPoll(2);
    EXPECT_THAT(TakePackets(), ElementsAre(testing::EndsWith(c.expected))) << c.startScd << ' ' << c.startIfdcd;
  }
}

TEST_F(StartupMetrics, ADeliveredRecordIsPreparedAndSent) {
  ConnectQuietly(3);
  Bytes record(432);
  Put<uint64_t>(record, 8, 1000);
  Put<uint64_t>(record, 16, 1999);
  Put<uint64_t>(record, 32, 900);
  Put<uint64_t>(record, 40, 100);
  Put<uint64_t>(record, 48, 149);
  Put<uint64_t>(record, 64, 1);
  Put<uint32_t>(record, 100, 8);
  Put<uint32_t>(record, 108, 5);
  Put<uint32_t>(record, 412, 11);
  Put<uint64_t>(record, 424, 0xE'0000'000F);
  PutText(record, 120, "app");
  PutText(record, 376, std::string(32, 'x'));
  engine.Set(40, sim::SampleLaunchRecord());
  EXPECT_EQ(Deliver(record),
            R"(flag 1, type 0, program "app", launcher "", values 0=1100 9=50 10=1000 8=8 14=14 15=15 16=5 17=6)");

  Put<uint64_t>(record, 24, 1500);
  Put<uint32_t>(record, 408, 7);
  EXPECT_THAT(Deliver(record), HasSubstr("values 0=500 9=7 10=1000"));
  PutText(record, 120, std::string(255, 'p'));
  EXPECT_THAT(Deliver(record), HasSubstr(std::string(255, 'p')));
}

TEST_F(StartupMetrics, AnUnusableRecordIsDropped) {
  Refuse("query 72", 77);
  FirstPoll(3);
  EXPECT_EQ(engine.Poll(), 21u);
  EXPECT_THAT(TakeCalls(), ElementsAre("query 72"));

  EXPECT_EQ(Deliver(Bytes(432)), "");
  for (const std::string& program : {std::string(256, 'p'), std::string(255, '\xFC')}) {
    Bytes record = sim::SampleLaunchRecord();
    PutText(record, 120, program);
    EXPECT_EQ(Deliver(record), "");
  }
}

TEST_F(StartupMetrics, OneThatOnlyFitsAloneWaitsForTheNextPoll) {
  ConnectQuietly(2);
  Bytes record = sim::SampleLaunchRecord();
  PutText(record, 120, std::string(235, '\xFC'));
  engine.Set(40, record);
  engine.AutoReconnect();
  engine.Poll();
  EXPECT_EQ(TakeBytes(), Hex("06 00 08 00 01 01"));
  engine.Poll();
  EXPECT_EQ(TakeBytes().size(), 504u);
}

TEST_F(StartupMetrics, SurvivesAFullOutputButNoOtherFailure) {
  const struct {
    const char* step;
    uint32_t refusal, result, packets;
  } cases[] = {
      {"reserve", 1016, 30, 1}, {"reserve", 77, 77, 0}, {"reserve", 30, 30, 0},   {"header", 30, 30, 0},
      {"write", 30, 30, 0},     {"flush", 30, 30, 0},   {"flush", 1016, 1016, 0},
  };
  for (const auto& [step, refusal, result, packets] : cases) {
    SCOPED_TRACE(testing::Message() << step << ' ' << refusal);
    FirstPoll(3);
    hgm.TakePackets();
    engine.Set(40, sim::SampleLaunchRecord());
    Refuse(step, refusal);
    EXPECT_EQ(engine.Poll(), result);
    Refuse(step, 0);
    engine.Poll();
    engine.Poll();
    EXPECT_EQ(TakePackets().size(), packets);
  }
}

}  // namespace
