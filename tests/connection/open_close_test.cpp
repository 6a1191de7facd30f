#include <thread>

#include "tests/connection/connection_test.h"

namespace {

using OpenClose = ConnectionTest;
using sim::Get;

TEST_F(OpenClose, LoadFillsTheLinkRecordAndUnloadEmptiesIt) {
  const auto link = engine.linkRecord.Contents();
  EXPECT_EQ(Get<uint32_t>(link, 4), 0xA5A50008u);  // two bytes written, two left alone
  const auto* dataBlock = Get<const uint8_t*>(link, 12);
  EXPECT_EQ(Bytes(dataBlock, dataBlock + 16), Bytes(16));

  EXPECT_EQ(engine.Call(Engine::kUnload, nullptr, link.data()), 0u);
  EXPECT_EQ(Bytes(link.begin(), link.begin() + 20),
            Hex("A5 A5 A5 A5  00 00 A5 A5  00 00 00 00  00 00 00 00  A5 A5 A5 A5"));
  EXPECT_EQ(engine.Call(Engine::kLoad, link.data()), 0u);
  EXPECT_EQ(Get<uint16_t>(link, 4), 8);
}

TEST_F(OpenClose, EachConnectionBindsOpensAndTakesDownInOrder) {
  EnableTracing();
  for (int connection = 0; connection < 2; ++connection) {
    ASSERT_EQ(Open(), 0u);
    EXPECT_THAT(TakeCalls(),
                ElementsAre("find VRNMEM", "find VRNMODULE", "find VRNCLIB", "find VRNMOUSE", "find VRNTMR",
                            "find VRNLOG", "find VRNMEMINI", "find VRNKBD", "find VRNOS", "find VRNWND", "find VRNENG",
                            "find VP.LIB.SUBLST", "find VRNFILE", "find VRNPATH", "find VRNGRAPH", "find VRNSCA",
                            "find VRNMMA", "InitVcSdk", "query 33", "set 10", "allocate", "allocate", "query 86"));
    EXPECT_EQ(engine.openRecordSize, 24);
    EXPECT_EQ(Get<uint32_t>(engine.openRecord.Contents(), 8), 0x200u);
    EXPECT_EQ(Get<uint32_t>(engine.driverRecord.Contents(), 0), 0x200u);
    EXPECT_TRUE(traces->IsRegistered());

    EXPECT_EQ(Close(), 0u);
    EXPECT_THAT(TakeCalls(), ElementsAre("set 73", "free", "free", "DeinitVcSdk"));
    EXPECT_FALSE(traces->IsRegistered());
    EXPECT_FALSE(GetModuleHandleA("vcsdk.dll"));

    EXPECT_EQ(engine.Poll(), 1043u);
    EXPECT_EQ(Close(), 1043u);
    EXPECT_THAT(TakeCalls(), IsEmpty());
  }
}

TEST_F(OpenClose, WorksWithoutTheSdkAndTheUnusedLibraries) {
  Keep(REPLACE_IMPORT(dll, LoadLibraryA, [](auto original, const char* name) {
    return name == std::string("vcsdk.dll") ? nullptr : original(name);
  }));
  engine.missingLibraries = {"VRNENG", "VRNMODULE", "VRNMMA"};
  Connect(5);
  EXPECT_EQ(Close(), 0u);
  EXPECT_THAT(TakeCalls(), Not(Contains(HasSubstr("VcSdk"))));
}

TEST_F(OpenClose, AFailingStepLeavesNothingBehind) {
  const auto expectFailure = [&](const char* what, uint32_t result) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Open(), result);
    EXPECT_EQ(engine.LiveBlocks(), 0u);
    EXPECT_EQ(Get<void*>(engine.driverRecord.Contents(), 12), nullptr);
    engine.Deliver(Hgm::Capabilities(5));
    engine.AutoReconnect();
    EXPECT_EQ(engine.Poll(), 1043u);
    EXPECT_EQ(Close(), 1043u);
    EXPECT_FALSE(GetModuleHandleA("vcsdk.dll"));
  };

  engine.channelNumber = 0xFFFF;
  expectFailure("no channel", 1000);
  EXPECT_EQ(Get<uint32_t>(engine.openRecord.Contents(), 8), 0xA5A5A5A5u);
  engine.channelNumber = 9;

  for (const auto& [call, result] : std::map<std::string, uint32_t>{{"query 33", 77},
                                                                    {"set 10", 77},
                                                                    {"allocate", 1001},
                                                                    {"query 86", 77},
                                                                    {"find VRNMEM", 1000},
                                                                    {"find VRNOS", 1000},
                                                                    {"find VRNMEMINI", 1000}}) {
    Refuse(call, 77);
    expectFailure(call.c_str(), result);
    Refuse(call, 0);
  }

  During("allocate", [&] { Refuse("allocate", 77); });
  expectFailure("the second allocation", 1001);

  engine.channelLink[2] = nullptr;
  expectFailure("no channel procedures", 1011);
  sim::Put<void*>(engine.openRecord.Contents(), 4, nullptr);
  expectFailure("no channel link", 1011);
}

