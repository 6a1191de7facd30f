#include <bit>

#include <nlohmann/json.hpp>

#include "tests/connection/connection_test.h"
#include "tests/connection/process_watch.h"

namespace {

constexpr char kHops[] =
    "1    <1 ms    <1 ms    <1 ms  192.0.2.1\n"
    "2     *        *        *     Request timed out.\n"
    "3    12 ms    11 ms    12 ms  198.51.100.7\n";

class TraceRoute : public ConnectionTest {
 protected:
  TraceRoute() {
    EnableTracing();
    ConnectQuietly(5);
    watch.emplace(dll);
  }

  // Whatever a test leaves under way, close ends.
  void TearDown() override {
    ConnectionTest::TearDown();
    EXPECT_EQ(watch->Running(), 0u);
    EXPECT_FALSE(OpenEventW(SYNCHRONIZE, FALSE, L"TriggerTraceRoute_"));
  }

  std::string HopsTo(const std::string& address) {
    engine.peerAddress = address;
    engine.Decide(2, 1);
    const auto report = nlohmann::json::parse(hgm.AwaitMessage(6));
    watch->AwaitEnd();
    EXPECT_EQ(report["PLN.peerAddress"], address.substr(0, 64));
    return report["PLN.traceRouteData"].get<std::string>();
  }

