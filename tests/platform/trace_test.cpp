#include "platform/trace.h"

#include <gmock/gmock.h>

#include "tests/support/trace_capture.h"

namespace {

TEST(Trace, LevelAndFlagsDecideWhatIsWritten) {
  struct Case {
    uint32_t flags;
    uint8_t level;
    bool error, information, entry;
  };
  for (const Case& c :
       {Case{0xFFF, 8, false, false, false}, Case{0xFFF, 9, true, true, false}, Case{0xFFF, 11, true, true, false},
        Case{0xFFF, 12, true, true, true}, Case{0x1, 12, true, false, false}, Case{0x2, 12, false, true, false},
        Case{0x8, 12, false, false, true}}) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", level " << +c.level);
    TraceCapture traces(c.flags, c.level);
    EXPECT_EQ(Trace::IsEnabled(Trace::kError), c.error);
    EXPECT_EQ(Trace::IsEnabled(Trace::kInformation), c.information);
    EXPECT_EQ(Trace::IsEnabled(Trace::kEntryExit), c.entry);
    traces.Disable();
    EXPECT_FALSE(Trace::IsEnabled(0xFFF));
  }
}

TEST(Trace, ArgumentsTravelAsFourBytesOrAsTextWithItsNul) {
  const auto bytesOf = [](const Trace::Argument& argument) {
    const auto [data, size] = argument.Bytes();
    return std::string(static_cast<const char*>(data), size);
  };
  using namespace std::string_literals;
  EXPECT_EQ(bytesOf(Trace::Argument(uint8_t{7})), "\7\0\0\0"s);
  EXPECT_EQ(bytesOf(Trace::Argument(-2)), "\xFE\xFF\xFF\xFF"s);
  EXPECT_EQ(bytesOf(Trace::Argument(UINT64_MAX)), "18446744073709551615\0"s);
  EXPECT_EQ(bytesOf(Trace::Argument("ab\0cd"s)), "ab\0"s);
  EXPECT_EQ(bytesOf(Trace::Argument(static_cast<const char*>(nullptr))), "NULL\0"s);
}

}  // namespace
