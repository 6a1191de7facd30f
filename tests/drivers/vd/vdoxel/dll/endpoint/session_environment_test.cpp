#include "drivers/vd/vdoxel/dll/endpoint/session_environment.h"

#include <array>
#include <bit>

#include "tests/drivers/vd/vdoxel/dll/endpoint/fake_os_version.h"
#include "tests/drivers/vd/vdoxel/dll/endpoint/fake_session_api.h"

namespace {

using testing::_;
using testing::ElementsAre;

auto WordsOf(const SessionEnvironment& environment) { return std::bit_cast<std::array<uint32_t, 11>>(environment); }

TEST(OsVersion, CodeTellsThe9xFamilyAndTheHomeEditionApart) {
  const struct {
    DWORD packed;
    FakeOsVersion os;
    uint32_t code;
  } cases[] = {
      {0xC0000A04, {1, 4, 10}, 0xFF000000},          {0x0A280105, {2, 5, 1, 1, 0x300}, 0x02010000},
      {0x0A280105, {2, 5, 1, 1, 0x100}, 0x03000000}, {0x0A280105, {2, 5, 1, 3, 0x200}, 0x03000000},
      {0x0A280105, {1, 5, 1, 1, 0x200}, 0x03000000}, {0x0A280105, {2, 5, 1, 1, 0x200, false}, 0x03000000},
      {0x0ECE0205, {2, 5, 2, 1, 0x200}, 0x03000000}, {0x1DB10106, {2, 6, 1, 1, 0x200}, 0x04000000},
      {0x4A65000A, {2, 10, 0}, 0x08000000},
  };
  for (const auto& test : cases) {
    const auto packed = REPLACE_IMPORT(sim::ThisProgram(), GetVersion, [&](auto) { return test.packed; });
    const auto extended = ReplaceOsVersion(test.os);
    EXPECT_EQ(GetOsVersionCode(), test.code) << "case " << &test - cases;
  }
}

TEST(OsVersion, IsClassifiedByPlatformVersionAndBuild) {
  const struct {
    DWORD platform, major, minor, build;
    uint32_t family, versionClass, generation;
  } cases[] = {
      {0, 5, 1, 0, 1, 10, 1},    {1, 3, 95, 2000, 2, 10, 2}, {1, 4, 0, 999, 2, 10, 2}, {1, 4, 0, 0x040003B6, 2, 10, 2},
      {1, 4, 9, 1000, 2, 12, 2}, {1, 4, 10, 0, 2, 20, 2},    {3, 5, 0, 0, 2, 20, 2},   {2, 3, 51, 0, 3, 30, 1},
      {2, 4, 0, 0, 3, 40, 2},    {2, 5, 0, 0, 3, 50, 2},     {2, 10, 0, 0, 3, 50, 2},
  };
  for (const auto& test : cases) {
    const OSVERSIONINFOA version{sizeof version, test.major, test.minor, test.build, test.platform, ""};
    SessionEnvironment environment{};
    ClassifyOsVersion(&version, &environment);
    EXPECT_THAT(WordsOf(environment),
                ElementsAre(0, 0, test.family, test.versionClass, test.generation, 0, test.minor, 0, 0, 0, 0))
        << "case " << &test - cases;
  }
}

using SessionEnvironmentSerial = FakeSessionApi;

TEST_F(SessionEnvironmentSerial, EveryFieldIsFilledWhateverFails) {
  sim::RegistryKey product(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Varnel");
  product.SetText(L"ProductVersion", L"1.0");
  FakeOsVersion os{.major = 6, .minor = 3};
  const auto extended = ReplaceOsVersion(os);
  const auto packed = REPLACE_IMPORT(sim::ThisProgram(), GetVersion, [](auto) { return 0x25800306; });
  bool hasSession = true;
  const auto session = REPLACE_IMPORT(sim::ThisProgram(), ProcessIdToSessionId, [&](auto, DWORD process, DWORD* id) {
    EXPECT_EQ(process, GetCurrentProcessId());
    *id = 9;
    return hasSession;
  });

  wts.narrow[kProtocolClass] = BytesOf<uint16_t>(2);
  SessionEnvironment environment{};
  EXPECT_TRUE(GetSessionEnvironment(&environment));
  EXPECT_THAT(WordsOf(environment), ElementsAre(0x04000000, 0x10000, 3, 50, 2, 1, 3, _, _, 0, 9));

  wts.narrow[kProtocolClass] = BytesOf<uint16_t>(1);
  os.available = false;
  hasSession = false;
  EXPECT_FALSE(GetSessionEnvironment(&environment));
  EXPECT_THAT(WordsOf(environment), ElementsAre(0x04000000, 0x10000, 0, 0, 1, 1, 0, _, _, 1, 0));

  for (const auto& [query, windows] :
       {std::pair{environment.queryUserName, &GetUserNameA}, {environment.queryComputerName, &GetComputerNameA}}) {
    char expected[256]{};
    DWORD size = sizeof expected;
    ASSERT_TRUE(windows(expected, &size));
    char name[256]{};
    size = 0;
    EXPECT_FALSE(query(name, &size));
    EXPECT_TRUE(query(name, &size));
    EXPECT_STREQ(name, expected);
  }
}

}  // namespace
