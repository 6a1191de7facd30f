#include "tests/connection/connection_test.h"

namespace {

constexpr uint32_t kAbsent = 0xFFFFFFFF;

class RoundTrip : public ConnectionTest {
 protected:
  // The settings use up sequence 0, so the first ping is number 1.
  void Start(uint8_t version = 3, uint16_t ownPing = 1) {
    ConnectQuietly(version);
    engine.Deliver(Hgm::Settings({{Hgm::kPingInterval, 30}, {Hgm::kOwnPing, ownPing}}));
    engine.Poll();
  }

  // What travels with the next ping, the ping included.
  Bytes NextPing() {
    engine.tick += 30'001;
    engine.Poll();
    engine.Poll();
    return TakeBytes();
  }

  void Complete(uint8_t sequence, uint32_t after,
                const std::array<uint32_t, 5>& values = {kAbsent, kAbsent, kAbsent, kAbsent, kAbsent}) {
    engine.tick += after;
    engine.CompleteRoundTrip(sequence, values);
  }
};

TEST_F(RoundTrip, APingIsAnnouncedThenWaitsForTheEngine) {
  EnableTracing();
  Start(3, /*ownPing=*/0);
  engine.tick += 30'000;
  engine.Poll();
  EXPECT_THAT(TakeCalls(), IsEmpty());

  engine.tick += 1;
  Refuse("set 75", 77);
  engine.Poll();
  Refuse("set 75", 0);
  engine.Poll();
  engine.mayPing = 0;
  engine.Poll();
  engine.mayPing = 1;
  Refuse("query 75", 77);
  EXPECT_EQ(engine.Poll(), 21u);
  EXPECT_THAT(TakeCalls(), ElementsAre("set 75", "set 75", "query 75", "query 75"));
  EXPECT_THAT(traces->Texts("info"), Contains(HasSubstr("asked to ping")).Times(1));

  Refuse("query 75", 0);
  Refuse("reserve", 1016);
  EXPECT_EQ(engine.Poll(), 30u);
  Refuse("reserve", 0);
  EXPECT_EQ(engine.Poll(), 0u);
  EXPECT_EQ(engine.Poll(), 21u);
  EXPECT_EQ(TakeBytes(), Hex("05 00 05 00 01"));
}

TEST_F(RoundTrip, AnOwnPingDoesNotAskAndIntervalZeroEndsThePings) {
  Start();
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 01"));
  EXPECT_THAT(TakeCalls(), ElementsAre("set 75", "reserve", "header", "write", "flush"));
  engine.Deliver(Hgm::Settings({{Hgm::kPingInterval, 0}}));
  EXPECT_THAT(NextPing(), IsEmpty());
  EXPECT_THAT(TakeCalls(), IsEmpty());
}

TEST_F(RoundTrip, PingsPauseUntilTheTickHasWrapped) {
  engine.tick = 4'294'960'000;
  Start();
  engine.tick = 4'294'967'000;
  engine.Poll();
  engine.tick = 100'000;
  engine.Poll();
  EXPECT_THAT(TakeCalls(), IsEmpty());
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 01"));
}

TEST_F(RoundTrip, IsReportedOnceWithTheNextPacket) {
  Start();
  NextPing();
  Complete(1, 300, {0x11, 0x22, kAbsent, 0x44, 0x55});
  EXPECT_EQ(engine.Poll(), 21u);
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 02  21 00 07 00  2C 01 00 00 01  04 0D 00 05 "
                            "22 00 00 00 00  11 00 00 00 01  44 00 00 00 03  55 00 00 00 04"));
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 03"));
}

