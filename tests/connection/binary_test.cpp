#include "tests/connection/connection_test.h"

namespace {

class Binary : public ConnectionTest {
 protected:
  template <typename T>
  const T* At(DWORD offset) {
    return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(dll) + offset);
  }
  const IMAGE_NT_HEADERS& Headers() { return *At<IMAGE_NT_HEADERS>(At<IMAGE_DOS_HEADER>(0)->e_lfanew); }
  DWORD Directory(int entry) { return Headers().OptionalHeader.DataDirectory[entry].VirtualAddress; }
};

TEST_F(Binary, IsA32BitDllWithTwoExportsAslrDepAndAVersion) {
  const auto* exports = At<IMAGE_EXPORT_DIRECTORY>(Directory(IMAGE_DIRECTORY_ENTRY_EXPORT));
  ASSERT_EQ(exports->NumberOfFunctions, 2u);
  EXPECT_STREQ(At<char>(At<DWORD>(exports->AddressOfNames)[0]), "Load");
  EXPECT_STREQ(At<char>(At<DWORD>(exports->AddressOfNames)[1]), "OxelAutoReconnect");

  EXPECT_EQ(Headers().FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
  EXPECT_TRUE(Headers().OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
  EXPECT_TRUE(Headers().OptionalHeader.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
  EXPECT_NE(Directory(IMAGE_DIRECTORY_ENTRY_BASERELOC), 0u);
  EXPECT_TRUE(FindResource(dll, MAKEINTRESOURCE(VS_VERSION_INFO), RT_VERSION));
}

TEST_F(Binary, ImportsOnlyWhatWindowsShips) {
  std::vector<std::string> libraries;
  for (auto* library = At<IMAGE_IMPORT_DESCRIPTOR>(Directory(IMAGE_DIRECTORY_ENTRY_IMPORT)); library->Name; ++library) {
    CharLowerA(libraries.emplace_back(At<char>(library->Name)).data());
  }
  EXPECT_THAT(libraries, Contains("kernel32.dll"));
  EXPECT_THAT(libraries,
              testing::Each(testing::AnyOf("advapi32.dll", "iphlpapi.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll",
                                           "oleaut32.dll", "pdh.dll", "winhttp.dll", "ws2_32.dll")));
}

TEST(BinaryInAHost, ExceptionsWorkInAHostThatHasTheCompilersSharedRuntime) {
  ASSERT_TRUE(LoadLibraryA(SHARED_THREAD_RUNTIME) && LoadLibraryA(SHARED_RUNTIME));
  sim::Simulation world;
  const sim::TraceController& traces = world.EnableTracing();
  world.Connect(4);
  EXPECT_THAT(traces.Texts("error"), Contains(HasSubstr("Failed to read registry key")));
}

}  // namespace
