#include "telemetry/registry/registry_data_source.h"

#include <stdexcept>

#include <gmock/gmock.h>

#include "sim/import_replacement.h"
#include "sim/registry_key.h"
#include "tests/support/open_key_counter.h"

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

constexpr wchar_t kPath[] = L"Software\\vdoxel-data-source-test";

class RegistryDataSourceSerial : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(openKeys.Count(), 0); }

  std::string Pack(const std::wstring& path = kPath) {
    return source.PackValuesAsJson({HKEY_CURRENT_USER, path}).Serialize();
  }

  void ExpectFailure(const std::string& text, const std::wstring& path = kPath) {
    EXPECT_THAT([&] { Pack(path); }, ThrowsMessage<std::runtime_error>(StrEq(text)));
  }

  sim::RegistryKey key{HKEY_CURRENT_USER, kPath};
  OpenKeyCounter openKeys;
  Registry::RegistryDataSource source{std::make_unique<Registry::RegistryReader>()};
};

TEST_F(RegistryDataSourceSerial, PacksTextsAsUtf8AndNumbersAsSigned) {
  key.SetText(L"Site", L"%windir%");
  key.SetText(L"Gr\u00F6\u00DFe", L"\u6771\u4EAC");
  key.SetNumber(L"Highest", 0x7FFFFFFF);
  key.SetNumber(L"Lowest", 0x80000000);
  key.SetNumber(L"AllBits", 0xFFFFFFFF);

  EXPECT_EQ(Pack(), R"({"AllBits":-1,"Größe":"東京","Highest":2147483647,"Lowest":-2147483648,"Site":"%windir%"})");
}

TEST_F(RegistryDataSourceSerial, IsNullUntilThereIsANamedTextOrNumber) {
  EXPECT_EQ(Pack(), "null");

  key.SetText(L"", L"unnamed");
  for (const DWORD type : {REG_NONE, REG_EXPAND_SZ, REG_BINARY, REG_DWORD_BIG_ENDIAN, REG_MULTI_SZ, REG_QWORD}) {
    key.SetText(L"Type" + std::to_wstring(type), L"abc", type);
  }
  EXPECT_EQ(Pack(), "null");

  key.SetNumber(L"Zone", 3);
  EXPECT_EQ(Pack(), R"({"Zone":3})");
}

TEST_F(RegistryDataSourceSerial, ReadsTextsAndNamesOfAnyLength) {
  key.SetBytes(L"NoData", REG_SZ, nullptr, 0);
  key.SetBytes(L"NoNul", REG_SZ, L"abcdef", 3 * sizeof(wchar_t));
  key.SetBytes(L"TwoTexts", REG_SZ, L"ab\0cd", sizeof L"ab\0cd");
  key.SetText(std::wstring(5000, L'n'), std::wstring(70'000, L't'));

  EXPECT_EQ(Pack(), R"({"NoData":"","NoNul":"abc","TwoTexts":"ab",")" + std::string(5000, 'n') + R"(":")" +
                        std::string(70'000, 't') + R"("})");
}

TEST_F(RegistryDataSourceSerial, ReadsATextThatGrowsWhileItIsRead) {
  key.SetText(L"Site", L"a");
  const auto grow = REPLACE_IMPORT(sim::ThisProgram(), RegGetValueW, [&](auto original, auto... arguments) {
    const LSTATUS status = original(arguments...);
    key.SetText(L"Site", L"a much longer text");
    return status;
  });

  EXPECT_EQ(Pack(), R"({"Site":"a much longer text"})");
}

TEST_F(RegistryDataSourceSerial, AsksForReadAccessAndNoView) {
  REGSAM asked = 0;
  const auto watch =
      REPLACE_IMPORT(sim::ThisProgram(), RegOpenKeyExW,
                     [&](auto original, HKEY root, const wchar_t* path, DWORD options, REGSAM access, HKEY* opened) {
                       return original(root, path, options, asked = access, opened);
                     });
  Pack();

  EXPECT_EQ(asked, 0x20019u);
}

TEST_F(RegistryDataSourceSerial, SaysWhyAKeyCannotBeRead) {
  EXPECT_THAT([&] { Pack(L""); }, ThrowsMessage<std::invalid_argument>(StrEq("Path cannot be empty!")));
  ExpectFailure("Failed to read registry key: RegOpenKeyExW failed with 0x80070002", L"Software\\vdoxel-no-such-key");

  key.SetText(L"Site", L"\xD800");
  ExpectFailure("try_string_convert_to: 1113");

  const auto valueGone =
      REPLACE_IMPORT(sim::ThisProgram(), RegGetValueW, [](auto...) -> LSTATUS { return ERROR_FILE_NOT_FOUND; });
  ExpectFailure("Failed to read registry key: RegGetValueW failed with 0x80070002");
  key.SetNumber(L"Site", 1);
  ExpectFailure("Failed to read registry key: RegGetValueW failed with 0x80070002");

  const auto keyGone =
      REPLACE_IMPORT(sim::ThisProgram(), RegEnumValueW, [](auto...) -> LSTATUS { return ERROR_KEY_DELETED; });
  ExpectFailure("Failed to read registry key: RegEnumValueW failed with 0x800703FA");
}

TEST(RegistryDataSource, RewordsAnInvalidArgumentOfItsReader) {
  struct RefusingReader : Registry::IRegistryReader {
    void EnumerateValues(HKEY, const std::wstring&, const Callback&) override {
      throw std::invalid_argument("no root");
    }
  };
  Registry::RegistryDataSource source(std::make_unique<RefusingReader>());
  const auto pack = [&] { source.PackValuesAsJson({nullptr, kPath}); };

  EXPECT_THAT(pack, ThrowsMessage<std::runtime_error>(StrEq("Failed to read registry key. Invalid argument: no root")));
}

}  // namespace
