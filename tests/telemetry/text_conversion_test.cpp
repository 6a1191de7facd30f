#include "telemetry/text_conversion.h"

#include <stdexcept>

#include <gmock/gmock.h>

namespace {

using testing::StrEq;
using testing::ThrowsMessage;
using namespace std::string_literals;

TEST(TextConversion, ConvertsBothWaysUpToTheFirstNul) {
  for (const auto& [narrow, wide] :
       {std::pair{""s, L""s}, {"Z\xC3\xBCrich"s, L"Z\x00FCrich"s}, {"\xF0\x9F\x98\x80"s, L"\xD83D\xDE00"s}}) {
    EXPECT_EQ(try_string_convert_to(narrow, kStrictUtf8), wide);
    EXPECT_EQ(try_string_convert_to(wide, kStrictUtf8), narrow);
  }
  EXPECT_EQ(try_string_convert_to("ab\0cd"s, kStrictUtf8), L"ab");
  EXPECT_EQ(try_string_convert_to(L"ab\0cd"s, kStrictUtf8), "ab");
}

TEST(TextConversion, InvalidInputThrowsUnlessAllowed) {
  EXPECT_THAT([] { try_string_convert_to(L"a\xD800"s, kStrictUtf8); },
              ThrowsMessage<std::runtime_error>(StrEq("try_string_convert_to: 1113")));
  EXPECT_THAT([] { try_string_convert_to("\xC3\x28"s, kStrictUtf8); },
              ThrowsMessage<std::runtime_error>(StrEq("try_string_convert_to error: 1113")));

  constexpr string_convert_options kLenient{.utf8 = true, .allow_invalid = true};
  EXPECT_EQ(try_string_convert_to(L"a\xD800"s, kLenient), "a\xEF\xBF\xBD");
  EXPECT_EQ(try_string_convert_to("\xC3\x28"s, kLenient), L"\xFFFD(");
}

TEST(TextConversion, AnsiSideUsesTheCodePageAndItsDefaultCharacter) {
  constexpr string_convert_options kAnsi{.utf8 = false, .allow_invalid = false};
  EXPECT_EQ(try_string_convert_to("\x80\xFC"s, kAnsi), L"\x20AC\x00FC");
  EXPECT_EQ(try_string_convert_to(L"\x20AC\x65E5"s, kAnsi), "\x80?");
}

}  // namespace
