#include "sim/sample_data.h"
#include "tests/connection/connection_test.h"

namespace {

class LogonMetrics : public ConnectionTest {
 protected:
  LogonMetrics() {
    for (uint64_t i = 0; i < 8; ++i) sim::Put(engine.logonRecord, i * 8, i + 1);
  }

  // The result of the one attempt.
  uint32_t Attempt() {
    engine.Set(80, sim::SampleLogonRecord());
    const uint32_t result = engine.Poll();
    EXPECT_EQ(engine.Poll(), 21u);
    return result;
  }
};

TEST_F(LogonMetrics, TheEnginesCurrentRecordGoesOutOnceRunningAheadOfThePollsPackets) {
  Open();
  engine.Set(80, sim::SampleLogonRecord());
  engine.Set(80, sim::SampleLogonRecord());
  Handshake(4);
  hgm.TakePackets();
  EXPECT_EQ(engine.Poll(), 0u);
  EXPECT_EQ(engine.Poll(), 21u);
  EXPECT_THAT(TakePackets(), ElementsAre(HasSubstr("first chunk"), HasSubstr("start-up metrics")));
  EXPECT_EQ(hgm.AwaitMessage(2),
            R"({"OSType":"","SSLProxyHost":"","SessionLogon.HCET":8,"SessionLogon.HCRT":7,"SessionLogon.IFCT":5,)"
            R"("SessionLogon.IFDT":4,"SessionLogon.IFET":6,"SessionLogon.LaunchType":"","SessionLogon.RLCT":1,)"
            R"("SessionLogon.RLSD":3,"SessionLogon.RLST":2})");
}

TEST_F(LogonMetrics, FieldsAreTakenToTheirLimits) {
  ConnectQuietly(4);
  sim::Put(engine.logonRecord, 56, UINT64_MAX);
  sim::PutText(engine.logonRecord, 64, std::string(256, 'h'));
  sim::PutText(engine.logonRecord, 320, "App");
  sim::PutText(engine.logonRecord, 576, std::string(256, 'o'));
  EXPECT_EQ(Attempt(), 0u);
  const std::string message = hgm.AwaitMessage(2);
  EXPECT_THAT(message, HasSubstr(R"({"OSType":")" + std::string(256, 'o') + R"(","SSLProxyHost":")" +
                                 std::string(256, 'h') + R"(","SessionLogon.HCET":18446744073709551615,)"));
  EXPECT_THAT(message, HasSubstr(R"("SessionLogon.LaunchType":"App")"));
}

TEST_F(LogonMetrics, AFailedAttemptIsTheLastAndItsStatusIsThePolls) {
  ConnectQuietly(3);
  EXPECT_EQ(Attempt(), 0u);
  Close();

  ConnectQuietly(4);
  for (const auto& [call, result] : {std::pair{"query 118", 77u}, {"send", 0xFFFFFFFF}}) {
    Refuse(call, 77);
    EXPECT_EQ(Attempt(), result);
    Refuse(call, 0);
  }
  sim::PutText(engine.logonRecord, 576, "\xFC");
  EXPECT_EQ(Attempt(), 0xFFFFFFFF);
  sim::Put<uint64_t>(engine.logonRecord, 56, 0);
  EXPECT_EQ(Attempt(), 0u);
  EXPECT_THAT(TakePackets(), IsEmpty());
}

}  // namespace