  std::optional<ProcessWatch> watch;
};

TEST_F(TraceRoute, GoesFromRequestThroughConsentToReport) {
  engine.Deliver(Hex("0B 00 0C 00  00 00 03 00  77 68 79"));
  engine.decisionQueries.Await();
  engine.Deliver(Hgm::TraceRouteRequest());
  EXPECT_EQ(engine.Poll(), 21u);
  EXPECT_THAT(traces->Texts("info"), Contains("the request says: why"));
  EXPECT_EQ(watch->children.Count(), 0u);

  Keep(REPLACE_IMPORT(dll, GetSystemTimeAsFileTime,
                      [](auto, FILETIME* now) { *now = std::bit_cast<FILETIME>(uint64_t{133'540'960'890'459'999}); }));
  engine.Decide(2, 1);
  EXPECT_EQ(hgm.AwaitMessage(6),
            R"({"PLN.peerAddress":"198.51.100.7","PLN.timestamp":"2024-03-05T07:08:09.045Z","PLN.traceRouteData":")"
            R"(1    <1 ms    <1 ms    <1 ms  192.0.2.1\n2     *        *        *     Request timed out.\n)"
            R"(3    12 ms    11 ms    12 ms  198.51.100.7\n","PLN.userDecision":"UserApproved"})");
  Close();
  EXPECT_EQ(engine.decisionQueries.Count(), 1u);
  EXPECT_EQ(clock.SkippedPauses(), 1u);
}

TEST_F(TraceRoute, AFaultyRequestBecomesTheStickyError) {
  for (const auto& [request, result] : {std::pair{"08 00 0C 00  01 00 00 00", 0x80004001},
                                        {"09 00 0C 00  01 00 02 00  41", 0x80070057},
                                        {"08 00 0C 00  02 00 00 00", 0x80070057},
                                        {"09 00 0C 00  00 00 02 00  41", 0x80070057}}) {
    engine.Deliver(Hex("03"));
    engine.Deliver(Hex(request));
    EXPECT_EQ(engine.Poll(), result) << request;
  }
  EXPECT_THAT(traces->Texts("entry"), Not(Contains("entering handleTraceRouteMetric")));
}

TEST_F(TraceRoute, NothingButAnApprovalStartsAnything) {
  engine.Set(83, Hex("02 00 00 00"));
  engine.Set(83, Hex("02 00 00 00  01 00 00 00  00 00 00 00"));
  engine.Decide(2, 0);
  watch->AwaitEnd();
  EXPECT_THAT(TakeMessageTexts(), ElementsAre(R"({"PLN.userDecision":"UserRejected"})"));
  Close();
  engine.Decide(2, 1);
  watch->AwaitEnd();
  EXPECT_THAT(TakeCalls(), Not(Contains("query 120")));
  EXPECT_EQ(watch->children.Count(), 0u);
}

TEST_F(TraceRoute, AnApprovalOfAnotherKindIsAnnouncedFirst) {
  Refuse("query 120", 77);
  engine.Decide(1, 5);
  watch->AwaitEnd();
  EXPECT_THAT(TakeCalls(), ElementsAre("send", "query 120"));
  EXPECT_THAT(TakeMessageTexts(), ElementsAre(R"({"PLN.userDecision":"TriggerTraceRoute"})"));
}

TEST_F(TraceRoute, TheAddressIsAlwaysExactlyOneArgument) {
  for (const char* address : {"echo", "echo -d", "echo\t/h 1", R"(echo" -d "x)", R"(echo \\" \)", R"(echo\a\)"}) {
    EXPECT_EQ(HopsTo(address), std::string("* [/w]\n* [2000]\n* [") + address + "]\n");
  }
  EXPECT_THAT(HopsTo("echo" + std::string(61, 'x')), HasSubstr("[echo" + std::string(60, 'x') + "]"));
}

TEST_F(TraceRoute, WithoutAChildTheReportIsEmpty) {
  for (const char* address : {"", "-d", "/?", "\xC3\x95\" -d x"}) EXPECT_EQ(HopsTo(address), "");
  const auto fail = [](auto...) { return FALSE; };
  for (const auto& breakOneCall : std::initializer_list<std::function<sim::ImportReplacement()>>{
           [&] { return REPLACE_IMPORT(dll, CreatePipe, fail); },
           [&] { return REPLACE_IMPORT(dll, SetHandleInformation, fail); },
           [&] { return REPLACE_IMPORT(dll, CreateProcessA, fail); }}) {
    const auto broken = breakOneCall();
    EXPECT_EQ(HopsTo("192.0.2.1"), "");
  }
  EXPECT_EQ(traces->Texts("error").size(), 7u);
  EXPECT_EQ(watch->children.Count(), 0u);
}

TEST_F(TraceRoute, OutputIsConvertedWholeAndOnlyHopLinesAreKept) {
  // A Japanese Windows, whose program is read one byte at a time.
  Keep(REPLACE_IMPORT(dll, MultiByteToWideChar, [](auto original, UINT codePage, auto... rest) {
    return original(codePage == CP_OEMCP ? 932 : codePage, rest...);
  }));
  Keep(REPLACE_IMPORT(dll, ReadFile,
                      [output = std::string_view("\r\n\nheading\r\n  1 * \x93\xFA\x96\x7B\t \r\namsterdam")](
                          auto, HANDLE, void* piece, DWORD, DWORD* size, auto) mutable {
                        *size = output.copy(static_cast<char*>(piece), 1);
                        output.remove_prefix(*size);
                        return TRUE;
                      }));
  EXPECT_EQ(HopsTo("192.0.2.1"), "1 * \xE6\x97\xA5\xE6\x9C\xAC\t\namsterdam\n");
}

TEST_F(TraceRoute, AMessageThatCannotBeBuiltStaysInsideTheWorker) {
  engine.peerAddress = "host\xFF";
  engine.Decide(2, 1);
  watch->AwaitEnd();
  EXPECT_THAT(traces->Texts("error"), ElementsAre(HasSubstr("invalid UTF-8")));
  EXPECT_THAT(TakePackets(), IsEmpty());
  EXPECT_EQ(HopsTo("192.0.2.1"), kHops);
}

TEST_F(TraceRoute, TimesOutAfterFiveMinutesAndCloseEndsWhatIsLeft) {
  Keep(REPLACE_IMPORT(dll, WaitForMultipleObjects,
                      [this](auto original, DWORD count, auto handles, BOOL all, DWORD limit) {
                        if (limit == 300'000) watch->children.Await();
                        return original(count, handles, all, limit == 300'000 ? 0 : limit);
                      }));
  engine.peerAddress = "stall.example";
  engine.Decide(2, 1);
  EXPECT_EQ(hgm.AwaitMessage(6), R"({"PLN.userDecision":"TimedOut"})");
  EXPECT_EQ(watch->Running(), 3u);
}

TEST_F(TraceRoute, CloseEndsOverlappingRuns) {
  engine.peerAddress = "stall.example";
  for (int i = 0; i < 3; ++i) engine.Decide(2, 1);
  watch->children.Await(3);
  engine.peerAddress = "192.0.2.1";
  engine.Decide(2, 1);
  EXPECT_THAT(hgm.AwaitMessage(6), HasSubstr("198.51.100.7"));
  Close();
  EXPECT_THAT(traces->Texts("info"), Contains(HasSubstr("giving up")).Times(3));
}

TEST_F(TraceRoute, CloseEndsARunWhosePipeSomeoneElseHoldsOpen) {
  HANDLE inherited = nullptr;
  Keep(REPLACE_IMPORT(dll, CreatePipe, [&inherited](auto original, HANDLE* readEnd, HANDLE* writeEnd, auto... rest) {
    return original(readEnd, writeEnd, rest...) && DuplicateHandle(GetCurrentProcess(), *writeEnd, GetCurrentProcess(),
                                                                   &inherited, 0, FALSE, DUPLICATE_SAME_ACCESS);
  }));
  engine.Decide(2, 1);
  watch->children.Await();
  EXPECT_EQ(Close(), 0u);
  CloseHandle(inherited);
}

TEST_F(TraceRoute, TheDecisionMayComeFromWithinTheQuery) {
  During("query 123", [&] { engine.Decide(2, 1); });
  engine.Deliver(Hgm::TraceRouteRequest());
  EXPECT_THAT(hgm.AwaitMessage(6), HasSubstr("UserApproved"));
}

TEST_F(TraceRoute, CloseWaitsForAnOpenQueryWhoseLateApprovalStartsNothing) {
  sim::Signal asking, closeIsWaiting;
  Keep(REPLACE_IMPORT(dll, UnregisterWaitEx, [&closeIsWaiting](auto original, HANDLE wait, HANDLE completion) {
    EXPECT_EQ(completion, INVALID_HANDLE_VALUE);
    closeIsWaiting.Raise();
    return original(wait, completion);
  }));
  During("query 123", [&] {
    asking.Raise();
    closeIsWaiting.Await();
    engine.Decide(2, 1);
  });
  engine.Deliver(Hgm::TraceRouteRequest());
  asking.Await();
  Close();
  EXPECT_EQ(engine.decisionQueries.Count(), 1u);
  EXPECT_THAT(TakeCalls(), Not(Contains("query 120")));
}

TEST_F(TraceRoute, WithoutAStopEventARunEndsUnreported) {
  Close();
  ConnectQuietly(4);
  const size_t telemetryWorkers = watch->Running();
  engine.peerAddress = "stall.example";
  engine.Decide(2, 1);
  watch->AwaitEnd(telemetryWorkers);
  EXPECT_EQ(watch->Running(), telemetryWorkers);
  EXPECT_THAT(TakePackets(), IsEmpty());
}

TEST_F(TraceRoute, TheChildIsHiddenAndInheritsOnlyThePipesWriteEnd) {
  HANDLE ends[2]{};
  Keep(REPLACE_IMPORT(dll, CreatePipe, [&ends](auto original, HANDLE* readEnd, HANDLE* writeEnd, auto... rest) {
    const BOOL result = original(readEnd, writeEnd, rest...);
    ends[0] = *readEnd;
    ends[1] = *writeEnd;
    return result;
  }));
  Keep(REPLACE_IMPORT(
      dll, CreateProcessA,
      [&ends](auto, const char* program, char* commandLine, auto, auto, BOOL inherit, DWORD flags, auto, auto,
              STARTUPINFOA* startup, auto) {
        EXPECT_STREQ(commandLine, R"(C:\Windows\System32\tracert.exe /w 2000 192.0.2.1)");
        EXPECT_TRUE(!program && inherit && flags == 0 && startup->dwFlags == 0x101 && startup->wShowWindow == SW_HIDE);
        EXPECT_TRUE(!startup->hStdInput && startup->hStdOutput == ends[1] && startup->hStdError == ends[1]);
        DWORD readEndFlags = 0;
        EXPECT_TRUE(GetHandleInformation(ends[0], &readEndFlags) && readEndFlags == 0);
        return FALSE;
      }));
  HopsTo("192.0.2.1");
  EXPECT_THAT(traces->Texts("error"), ElementsAre(HasSubstr("cannot start the trace-route program")));
}

TEST_F(TraceRoute, ARunThatFinishesAfterItsTimeOutSendsNothingMore) {
  Keep(REPLACE_IMPORT(dll, WaitForMultipleObjects, [](auto original, DWORD count, auto handles, BOOL all, DWORD limit) {
    return limit == 300'000 ? DWORD{WAIT_TIMEOUT} : original(count, handles, all, limit);
  }));
  engine.Decide(2, 1);
  watch->AwaitEnd();
  EXPECT_EQ(watch->children.Count(), 1u);
  EXPECT_THAT(TakeMessageTexts(), ElementsAre(R"({"PLN.userDecision":"TimedOut"})"));
}

TEST_F(TraceRoute, WithoutAThreadThereIsNoMessage) {
  for (const int threads : {0, 1}) {
    const auto scarce = REPLACE_IMPORT(dll, CreateThread, [left = threads](auto original, auto... arguments) mutable {
      return left-- > 0 ? original(arguments...) : nullptr;
    });
    engine.Decide(2, 1);
    watch->AwaitEnd();
  }
  EXPECT_THAT(TakeCalls(), ElementsAre("query 120"));
}

TEST_F(TraceRoute, AnArmingThatFailsIsTracedAndTheConnectionGoesOn) {
  Close();
  const auto noWait = REPLACE_IMPORT(dll, RegisterWaitForSingleObject, [](auto...) { return FALSE; });
  Connect(5);
  Close();
  const auto noEvents = REPLACE_IMPORT(dll, CreateEventW, [](auto...) { return HANDLE{}; });
  Connect(5);
  engine.Deliver(Hgm::TraceRouteRequest());
  EXPECT_EQ(engine.Poll(), 0u);
  EXPECT_EQ(Close(), 0u);
  EXPECT_EQ(clock.SkippedPauses(), 2u);
  EXPECT_THAT(traces->Texts("error"),
              testing::IsSupersetOf({HasSubstr("cannot wait for the trigger"), HasSubstr("cannot create the trigger"),
                                     HasSubstr("cannot create the stop event")}));
}

}  // namespace
