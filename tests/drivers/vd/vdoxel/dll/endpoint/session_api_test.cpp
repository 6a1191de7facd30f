#include "drivers/vd/vdoxel/dll/endpoint/session_api.h"

#include "tests/drivers/vd/vdoxel/dll/endpoint/fake_session_api.h"

namespace {

using SessionApiSerial = FakeSessionApi;

TEST_F(SessionApiSerial, TheProductLibraryAnswersFirstAndItsIdIsKept) {
  kp.narrow[kSessionIdClass] = BytesOf(0x01020304);
  wts.narrow[kSessionIdClass] = BytesOf(300);
  EXPECT_EQ(GetSessionId(), 0x01020304u);

  kp.narrow[kSessionIdClass] = BytesOf(5);
  uint32_t fresh = 0;
  EXPECT_TRUE(QuerySessionId(&fresh));
  EXPECT_EQ(fresh, 5u);
  EXPECT_EQ(GetSessionId(), 0x01020304u);
  EXPECT_EQ(kp.loads, 1);
  EXPECT_EQ(wts.loads, 0);
}

TEST_F(SessionApiSerial, WindowsAnswersWhenTheProductIsNotInstalled) {
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\Install");
  kp.narrow[kSessionIdClass] = BytesOf(5);
  wts.narrow[kSessionIdClass] = BytesOf(300);
  EXPECT_EQ(GetSessionId(), 300u);
}

TEST_F(SessionApiSerial, FindingNoIdIsFinalToo) {
  EXPECT_EQ(GetSessionId(), 0u);
  kp.narrow[kSessionIdClass] = BytesOf(5);
  EXPECT_EQ(GetSessionId(), 0u);
}

TEST_F(SessionApiSerial, OnlyAFailedQueryLeadsToTheNextProviderNotAMalformedAnswer) {
  wts.narrow[kSessionIdClass] = BytesOf(300);
  uint32_t id = 0;
  EXPECT_TRUE(QuerySessionId(&id));
  EXPECT_EQ(id, 300u);

  for (const char* answer : {"", "123", "12345"}) {
    kp.narrow[kSessionIdClass] = answer;
    EXPECT_FALSE(QuerySessionId(&id)) << answer;
  }
  kp.narrow[kSessionIdClass] = "1234";
  kp.withholdsBuffer = true;
  EXPECT_FALSE(QuerySessionId(&id));
  EXPECT_EQ(id, 300u);
}

TEST_F(SessionApiSerial, BindingNeedsAllThreeFunctionsAndLooksAgainForMissingOnes) {
  const auto everything = std::exchange(kp.exports, {});
  for (const char* name : {"KPQuerySessionInformationA", "KPQuerySessionInformationW", "KPFreeMemory"}) {
    EXPECT_FALSE(BindSessionApi(0)) << "without " << name;
    kp.exports = {{name, everything.at(name)}};
  }
  EXPECT_TRUE(BindSessionApi(0));
  EXPECT_EQ(kp.loads, 1);

  wts.exports.erase("WTSQuerySessionInformationW");
  EXPECT_FALSE(BindSessionApi(1));
  EXPECT_FALSE(BindSessionApi(2));
}

TEST_F(SessionApiSerial, WithoutASystemFolderTheWindowsLibraryIsNotLoaded) {
  for (const UINT length : {0, 260}) {
    auto folder = REPLACE_IMPORT(sim::ThisProgram(), GetSystemDirectoryA, [=](auto original, auto... arguments) {
      original(arguments...);
      return length;
    });
    EXPECT_FALSE(BindSessionApi(1)) << length;
  }
  EXPECT_TRUE(BindSessionApi(1));
}

TEST_F(SessionApiSerial, AQueryReachesTheProviderAndClassThatItNames) {
  kp.narrow = {{10, "kp name"}, {4, "kp id"}, {16, "kp 16"}, {28, "kp 28"}};
  kp.wide = {{10, "kp wide name"}};
  wts.narrow = {{10, "wts name"}, {4, "wts id"}, {16, "wts 16"}, {28, "wts 28"}};
  wts.wide = {{4, "wts wide id"}};

  const struct {
    uint32_t asked, slot;
    bool wide;
    const char* answer;
    uint32_t answeredBy = 0;
  } cases[] = {
      {0, 0, false, "kp name", 0},     {1, 0, false, "wts name", 1},   {2, 1, false, "kp id", 0},
      {2, 0, true, "kp wide name", 0}, {2, 1, true, "wts wide id", 1}, {2, 2, false, "wts 16", 1},
      {2, 3, false, "kp 28", 0},       {0, 1, true, nullptr},          {0, 2, false, nullptr},
      {1, 3, false, nullptr},          {2, 4, false, nullptr},         {3, 0, false, nullptr},
  };
  for (const auto& [asked, slot, wide, answer, answeredBy] : cases) {
    SCOPED_TRACE(testing::Message() << "provider " << asked << ", slot " << slot << ", wide " << wide);
    uint32_t provider = asked;
    void* buffer = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(QuerySessionInfo(&provider, slot, &buffer, &bytes, wide), answer != nullptr);
    if (!answer) continue;
    EXPECT_EQ(std::string(static_cast<char*>(buffer), bytes), answer);
    EXPECT_EQ(provider, answeredBy);
    EXPECT_FALSE(FreeSessionMemory(2, buffer));
    EXPECT_TRUE(FreeSessionMemory(provider, buffer));
  }
}

}  // namespace
