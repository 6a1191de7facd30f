#include "drivers/vd/vdoxel/dll/endpoint/host_information.h"

#include <winsock2.h>

#include <ws2tcpip.h>

#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "drivers/vd/vdoxel/dll/engine/libraries.h"
#include "tests/drivers/vd/vdoxel/dll/endpoint/fake_session_api.h"
#include "tests/support/trace_capture.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

class SessionTimeSerial : public FakeSessionApi {
 protected:
  // The record starts as {1, 2}.
  static SessionTimeRecord RecordAt(uint64_t milliseconds) {
    static uint64_t now;
    static SystemLibrary system;
    static EngineProcedureTable engine;
    now = milliseconds;
    system.currentTime = [] { return now; };
    engine.findLibrary = [](const char* name, uint32_t, const void** table) {
      if (std::strcmp(name, "VRNOS") == 0) *table = &system;
      return 0u;
    };
    SetEngineProcedureTable(&engine);
    BindEngineLibraries();

    SessionTimeRecord record{1, 2};
    EXPECT_EQ(GetSessionTimeRecord(&record), 0u);
    return record;
  }

  TraceCapture traces;
};

TEST_F(SessionTimeSerial, HoldsTheIdAndWholeSecondsOrNeither) {
  kp.narrow[kSessionIdClass] = BytesOf(300);
  EXPECT_THAT(RecordAt(12'999), FieldsAre(300, 12));
  EXPECT_THAT(RecordAt(4'294'967'295'999), FieldsAre(300, 4'294'967'295));
  EXPECT_THAT(RecordAt(4'294'967'296'000), FieldsAre(1, 2));
  EXPECT_THAT(traces.Infos(), ElementsAre("session 300, engine time 12 s", "session 300, engine time 4294967295 s"));
}

TEST_F(SessionTimeSerial, StaysUntouchedWithoutASessionId) {
  EXPECT_THAT(RecordAt(12'999), FieldsAre(1, 2));
  EXPECT_THAT(traces.Infos(), IsEmpty());
}

TEST(HostName, NeedsRoomForItsNul) {
  WSADATA winsock{};
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &winsock), 0);
  char expected[256]{};
  ASSERT_EQ(gethostname(expected, sizeof expected), 0);

  char name[256]{};
  EXPECT_EQ(GetLocalHostName(nullptr, name, std::strlen(expected)), 1000u);
  EXPECT_EQ(GetLocalHostName(nullptr, name, std::strlen(expected) + 1), 0u);
  EXPECT_STREQ(name, expected);
}

// What the name service does when asked for one family.
struct Lookup {
  int error = 0;
  std::vector<const char*> addresses{};
  int claimedFamily = 0;
};

addrinfo* MakeList(int family, const Lookup& lookup) {
  addrinfo* list = nullptr;
  addrinfo** next = &list;
  for (const char* text : lookup.addresses) {
    auto* address = new SOCKADDR_INET{};
    inet_pton(family, text, family == AF_INET ? static_cast<void*>(&address->Ipv4.sin_addr) : &address->Ipv6.sin6_addr);
    *next = new addrinfo{};
    (*next)->ai_family = lookup.claimedFamily ? lookup.claimedFamily : family;
    (*next)->ai_addr = reinterpret_cast<sockaddr*>(address);
    next = &(*next)->ai_next;
  }
  return list;
}

void FreeList(addrinfo* list) {
  while (list) {
    delete reinterpret_cast<SOCKADDR_INET*>(list->ai_addr);
    delete std::exchange(list, list->ai_next);
  }
}

TEST(LocalAddress, IsTheFirstOfIPv4OrElseOfIPv6) {
  const Lookup fails{WSAHOST_NOT_FOUND};
  const Lookup empty;
  const Lookup loopback6{0, {"::1", "2001:db8::2"}};
  const struct {
    const char* what;
    Lookup ipv4, ipv6;
    uint16_t room;
    const char* text;
  } cases[] = {
      {"unfiltered", {0, {"127.0.0.1", "192.0.2.1"}}, loopback6, 64, "127.0.0.1"},
      {"exact room", {0, {"192.168.100.200"}}, loopback6, 16, "192.168.100.200"},
      {"too little room", {0, {"192.168.100.200", "1.1.1.1"}}, loopback6, 15, nullptr},
      {"unknown family", {0, {"192.0.2.1"}, AF_IPX}, loopback6, 64, nullptr},
      {"IPv4 fails", fails, {0, {"fe80::1c2b:3a4d:5e6f:7a8b"}}, 64, "fe80::1c2b:3a4d:5e6f:7a8b"},
      {"IPv4 is empty", empty, loopback6, 64, "::1"},
      {"too little room for IPv6", empty, loopback6, 3, nullptr},
      {"both are empty", empty, empty, 64, nullptr},
      {"both fail, leaving lists", {WSATRY_AGAIN, {"192.0.2.1"}}, {WSATRY_AGAIN, {"::1"}}, 64, nullptr},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    int lists = 0;
    const auto lookUp = [&](auto, const char* node, const char* service, const addrinfo* hints, addrinfo** list) {
      EXPECT_STREQ(node, "");
      EXPECT_EQ(service, nullptr);
      EXPECT_THAT(*hints, FieldsAre(0, testing::AnyOf(2, 23), 1, 6, 0u, nullptr, nullptr, nullptr));
      const Lookup& lookup = hints->ai_family == AF_INET ? test.ipv4 : test.ipv6;
      *list = MakeList(hints->ai_family, lookup);
      if (*list) ++lists;
      return lookup.error;
    };
    auto lookingUp = REPLACE_IMPORT(sim::ThisProgram(), getaddrinfo, lookUp);
    auto freeing = REPLACE_IMPORT(sim::ThisProgram(), freeaddrinfo, [&](auto, addrinfo* list) {
      --lists;
      FreeList(list);
    });

    char text[64] = "untouched";
    EXPECT_EQ(GetLocalAddressText(nullptr, "ignored", text, test.room), test.text ? 0u : 1000u);
    EXPECT_STREQ(text, test.text ? test.text : "untouched");
    EXPECT_EQ(lists, 0);
  }
}

}  // namespace