TEST_F(OpenClose, NullArgumentsAreRefused) {
  void* open = engine.openRecord.Contents().data();
  EXPECT_EQ(engine.Call(Engine::kOpen, nullptr, open, &engine.openRecordSize), 1043u);
  EXPECT_EQ(engine.Call(Engine::kOpen, engine.Driver(), nullptr, &engine.openRecordSize), 1043u);
  EXPECT_THAT(TakeCalls(), IsEmpty());
  EXPECT_EQ(engine.Call(Engine::kOpen, engine.Driver(), open, nullptr), 1043u);
  EXPECT_EQ(engine.Call(Engine::kPoll, nullptr, nullptr, nullptr), 1043u);
  EXPECT_EQ(engine.Call(Engine::kClose, nullptr, nullptr, nullptr), 1043u);
}

TEST_F(OpenClose, UnloadingAfterAFailedOpenUnregistersTheTraceControl) {
  EnableTracing();
  Refuse("query 33", 77);
  Open();
  ASSERT_TRUE(traces->IsRegistered());
  Unload();
  EXPECT_FALSE(traces->IsRegistered());
}

TEST_F(OpenClose, AChannelBeyondTheMaskSetsNoBit) {
  for (const auto& [number, mask] : {std::pair<uint16_t, uint32_t>{0, 1}, {31, 0x80000000}, {32, 0}, {0xFFFE, 0}}) {
    engine.channelNumber = number;
    Connect(3);
    EXPECT_EQ(Get<uint32_t>(engine.driverRecord.Contents(), 0), mask) << number;
    Close();
  }
}

TEST_F(OpenClose, CloseFinishesWhateverFails) {
  for (const auto& [call, result] : {std::pair{"set 73", 77u}, {"free", 1000u}}) {
    ConnectQuietly(5);
    Refuse(call, 77);
    EXPECT_EQ(Close(), result);
    EXPECT_THAT(TakeCalls(), ElementsAre("set 73", "free", "free", "DeinitVcSdk"));
    Refuse(call, 0);
  }
}

TEST_F(OpenClose, CloseWaitsForASendUnderWay) {
  EnableTracing();
  ConnectQuietly(4);
  sim::Signal sending, closeIsAboutToFree;
  traces->onMessage = [&](const sim::TraceRecord& trace) {
    if (trace.text == "no instance is active") closeIsAboutToFree.Raise();
  };
  During("send", [&] {
    sending.Raise();
    closeIsAboutToFree.Await();
  });

  const std::string text = '"' + std::string(300 * 200 - 2, 'x') + '"';
  std::jthread sender([&] { engine.SendJson(1, text); });
  sending.Await();
  EXPECT_EQ(Close(), 0u);

  std::vector<std::string> expected(200, "send");
  expected.insert(expected.begin() + 1, "set 73");
  expected.insert(expected.end(), {"free", "free", "DeinitVcSdk"});
  EXPECT_EQ(TakeCalls(), expected);
  EXPECT_EQ(hgm.AwaitMessage(1), text);
}

}  // namespace
