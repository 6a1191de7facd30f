#include "drivers/vd/vdoxel/dll/messages/oxel_data.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include <gmock/gmock.h>

#include "drivers/vd/vdoxel/dll/messages/chunked_sending.h"
#include "sim/hgm.h"
#include "tests/support/trace_capture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

class OxelData : public testing::Test {
 protected:
  OxelData() {
    sendContext.sendProcedure = [](void* receiver, uint16_t, const uint8_t* packet, uint16_t length, uint32_t,
                                   uint32_t) {
      static_cast<sim::Hgm*>(receiver)->Receive({packet, length});
      return 0;
    };
    SetSendContext(&sendContext);
    SetChannelContext(&hgm);
    handle = CreateOxelData();
  }
  ~OxelData() override {
    DestroyOxelData(&handle);
    SetSendContext(nullptr);
    SetChannelContext(nullptr);
  }

  std::string Sent() { return SendOxelData(1, handle) == 0 ? hgm.AwaitMessage(1) : "not sent"; }

  // Nothing when the read fails, which must leave the output alone.
  template <typename Number>
  std::optional<Number> Read(int (*getter)(OxelDataHandle, const char*, Number*)) {
    Number number = 77;
    if (getter(handle, "n", &number) == 1) return number;
    EXPECT_EQ(number, Number{77});
    return std::nullopt;
  }

  TraceCapture traces;
  sim::FaultLog faults;
  sim::Hgm hgm{faults};
  _OXELVD_WINSTANCE sendContext;
  OxelDataHandle handle = nullptr;
};

TEST_F(OxelData, MembersOfEveryKindAreSentSorted) {
  EXPECT_EQ(Sent(), "null");
  SetOxelDataWideString(handle, "wide", L"Z\x00FCrich");
  SetOxelDataString(handle, "u", "replaced");
  SetOxelDataUInt64(handle, "u", UINT64_MAX);
  SetOxelDataString(handle, "text", "abc");
  SetOxelDataNull(handle, "n3");
  SetOxelDataWideString(handle, "n2", nullptr);
  SetOxelDataString(handle, "n1", nullptr);
  SetOxelDataInt64(handle, "i", -5);
  SetOxelDataDouble(handle, "d", 2.0);
  EXPECT_THROW(SetOxelDataWideString(handle, "bad", L"\xD800"), std::runtime_error);
  EXPECT_EQ(Sent(),
            R"({"d":2.0,"i":-5,"n1":null,"n2":null,"n3":null,"text":"abc","u":18446744073709551615,"wide":"Zürich"})");

  SetOxelDataString(handle, "text", "\xFC");
  EXPECT_EQ(Sent(), "not sent");
  EXPECT_THAT(traces.Errors(), ElementsAre(testing::StartsWith("SendOxelData: ")));
  EXPECT_THROW(GetOxelDataWideString(handle, "text", nullptr, 0), std::runtime_error);
}

TEST_F(OxelData, NumbersConvertWithinTheirRange) {
  struct Case {
    double stored;
    std::optional<int64_t> asSigned;
    std::optional<uint64_t> asUnsigned;
  };
  for (const Case& c : {Case{2.9, 2, 2}, Case{-2.9, -2, {}}, Case{-0.9, 0, 0}, Case{-0x1p63, INT64_MIN, {}},
                        Case{0x1p63, {}, 0x8000'0000'0000'0000}, Case{0x1p64, {}, {}}, Case{-1e300, {}, {}},
                        Case{INFINITY, {}, {}}, Case{NAN, {}, {}}}) {
    SetOxelDataDouble(handle, "n", c.stored);
    EXPECT_EQ(Read(GetOxelDataInt64), c.asSigned) << c.stored;
    EXPECT_EQ(Read(GetOxelDataUInt64), c.asUnsigned) << c.stored;
  }
  SetOxelDataInt64(handle, "n", -1);
  EXPECT_EQ(Read(GetOxelDataUInt64), UINT64_MAX);
  EXPECT_EQ(Read(GetOxelDataDouble), -1.0);
}

TEST_F(OxelData, AMissingMemberIsSilentAndOneOfAnotherKindIsTraced) {
  EXPECT_FALSE(Read(GetOxelDataDouble));
  SetOxelDataInt64(handle, "other", 1);
  SetOxelDataInt64(handle, nullptr, 1);
  SetOxelDataNull(nullptr, "n");
  EXPECT_FALSE(Read(GetOxelDataDouble));
  EXPECT_EQ(GetOxelDataInt64(handle, "other", nullptr), 0);
  EXPECT_EQ(GetOxelDataString(nullptr, "other", nullptr, 0), 0u);
  EXPECT_EQ(SendOxelData(1, nullptr), -1);
  EXPECT_THAT(traces.Errors(), IsEmpty());

  SetOxelDataString(handle, "n", "1");
  EXPECT_FALSE(Read(GetOxelDataInt64));
  EXPECT_EQ(GetOxelDataString(handle, "other", nullptr, 0), 0u);
  EXPECT_THAT(traces.Errors(), ElementsAre(HasSubstr("type must be number, but is string"),
                                           HasSubstr("type must be string, but is number")));
}

TEST_F(OxelData, ATextIsCopiedWholeOrNotAtAll) {
  using namespace std::string_literals;
  SetOxelDataString(handle, "t", "a\xC3\xBC");
  EXPECT_EQ(GetOxelDataString(handle, "t", nullptr, 0), 4u);
  EXPECT_EQ(GetOxelDataString(handle, "t", nullptr, 9), 0u);
  std::string narrow = "......";
  EXPECT_EQ(GetOxelDataString(handle, "t", narrow.data(), 3), 0u);
  EXPECT_EQ(narrow, "......");
  EXPECT_EQ(GetOxelDataString(handle, "t", narrow.data(), 6), 4u);
  EXPECT_EQ(narrow, "a\xC3\xBC\0.\0"s);

  EXPECT_EQ(GetOxelDataWideString(handle, "t", nullptr, 0), 4u);
  std::wstring wide = L"....";
  EXPECT_EQ(GetOxelDataWideString(handle, "t", wide.data(), 2), 0u);
  EXPECT_EQ(GetOxelDataWideString(handle, "t", wide.data(), 3), 4u);
  EXPECT_EQ(wide, L"a\x00FC\0."s);
}

TEST_F(OxelData, ThereIsNoHandleWhileSendingIsOff) {
  DestroyOxelData(&handle);
  EXPECT_EQ(handle, nullptr);
  SetChannelContext(nullptr);
  EXPECT_EQ(CreateOxelData(), nullptr);
}

}  // namespace
