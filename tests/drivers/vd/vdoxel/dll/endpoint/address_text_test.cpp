#include "drivers/vd/vdoxel/dll/endpoint/address_text.h"

#include <winsock2.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Groups(const std::array<uint16_t, 8>& groups) {
  Bytes bytes;
  for (const uint16_t group : groups) bytes.insert(bytes.end(), {HIBYTE(group), LOBYTE(group)});
  return bytes;
}

struct Spelling {
  Bytes address;
  const char* text;

  int Family() const { return address.size() == 4 ? AF_INET : AF_INET6; }
};

const Spelling kWrittenForms[] = {
    {{0, 0, 0, 0}, "0.0.0.0"},
    {{192, 168, 100, 255}, "192.168.100.255"},
    {Groups({}), "::"},
    {Groups({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
    {Groups({1}), "1::"},
    {Groups({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1}), "2001:db8::1:0:0:1"},
    {Groups({1, 0, 0, 2, 0, 0, 0, 3}), "1:0:0:2::3"},
    {Groups({0, 1, 2, 3, 4, 5, 6, 7}), "0:1:2:3:4:5:6:7"},
    {Groups({1, 0, 2, 3, 4, 5, 6, 0}), "1:0:2:3:4:5:6:0"},
    {Groups({0xffff, 0xabcd, 0xef01, 0x1000, 0x2345, 0x6789, 0xf00f, 0xffff}),
     "ffff:abcd:ef01:1000:2345:6789:f00f:ffff"},
    {Groups({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0201}), "::FFFF:192.0.2.1"},
    {Groups({0, 0, 0, 0, 0, 0xffff, 0, 0}), "::FFFF:0.0.0.0"},
    {Groups({0, 0, 0, 0, 0, 0, 0, 2}), "::0.0.0.2"},
    {Groups({0, 0, 0, 0, 0, 0, 0x100, 0}), "::1.0.0.0"},
    {Groups({0, 0, 0, 0, 0, 0xfffe, 1, 2}), "::fffe:1:2"},
    {Groups({0, 0, 0, 0, 1, 0xffff, 1, 2}), "::1:ffff:1:2"},
};

const Spelling kOtherForms[] = {
    {{1, 2, 10, 4}, "001.002.010.0000004"},
    {Groups({0xfe80, 0, 0, 0, 0, 0, 0, 1}), "FE80::0001"},
    {Groups({1, 2, 3, 4, 5, 6, 7, 0}), "1:2:3:4:5:6:7::"},
    {Groups({0, 0, 0, 0, 0, 0xffff, 0x102, 0x304}), "::ffff:1.2.3.4"},
    {Groups({0, 0, 0, 0, 0, 0, 0x102, 0x304}), "::0001.2.3.4"},
    {Groups({1, 2, 3, 4, 5, 6, 0x102, 0x304}), "1:2:3:4:5:6:1.2.3.4"},
};

TEST(AddressText, IsWrittenOnlyWhenItFitsWhole) {
  for (const Spelling& form : kWrittenForms) {
    SCOPED_TRACE(form.text);
    const int length = std::strlen(form.text);
    std::string text(length + 2, '#');
    for (const int size : {-1, 0, length}) {
      EXPECT_EQ(ShimInetNtop(form.Family(), form.address.data(), text.data(), size), nullptr);
    }
    EXPECT_EQ(text, std::string(length + 2, '#'));
    EXPECT_EQ(ShimInetNtop(form.Family(), form.address.data(), text.data(), length + 1), text.data());
    EXPECT_EQ(text, std::string(form.text) + '\0' + '#');
  }
}

TEST(AddressText, EveryValidFormIsRead) {
  const auto check = [](const Spelling& form) {
    Bytes address(form.address.size(), 0xEE);
    EXPECT_EQ(ShimInetPton(form.Family(), form.text, address.data()), 1) << form.text;
    EXPECT_EQ(address, form.address) << form.text;
  };
  for (const Spelling& form : kWrittenForms) check(form);
  for (const Spelling& form : kOtherForms) check(form);
}

TEST(AddressText, AnInvalidTextWritesNothing) {
  const auto check = [](int family, const char* text) {
    Bytes address(16, 0xEE);
    EXPECT_EQ(ShimInetPton(family, text, address.data()), 0) << text;
    EXPECT_EQ(address, Bytes(16, 0xEE)) << text;
  };
  for (const char* text : {"", "256.1.1.1", "1.2.3.4294967297", "1.2.3", "1.2.3.4.5", "1..2.3", ".1.2.3", "1.2.3.",
                           "1.2.3.4.", "1.2.3.4 ", " 1.2.3.4", "+1.2.3.4", "1.-0.3.4", "0x1.2.3.4", "1.2.3.a", "::1"}) {
    check(AF_INET, text);
  }
  for (const char* text :
       {"", ":", ":1::", ":::", "1:::2", "1::2::3", "::1:", "00001::", "::g", "::0x1", "::-1", "::1 ", "fe80::1%3"}) {
    check(AF_INET6, text);
  }
  for (const char* wrongLength : {"1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8:", "1:2:3:4:5:6:7:8::",
                                  "1:2:3:4::5:6:7:8", "1:2:3:4:5:6:7::1:2:3:4:5:6:7"}) {
    check(AF_INET6, wrongLength);
  }
  for (const char* badTail : {"1.2.3.4", "1:2:3:4:5:6:7:1.2.3.4", "1:2:3:4:5:6::1.2.3.4", "1.2.3.4::", "::1.2.3.4:5",
                              "::1.2.3", "::a.2.3.4", "::00001.2.3.4"}) {
    check(AF_INET6, badTail);
  }
}

TEST(AddressText, BadArgumentsSetTheLastSocketError) {
  uint8_t address[16]{};
  char text[64] = "::";
  const auto errorOf = [](bool failed) {
    const int error = WSAGetLastError();
    WSASetLastError(0);
    return failed ? error : 0;
  };
  EXPECT_EQ(errorOf(!ShimInetNtop(AF_INET, nullptr, text, sizeof text)), 87);
  EXPECT_EQ(errorOf(!ShimInetNtop(AF_INET, address, nullptr, sizeof text)), 87);
  EXPECT_EQ(errorOf(!ShimInetNtop(AF_IPX, address, text, sizeof text)), 10047);
  EXPECT_EQ(errorOf(ShimInetPton(AF_INET6, nullptr, address) == -1), 10014);
  EXPECT_EQ(errorOf(ShimInetPton(AF_INET6, text, nullptr) == -1), 10014);
  EXPECT_EQ(errorOf(ShimInetPton(AF_IPX, text, address) == -1), 10047);
}

}  // namespace
