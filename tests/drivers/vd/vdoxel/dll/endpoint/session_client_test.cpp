#include "drivers/vd/vdoxel/dll/endpoint/session_client.h"

#include <optional>

#include "drivers/vd/vdoxel/dll/endpoint/session_api.h"
#include "sim/session_library.h"
#include "tests/drivers/vd/vdoxel/dll/endpoint/fake_session_api.h"

namespace {

using SessionClientSerial = FakeSessionApi;

TEST_F(SessionClientSerial, TheNameIsCutToFitAndItsWholeLengthReported) {
  kp.narrow[kClientNameClass] = BytesOf("desk");
  wts.narrow[kClientNameClass] = BytesOf("other");
  wts.wide[kClientNameClass] = BytesOf(L"desk").substr(0, 8);  // without its NUL

  const struct {
    uint32_t capacity;
    bool whole;
    std::string text;
  } cases[] = {{7, true, "desk"}, {5, true, "desk"}, {4, false, "des"}, {1, false, ""}, {0, false, "******"}};
  for (const auto& [capacity, whole, text] : cases) {
    SCOPED_TRACE(capacity);
    char narrow[] = "******";
    uint32_t length = capacity;
    EXPECT_EQ(QueryClientName(narrow, &length, false), whole);
    EXPECT_EQ(narrow, text);
    EXPECT_EQ(length, 5u);

    wchar_t wide[] = L"******";
    length = capacity;
    EXPECT_EQ(QueryClientName(wide, &length, true), whole);
    EXPECT_EQ(wide, std::wstring(text.begin(), text.end()));
    EXPECT_EQ(length, 5u);
  }

  uint32_t length = 100;
  EXPECT_FALSE(QueryClientNameW(nullptr, &length));
  EXPECT_EQ(length, 5u);
  char name[8];
  EXPECT_FALSE(QueryClientNameA(name, nullptr));
}

TEST_F(SessionClientSerial, TheProvidersOwnBufferIsHandedOver) {
  kp.narrow[kClientNameClass] = BytesOf("ab");
  wts.wide[kClientNameClass] = BytesOf(L"desk");
  uint32_t provider = 99;
  void* buffer = nullptr;
  uint32_t length = 0;

  ASSERT_TRUE(QueryClientNameBuffer(&provider, &buffer, &length, true));
  EXPECT_STREQ(static_cast<wchar_t*>(buffer), L"desk");
  EXPECT_EQ(length, 5u);
  EXPECT_TRUE(FreeSessionMemory(provider, buffer));

  ASSERT_TRUE(QueryClientNameBuffer(&provider, &buffer, &length, false));
  EXPECT_STREQ(static_cast<char*>(buffer), "ab");
  EXPECT_EQ(length, 3u);
  EXPECT_TRUE(FreeSessionMemory(provider, buffer));
}

TEST_F(SessionClientSerial, AFailedEmptyOrMissingAnswerIsNoName) {
  const auto expectNoName = [](const char* what) {
    SCOPED_TRACE(what);
    char name[8];
    uint32_t length = sizeof name;
    EXPECT_FALSE(QueryClientNameA(name, &length));
    EXPECT_EQ(length, 0u);
    uint32_t provider = 0;
    void* buffer = nullptr;
    EXPECT_FALSE(QueryClientNameBuffer(&provider, &buffer, &length, false));
  };
  expectNoName("failed");
  kp.narrow[kClientNameClass] = "";
  expectNoName("empty");
  kp.narrow[kClientNameClass] = BytesOf("desk");
  kp.withholdsBuffer = true;
  expectNoName("missing");
}

TEST_F(SessionClientSerial, TheProtocolComesFromWindowsOrElseFromTheProductsClientName) {
  wts.wide[kClientNameClass] = BytesOf(L"never asked");
  const auto word = BytesOf<uint16_t>;
  const struct {
    std::optional<std::string> windowsProtocol, productClientName;
    uint16_t protocol;
  } cases[] = {
      {word(1), {}, 1},
      {word(2), BytesOf(L"desk"), 2},
      {word(3), {}, 0},
      {BytesOf<uint32_t>(2), {}, 0},
      {word(0), BytesOf(L"desk"), 1},
      {word(3), BytesOf(L"\x0100"), 1},
      {{}, BytesOf(L"desk"), 1},
      {word(0), BytesOf(L""), 0},
      {{}, "", 0},
      {{}, {}, 0},
  };
  for (const auto& test : cases) {
    wts.narrow.clear();
    kp.wide.clear();
    if (test.windowsProtocol) wts.narrow[kProtocolClass] = *test.windowsProtocol;
    if (test.productClientName) kp.wide[kClientNameClass] = *test.productClientName;
    EXPECT_EQ(QuerySessionProtocol(), test.protocol) << "case " << &test - cases;
  }
}

TEST(RealSessionClientSerial, BothLibrariesBindAndTheProductsNamesTheClient) {
  const sim::SessionLibrary library;
  EXPECT_TRUE(BindSessionApi(1));
  char narrow[16]{};
  wchar_t wide[16]{};
  uint32_t length = 16;
  EXPECT_TRUE(QueryClientNameA(narrow, &length));
  EXPECT_STREQ(narrow, "SIM-CLIENT");
  EXPECT_TRUE(QueryClientNameW(wide, &length));
  EXPECT_STREQ(wide, L"SIM-CLIENT");
}

}  // namespace
