#include "telemetry/plugins/uninstall_keys.h"

#include <optional>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>

#include "sim/import_replacement.h"
#include "sim/registry_key.h"
#include "tests/support/open_key_counter.h"

namespace {

constexpr wchar_t kPath[] = L"Software\\vdoxel-string-test";

std::optional<std::wstring> Read(const std::wstring& name, const std::wstring& path = kPath) {
  std::wstring text = L"left over";
  if (ReadRegistryString(HKEY_CURRENT_USER, path, name, text, 0)) return text;
  EXPECT_EQ(text, L"");
  return std::nullopt;
}

TEST(UninstallKeysSerial, ReadsOnlyPlainTextsOfAtMost512Bytes) {
  sim::RegistryKey key(HKEY_CURRENT_USER, kPath);
  key.SetText(L"Longest", std::wstring(255, L'x'));
  key.SetText(L"TooLong", std::wstring(256, L'x'));
  key.SetText(L"Expandable", L"1.0", REG_EXPAND_SZ);
  const std::wstring withoutNul(256, L'y');
  key.SetBytes(L"NoNul", REG_SZ, (withoutNul + L'z').c_str(), 512);
  key.SetBytes(L"NoData", REG_SZ, nullptr, 0);
  const OpenKeyCounter openKeys;

  EXPECT_EQ(Read(L"Longest"), std::wstring(255, L'x'));
  EXPECT_EQ(Read(L"NoNul"), withoutNul);
  EXPECT_EQ(Read(L"NoData"), L"");
  EXPECT_EQ(Read(L"TooLong"), std::nullopt);
  EXPECT_EQ(Read(L"Expandable"), std::nullopt);
  EXPECT_EQ(Read(L"Missing"), std::nullopt);
  EXPECT_EQ(Read(L"Longest", L"Software\\vdoxel-no-such-key"), std::nullopt);

  const auto grow = REPLACE_IMPORT(sim::ThisProgram(), RegQueryValueExW, [&](auto original, auto... arguments) {
    const LSTATUS status = original(arguments...);
    key.SetText(L"Longest", std::wstring(1000, L'x'));
    return status;
  });
  EXPECT_EQ(Read(L"Longest"), std::nullopt);
  EXPECT_EQ(openKeys.Count(), 0);
}

TEST(UninstallKeysSerial, OpensEachRootAndItsEntriesInTheirViewAndPassesOverARootThatIsDenied) {
  const std::wstring native = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  const std::wstring wow64 = L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  sim::RegistryKey complete(HKEY_LOCAL_MACHINE, wow64 + L"\\Complete");
  complete.SetText(L"DisplayName", L"Program");
  complete.SetText(L"DisplayVersion", L"1.0");
  sim::RegistryKey nameless(HKEY_CURRENT_USER, native + L"\\Nameless");
  nameless.SetText(L"DisplayVersion", L"2.0");

  using Opening = std::tuple<HKEY, std::wstring, REGSAM>;
  std::vector<Opening> openings;
  const auto watch = REPLACE_IMPORT(
      sim::ThisProgram(), RegOpenKeyExW,
      [&](auto original, HKEY root, const wchar_t* path, DWORD options, REGSAM access, HKEY* key) -> LSTATUS {
        openings.emplace_back(root, path, access);
        return openings.size() == 1 ? ERROR_ACCESS_DENIED : original(root, path, options, access, key);
      });
  std::vector<std::wstring> found;

  EXPECT_TRUE(ScanUninstallKeys([&](auto& name, auto& version) { found.push_back(name + L" " + version); }));

  EXPECT_THAT(found, testing::ElementsAre(L"Program 1.0"));
  EXPECT_EQ(openings, (std::vector<Opening>{
                          {HKEY_LOCAL_MACHINE, native, 0x20119},
                          {HKEY_LOCAL_MACHINE, wow64, 0x20219},
                          {HKEY_LOCAL_MACHINE, wow64 + L"\\Complete", 0x201},
                          {HKEY_LOCAL_MACHINE, wow64 + L"\\Complete", 0x201},
                          {HKEY_CURRENT_USER, native, 0x20119},
                          {HKEY_CURRENT_USER, native + L"\\Nameless", 0x101},
                      }));
}

}  // namespace