TEST_F(RoundTrip, AStalledLinkReadsAsTheLongestTimeAndVersionOneGetsNoValues) {
  Start(1);
  NextPing();
  Complete(1, 65'536 + 5, {1, 2, 3, 4, 5});
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 02  09 00 07 00  FF FF 00 00 01"));
}

TEST_F(RoundTrip, OnlyOutstandingPingsAmongTheLastFourCount) {
  Start(2);
  for (int i = 0; i < 6; ++i) NextPing();
  Complete(2, 10);
  engine.Deliver(Hgm::PingEcho(6));
  Complete(6, 10);
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 07"));

  Complete(7, 10);
  Complete(7, 10);
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 08  0D 00 07 00  0A 00 00 00 07  00 0D 00 05"));
  Complete(5, 0);
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 09  0D 00 07 00  FF FF 00 00 05  00 0D 00 05"));
}

TEST_F(RoundTrip, AMeasurementThatArrivesDuringTheWriteIsKept) {
  Start(1);
  NextPing();
  NextPing();
  Complete(1, 1);
  During("flush", [&] { Complete(2, 1); });
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 03  09 00 07 00  32 75 00 00 01"));
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 04  09 00 07 00  33 75 00 00 02"));
}

TEST_F(RoundTrip, ACallbackAfterCloseTouchesNothing) {
  Start();
  NextPing();
  Close();
  // The instance's page is inaccessible by now.
  Complete(1, 10);
  engine.AutoReconnect();
  ConnectQuietly(3);
  EXPECT_EQ(engine.Poll(), 21u);
}

TEST_F(RoundTrip, APingThatIsBackBeforeItsWriteHasReturnedIsMeasuredOnce) {
  Start(1);
  During("flush", [&] {
    Complete(1, 3);
    Complete(1, 10);
  });
  NextPing();
  Complete(1, 100);
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 02  09 00 07 00  03 00 00 00 01"));
}

TEST_F(RoundTrip, APingThatHasNotLeftGivesNoRoundTrip) {
  Start(1);
  // Three slots that were never used, the next sequence's among them.
  for (const uint8_t sequence : {1, 254, 255}) Complete(sequence, 10);
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 01"));

  // The next sequence, whose slot holds a ping that is still out.
  for (int i = 0; i < 3; ++i) NextPing();
  Complete(5, 10);
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 05"));

  // A ping that poll has gathered, but is not writing yet.
  engine.tick += 30'001;
  engine.Poll();
  engine.Set(80, Bytes(Engine::kLogonRecordSize));
  During("query 118", [&] { Complete(6, 10); });
  engine.Poll();
  EXPECT_EQ(TakeBytes(), Hex("05 00 05 00 06"));
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 07"));
}

TEST_F(RoundTrip, ARefusedPingGivesNoRoundTripUntilItHasBeenSentAgain) {
  for (const auto& [step, backDuringTheWrite] : {std::pair{"reserve", false}, {"reserve", true}, {"flush", true}}) {
    SCOPED_TRACE(testing::Message() << step << ' ' << backDuringTheWrite);
    Start(1);
    NextPing();
    Complete(1, 7);
    Refuse(step, 1016);
    if (backDuringTheWrite) During(step, [&] { Complete(2, 10); });
    NextPing();
    Complete(2, 10);

    Refuse(step, 0);
    engine.Poll();
    EXPECT_EQ(TakeBytes(), Hex("05 00 05 00 02  09 00 07 00  07 00 00 00 01"));
    Complete(2, 4);
    EXPECT_EQ(NextPing(), Hex("05 00 05 00 03  09 00 07 00  04 00 00 00 02"));
    Close();
  }
}

TEST_F(RoundTrip, ADeadlineJustBeforeTheWrapIsDueJustAfterIt) {
  engine.tick = 0xFFFF'FFF0 - 30'000;
  Start();
  engine.tick += 100;
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 01"));
}

TEST_F(RoundTrip, ASettingOfAnUnknownTypeIsSkipped) {
  ConnectQuietly(3);
  engine.Deliver(
      Hex("1F 00 03 00  08 00 03 00  05 00 05 00 01  0C 00 FF 00 00 00 00 00 00 00 00 00  06 00 00 00 1E 00"));
  EXPECT_EQ(engine.Poll(), 21u);
  EXPECT_EQ(NextPing(), Hex("05 00 05 00 01"));
}

}  // namespace
