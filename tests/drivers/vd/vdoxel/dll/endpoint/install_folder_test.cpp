#include "drivers/vd/vdoxel/dll/endpoint/install_folder.h"

#include <optional>
#include <string>

#include <gmock/gmock.h>

#include "sim/import_replacement.h"
#include "sim/registry_key.h"

namespace {

constexpr wchar_t kInstallKey[] = L"SOFTWARE\\Varnel\\Install";
constexpr uint32_t kRoom = 8;

// "none", or the folder with its kind.
std::string FindFolder() {
  std::string buffer(kRoom + 1, '#');
  uint32_t isBinFolder = 99;
  const bool found = GetInstallFolder(buffer.data(), kRoom, &isBinFolder);
  EXPECT_EQ(buffer.back(), '#');
  EXPECT_LE(isBinFolder, 1u);
  return std::string(isBinFolder ? "bin " : "") + (found ? "" : "none") + buffer.c_str();
}

TEST(InstallFolderSerial, TheBinFolderWinsWhenItIsUsable) {
  const struct {
    const wchar_t* location;
    const wchar_t* binFolder;
    const char* found;
  } cases[] = {
      {L"C:\\a\\", nullptr, "C:\\a\\"},
      {L"C:\\abc\\", L"D:\\", "bin D:\\"},
      {nullptr, L"D:\\bin\\", "bin D:\\bin\\"},
      {L"C:\\a\\", L"D:\\bins\\", "C:\\a\\"},
      {L"C:\\a\\", L"", "C:\\a\\"},
      {L"C:\\abcd\\", nullptr, "none"},
      {L"", L"", "none"},
      {L"C:\\a\\", L"bin\\", "C:\\a\\"},
      {L"bin\\", nullptr, "none"},
      {L"\\bin\\", L"/bin/", "none"},
      {L"C:", L"C:bin\\", "none"},
      {L".:\\", L"..\\", "none"},
      {L"\\\\", L"\\\\\\a\\", "none"},
      {L"c:/a", nullptr, "c:/a"},
      {L"\\\\s\\a\\", nullptr, "\\\\s\\a\\"},
      {L"//s/a/", nullptr, "//s/a/"},
      {L"\\\\?\\C:\\", nullptr, "\\\\?\\C:\\"},
      {nullptr, nullptr, "none"},
  };
  for (const auto& [location, binFolder, found] : cases) {
    sim::RegistryKey install(HKEY_LOCAL_MACHINE, kInstallKey);
    std::optional<sim::RegistryKey> bin;
    if (location) install.SetText(L"Location", location);
    if (binFolder) bin.emplace(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Install\\QNT").SetText(L"BinFolder", binFolder);
    EXPECT_EQ(FindFolder(), found);
  }
  EXPECT_EQ(FindFolder(), "none");
}

TEST(InstallFolderSerial, TakesOnlyTextsAndTerminatesThemItself) {
  const sim::RegistryKey install(HKEY_LOCAL_MACHINE, kInstallKey);
  const struct {
    DWORD type;
    std::string stored;
    const char* found;
  } cases[] = {
      {REG_SZ, "C:\\", "C:\\"},     {REG_SZ, "C:\\abc\\", "C:\\abc\\"}, {REG_SZ, "C:\\abcd\\", "none"},
      {REG_SZ, "", "none"},         {REG_EXPAND_SZ, "C:\\", "C:\\"},    {REG_DWORD, "C:\\a", "none"},
      {REG_BINARY, "C:\\", "none"}, {REG_EXPAND_SZ, "%A%\\", "none"},
  };
  for (const auto& value : cases) {
    // Setting or querying a real value may add the NUL that is to be missing here.
    auto query = REPLACE_IMPORT(sim::ThisProgram(), RegQueryValueExA,
                                [&](auto, HKEY, const char*, DWORD*, DWORD* type, BYTE* data, DWORD* bytes) {
                                  *type = value.type;
                                  *bytes = value.stored.copy(reinterpret_cast<char*>(data), *bytes);
                                  return ERROR_SUCCESS;
                                });
    EXPECT_EQ(FindFolder(), value.found) << value.stored << " of type " << value.type;
  }
}

TEST(InstallFolderSerial, NeedsABuffer) {
  sim::RegistryKey install(HKEY_LOCAL_MACHINE, kInstallKey);
  install.SetText(L"Location", L"C:\\");
  char untouched = '#';
  uint32_t isBinFolder = 1;
  EXPECT_FALSE(GetInstallFolder(nullptr, kRoom, &isBinFolder));
  EXPECT_FALSE(GetInstallFolder(&untouched, 0, &isBinFolder));
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(isBinFolder, 0u);
}

}  // namespace
