#include "drivers/vd/vdoxel/dll/endpoint/kp_library.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "drivers/vd/vdoxel/dll/endpoint/session_api.h"
#include "sim/import_replacement.h"
#include "sim/session_library.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

std::string DllDirectory() {
  char directory[2 * MAX_PATH]{};
  GetDllDirectoryA(sizeof directory, directory);
  return directory;
}

// Tries to load while no file exists. Each attempt is its path and the DLL directory at that moment.
std::vector<std::pair<std::string, std::string>> Attempts() {
  std::vector<std::pair<std::string, std::string>> attempts;
  auto loading = REPLACE_IMPORT(sim::ThisProgram(), LoadLibraryA, [&](auto, const char* path) {
    attempts.emplace_back(path, DllDirectory());
    return HMODULE{};
  });
  EXPECT_EQ(LoadKpLibrary(), nullptr);
  return attempts;
}

TEST(KpLibrarySerial, ARealLibraryIsFoundThroughTheRegistryAlone) {
  EXPECT_EQ(LoadKpLibrary(), nullptr);
  EXPECT_EQ(LoadLibraryA("kpapi.dll"), nullptr);

  const sim::SessionLibrary library;
  EXPECT_EQ(GetSessionId(), 7u);
  EXPECT_EQ(DllDirectory(), "");
}

TEST(KpLibrarySerial, TriesBothSubfoldersOrTheBinFolderAndRestoresTheDllDirectory) {
  SetDllDirectoryA("C:\\Host");
  sim::RegistryKey install(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Install");
  install.SetText(L"Location", L"C:\\P\\");
  EXPECT_THAT(Attempts(), ElementsAre(Pair("C:\\P\\System32\\kpapi.dll", "C:\\P\\System32\\"),
                                      Pair("C:\\P\\OVTService\\kpapi.dll", "C:\\P\\OVTService\\")));

  sim::RegistryKey bin(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Install\\QNT");
  bin.SetText(L"BinFolder", L"D:\\B\\");
  EXPECT_THAT(Attempts(), ElementsAre(Pair("D:\\B\\kpapi.dll", "D:\\B\\"), Pair("D:\\B\\kpapi.dll", "D:\\B\\")));
  EXPECT_EQ(DllDirectory(), "C:\\Host");
}

TEST(KpLibrarySerial, TheLongestFolderIsUsedWholeAndALongerOrEmptyOneNotAtAll) {
  sim::RegistryKey install(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Install");
  install.SetText(L"Location", L"C:\\" + std::wstring(256, L'x'));
  EXPECT_EQ(Attempts().at(1).first, "C:\\" + std::string(256, 'x') + "\\OVTService\\kpapi.dll");

  for (const std::wstring& folder : {L"C:\\" + std::wstring(257, L'x'), std::wstring()}) {
    install.SetText(L"Location", folder);
    EXPECT_THAT(Attempts(), IsEmpty()) << folder.size();
  }
}

TEST(KpLibrarySerial, AMissingClosingSeparatorIsSupplied) {
  // In code page 932 the bytes of "\xE9\\" are one character, and no separator.
  const auto japanese = REPLACE_IMPORT(sim::ThisProgram(), IsDBCSLeadByteEx,
                                       [](auto original, UINT, BYTE byte) { return original(932, byte); });
  sim::RegistryKey install(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Install");
  for (const auto& [location, directory] : {std::pair<const wchar_t*, std::string>{L"C:\\P", "C:\\P\\System32\\"},
                                            {L"C:/P/", "C:/P/System32\\"},
                                            {L"C:\\\xE9\\", "C:\\\xE9\\\\System32\\"},
                                            {L"C:\\\xE9\xE9\\", "C:\\\xE9\xE9\\System32\\"}}) {
    install.SetText(L"Location", location);
    EXPECT_THAT(Attempts().at(0), Pair(directory + "kpapi.dll", directory));
  }

  sim::RegistryKey bin(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Install\\QNT");
  bin.SetText(L"BinFolder", L"D:\\B");
  EXPECT_THAT(Attempts().at(0), Pair("D:\\B\\kpapi.dll", "D:\\B\\"));
}

TEST(KpLibrarySerial, LoadsWithoutTheDllDirectoryFunctions) {
  const sim::SessionLibrary library;
  SetDllDirectoryA("C:\\Host");
  for (const auto& [missing, directoryAfter] : {std::pair{"SetDllDirectoryA", "C:\\Host"}, {"GetDllDirectoryA", ""}}) {
    const std::string_view hidden = missing;
    auto finding =
        REPLACE_IMPORT(sim::ThisProgram(), GetProcAddress, [&](auto original, HMODULE module, const char* name) {
          return name == hidden ? nullptr : original(module, name);
        });
    EXPECT_NE(LoadKpLibrary(), nullptr) << missing;
    EXPECT_EQ(DllDirectory(), directoryAfter) << missing;
  }
}

}  // namespace
