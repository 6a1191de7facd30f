#include "tests/connection/connection_test.h"

namespace {

using namespace std::string_literals;

class JsonMessage : public ConnectionTest {
 protected:
  JsonMessage() { ConnectQuietly(4); }
  static std::string TextOfLength(size_t length) { return '"' + std::string(length - 2, 'x') + '"'; }
};

TEST_F(JsonMessage, IsCutIntoSlicesOf300Bytes) {
  EXPECT_EQ(engine.Set(84, Hex("02 00 00 00  02 00 00 00  7B 7D  EE EE")), 0u);
  EXPECT_EQ(TakeBytes(), Hex("11 00 0A 00  03 00 00 00  0E 00 03 00 02 00  7B 7D 00"));

  // The two bytes of the last character fall on either side of the cut.
  const std::string front = '"' + std::string(298, 'x');
  engine.SendJson(7, front + "\xC3\xBC\"");
  EXPECT_EQ(TakeBytes(), Hex("3B 01 0A 00  2F 01 00 00  0E 00 2D 01 07 00") + BytesOf(front) + Hex("C3 00") +
                             Hex("0D 00 0B 00  0A 00 03 00 07 00  BC 22 00"));

  for (const auto& [length, packets] : {std::pair{300u, 1u}, {301, 2}, {600, 2}, {601, 3}, {100'000, 334}}) {
    engine.SendJson(1, TextOfLength(length));
    EXPECT_EQ(hgm.TakePackets().size(), packets) << length;
    EXPECT_EQ(hgm.AwaitMessage(1), TextOfLength(length));
  }
}

TEST_F(JsonMessage, OneJsonValueGoesOutAsItIsAndAnsiTextAsUtf8) {
  for (const char* text : {"null", " {\"a\": 1} \n", "[1]", "\"Z\xC3\xBCrich\"", "\"Z\xFCrich \x80\""})
    engine.SendJson(4, text);
  EXPECT_THAT(TakeMessageTexts(),
              ElementsAre("null", " {\"a\": 1} \n", "[1]", "\"Z\xC3\xBCrich\"", "\"Z\xC3\xBCrich \xE2\x82\xAC\""));
}

TEST_F(JsonMessage, AnythingElseIsRefusedWithoutTellingTheEngine) {
  for (const std::string& text :
       {""s, "{"s, "[1,]"s, "{} {}"s, "{} // note"s, "{}\0"s, "{}\0anything"s, "\"\xFC\"\0x"s}) {
    EXPECT_EQ(engine.SendJson(1, text), 0u);
  }
  EXPECT_EQ(engine.SendJson(8, "{}"), 0u);
  EXPECT_EQ(engine.SendJson(65'541, "{}"), 0u);
  EXPECT_EQ(engine.Set(84, Hex("01 00 00 00  03 00 00 00  7B 7D")), 0u);
  EXPECT_EQ(engine.Set(84, Hex("01 00 00 00  FC FF FF FF  7B 7D")), 0u);
  EXPECT_EQ(engine.Set(84, Hex("01 00 00 00  00 00 00")), 0u);
  Close();
  EXPECT_EQ(engine.SendJson(1, "{}"), 0u);
  EXPECT_THAT(TakeCalls(), Not(Contains("send")));
}

TEST_F(JsonMessage, ARefusedPacketEndsIt) {
  During("send", [&] { Refuse("send", 77); });
  engine.SendJson(1, TextOfLength(700));
  EXPECT_THAT(TakeCalls(), ElementsAre("send", "send"));
  EXPECT_THAT(TakePackets(), ElementsAre("first chunk: type 1, 300 bytes of 700"));
}

TEST_F(JsonMessage, OneFromWithinTheSendProcedureIsRefusedRatherThanAwaited) {
  During("send", [&] { engine.SendJson(4, "{}"); });
  engine.SendJson(1, TextOfLength(700));
  EXPECT_THAT(TakeMessageTexts(), ElementsAre(TextOfLength(700)));
}

}  // namespace
