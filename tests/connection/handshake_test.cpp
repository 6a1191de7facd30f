#include <winsock2.h>

#include <ws2tcpip.h>

#include <thread>

#include "sim/session_library.h"
#include "tests/connection/connection_test.h"

namespace {

class Handshake : public ConnectionTest {
 protected:
  Handshake() {
    Keep(REPLACE_IMPORT(dll, gethostname, [this](auto, char* name, int size) {
      if (hostName.size() >= static_cast<size_t>(size)) return SOCKET_ERROR;
      std::strcpy(name, hostName.c_str());
      return 0;
    }));
    Keep(REPLACE_IMPORT(dll, getaddrinfo,
                        [](auto original, auto, auto... rest) { return original("192.0.2.9", rest...); }));
  }

  void Reach(int state) {
    if (engine.LiveBlocks() != 0) Close();
    ASSERT_EQ(Open(), 0u);
    EnterState(state, 3);
    hgm.TakePackets();
  }

  sim::SessionLibrary sessionLibrary;
  std::string hostName = "desk";
};

TEST_F(Handshake, CapabilitiesAreAnsweredInOneWrite) {
  Reach(1);
  EXPECT_EQ(engine.Poll(), 21u);
  engine.Deliver(Hex("0D 00 00 00  08 00 01 00  05 00 01 00 07"));
  TakeCalls();
  EXPECT_EQ(engine.Poll(), 0u);
  EXPECT_THAT(TakeCalls(), ElementsAre("reserve", "header", "write", "flush", "query 74"));
  EXPECT_EQ(TakeBytes(), Hex("0D 00 01 00  08 00 01 00  05 00 01 00 05 "
                             "23 00 04 00  07 00 00 00  00 F1 53 65  05 00 14 00  0A 00 19 00") +
                             BytesOf("desk") + Hex("00") + BytesOf("192.0.2.9") + Hex("00"));
  EXPECT_EQ(engine.Poll(), 21u);
}

TEST_F(Handshake, SessionAndTimeStayZeroWhenTheEngineLacksSupport) {
  engine.systemLibrary[5] = nullptr;
  Reach(2);
  engine.Poll();
  EXPECT_THAT(TakePackets(), Contains(R"(client information: session 0, time 0, host "desk", address "192.0.2.9")"));
}

TEST_F(Handshake, TheLastVersionOfTheFirstListCounts) {
  for (const auto& [list, version] : {
           std::pair{"12 00 00 00  08 00 02 00  05 00 01 00 02  05 00 01 00 04", 4},
           {"0E 00 00 00  08 00 01 00  06 00 09 00 01 02", 0},          // no version entry
           {"10 00 00 00  0A 00 01 00  EE EE  05 00 01 00 03  EE", 3},  // slack around the list
           {"0C 00 00 00  08 00 03 00  00 00 09 00", 0},                // one empty entry, read three times
           {"10 00 00 00  08 00 02 00  03 00 09 00 00 02 00 00", 0},    // an entry that overlaps the next
       }) {
    Reach(1);
    engine.Deliver(Hex(list));
    EXPECT_EQ(engine.Poll(), 0u) << list;
    EXPECT_THAT(TakePackets(), Contains("client capabilities: version " + std::to_string(version))) << list;
  }
}

TEST_F(Handshake, TheFirstVersionOfTheConfirmationCountsAndEndsTheWalk) {
  Reach(3);
  engine.Deliver(Hex("12 00 02 00  08 00 03 00  05 00 01 00 04  05 00 01 FF 03"));
  engine.SendJson(1, "{}");
  EXPECT_THAT(TakeMessageTexts(), Contains("{}"));
  EXPECT_EQ(engine.Poll(), 0u);
}

TEST_F(Handshake, AConfirmationWithoutAVersionKeepsTheAnnouncedOne) {
  Open();
  EnterState(3, 4);
  engine.Deliver(Hex("0C 00 02 00  08 00 01 00  04 00 09 00"));
  engine.SendJson(1, "{}");
  EXPECT_THAT(TakeMessageTexts(), Contains("{}"));
  EXPECT_TRUE(engine.HasRoundTripCallback());
}

TEST_F(Handshake, AFailedAnswerIsTriedAgainAndThePollReportsTheReconnectionQuery) {
  Reach(2);
  Refuse("reserve", 1016);
  EXPECT_EQ(engine.Poll(), 0u);
  Refuse("reserve", 0);
  for (const size_t length : {479, 478, 470}) {  // no room for the name; none for an address; too little for it
    hostName.assign(length, 'h');
    EXPECT_EQ(engine.Poll(), 0u);
  }
  EXPECT_THAT(TakePackets(), IsEmpty());

  hostName.assign(468, 'h');
  Refuse("query 74", 77);
  EXPECT_EQ(engine.Poll(), 77u);
  EXPECT_EQ(TakeBytes().size(), 512u);
}

TEST_F(Handshake, EachCommandIsAcceptedOnlyInItsStates) {
  const std::pair<Bytes, std::set<int>> commands[] = {{Hgm::Capabilities(3), {1}},
                                                      {Hgm::Confirmation(3), {3}},
                                                      {Hgm::Settings({{Hgm::kPingInterval, 1}}), {4, 5}},
                                                      {Hgm::PingEcho(0), {4, 5}},
                                                      {Hgm::TraceRouteRequest(), {4, 5}},
                                                      {Hex("05 00 07 00 00  04 00 0D 00"), {1, 2, 3, 4, 5}}};
  for (const auto& [packet, states] : commands) {
    for (int state = 1; state <= 5; ++state) {
      Reach(state);
      engine.Deliver(packet);
      EXPECT_EQ(engine.Poll() != 1043, states.contains(state)) << "command " << +packet[2] << " in state " << state;
    }
  }
}

TEST_F(Handshake, AMalformedBufferBecomesTheStickyError) {
  for (const auto& [state, buffer] : {
           std::pair{1, ""},
           {1, "04 00 0D"},
           {1, "00 00 0D 00"},
           {1, "03 00 0D 00 00 00 00"},
           {1, "05 00 0D 00"},
           {1, "04 00 0D 01"},
           {1, "04 00 0D 00  04 00"},
           {1, "07 00 00 00  08 00 01"},
           {1, "0D 00 00 00  08 00 00 00  05 00 01 00 05"},     // no entries
           {1, "0D 00 00 00  08 00 01 01  05 00 01 00 05"},     // reserved byte of the list
           {1, "0D 00 00 00  0E 00 01 00  05 00 01 00 05"},     // list beyond the packet
           {1, "0D 00 00 00  0A 00 01 00  05 00 01 00 05"},     // no room for an entry
           {1, "0D 00 00 00  08 00 02 00  05 00 01 00 05"},     // an entry too few
           {1, "0D 00 00 00  08 00 01 00  06 00 09 00 05"},     // entry beyond the packet
           {1, "0D 00 00 00  08 00 01 00  05 00 01 01 05"},     // reserved byte of the entry
           {1, "0C 00 00 00  08 00 01 00  04 00 01 00"},        // version too short
           {3, "0E 00 02 00  08 00 01 00  06 00 01 00 05 00"},  // version too long
           {4, "0D 00 03 00  08 00 01 00  05 00 00 00 1E"},     // interval too short
           {4, "0E 00 03 00  08 00 01 00  06 00 03 00 01 00"},  // flag too long
           {4, "0C 00 03 00  08 00 01 00  00 00 04 00"},
           {4, "04 00 06 00"},
           {4, "07 00 0C 00 00 00 00"},
       }) {
    Reach(state);
    engine.Deliver(Hex(buffer));
    TakeCalls();
    EXPECT_EQ(engine.Poll(), 1043u) << buffer;
    engine.Deliver(Hex("04 00 0D 00"));
    EXPECT_EQ(engine.Poll(), 1043u) << buffer;
    EXPECT_THAT(TakeCalls(), IsEmpty()) << buffer;
  }
}

TEST_F(Handshake, PacketsBeforeABadOneCountAndThoseBehindItDoNot) {
  Reach(3);
  engine.Deliver(Hex("04 00 0D 01") + Hgm::Confirmation(3));
  EXPECT_FALSE(engine.HasRoundTripCallback());
  engine.Deliver(Hex("04 00 0D 00") + Hgm::Confirmation(3) + Hex("04 00 0D 01"));
  EXPECT_TRUE(engine.HasRoundTripCallback());
}

TEST_F(Handshake, ARefusedRoundTripCallbackBecomesTheStickyError) {
  Reach(3);
  Refuse("set 73", 77);
  engine.Deliver(Hgm::Confirmation(3));
  EXPECT_EQ(engine.Poll(), 77u);
}

TEST_F(Handshake, AReconnectionIsReportedInPlaceOfTheStartupMetrics) {
  engine.isReconnection = 1;
  Reach(4);
  EXPECT_EQ(engine.Poll(), 0u);
  EXPECT_EQ(TakeBytes(), Hex("06 00 08 00 01 02"));
  EXPECT_EQ(engine.Poll(), 21u);
}

using Reconnect = ConnectionTest;

TEST_F(Reconnect, CountsWrapAndSurviveAFailedWrite) {
  ConnectQuietly(3);
  for (int i = 0; i < 256; ++i) engine.AutoReconnect();
  EXPECT_EQ(engine.Poll(), 21u);

  engine.AutoReconnect();
  for (const auto& [step, result] :
       {std::pair{"reserve", 30u}, {"header", 1016u}, {"write", 1016u}, {"flush", 1016u}}) {
    Refuse(step, 1016);
    EXPECT_EQ(engine.Poll(), result);
    EXPECT_EQ(TakeCalls().back(), step);
    Refuse(step, 0);
  }
  engine.AutoReconnect();
  EXPECT_EQ(engine.Poll(), 0u);
  EXPECT_EQ(TakeBytes(), Hex("06 00 08 00 02 01"));
  EXPECT_EQ(engine.Poll(), 21u);
}

TEST_F(Reconnect, OneThatComesDuringTheWriteIsNotLost) {
  ConnectQuietly(3);
  engine.AutoReconnect();
  During("write", [&] { std::jthread([&] { engine.AutoReconnect(); }); });
  engine.Poll();
  engine.Poll();
  EXPECT_EQ(TakeBytes(), Hex("06 00 08 00 01 01  06 00 08 00 01 01"));
}

using Idle = ConnectionTest;

TEST_F(Idle, APollAllocatesNothingAndAsksTheEngineNothing) {
  ConnectQuietly(5);
  engine.Deliver(Hgm::Settings({{Hgm::kPingInterval, 30}}));
  int allocations = 0;
  const auto counter = REPLACE_IMPORT(dll, malloc, [&](auto original, size_t size) {
    ++allocations;
    return original(size);
  });
  for (int i = 0; i < 100; ++i) EXPECT_EQ(engine.Poll(), 21u);
  EXPECT_EQ(allocations, 0);
  EXPECT_THAT(TakeCalls(), IsEmpty());
}

}  // namespace
