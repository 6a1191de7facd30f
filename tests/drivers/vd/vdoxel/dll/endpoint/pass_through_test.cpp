#include "drivers/vd/vdoxel/dll/endpoint/pass_through.h"

#include <windows.h>

#include <wtsapi32.h>

#include <cstring>
#include <utility>

#include "tests/drivers/vd/vdoxel/dll/endpoint/fake_os_version.h"
#include "tests/drivers/vd/vdoxel/dll/endpoint/fake_session_api.h"

namespace {

class ShellCheckSerial : public FakeSessionApi {
 protected:
  ShellCheckSerial() {
    wts.exports["WTSEnumerateProcessesA"] = reinterpret_cast<void*>(&Enumerate);
    client.SetNumber(L"CheckKpShellForPassThru", 1);
  }

  // Fails when there are no names.
  static BOOL WINAPI Enumerate(HANDLE server, DWORD reserved, DWORD version, void** list, DWORD* count) {
    EXPECT_THAT(std::tuple(server, reserved, version), testing::FieldsAre(nullptr, 0, 1));
    if (names.empty()) return FALSE;
    std::string bytes;
    for (const char* name : names) bytes += BytesOf(WTS_PROCESS_INFOA{0, 0, const_cast<char*>(name), nullptr});
    *list = wts.Lend(bytes);
    *count = names.size();
    return TRUE;
  }

  static inline std::vector<const char*> names;
  sim::RegistryKey client{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\OVT Client"};
};

TEST_F(ShellCheckSerial, LooksForTheShellByItsWholeNameInAnyCase) {
  names = {nullptr, "other.exe", "KpShell.EXE"};
  EXPECT_TRUE(CheckShellPassThru());
  names = {"kpshell.exe.old", "kpshell", ""};
  EXPECT_FALSE(CheckShellPassThru());
  names = {};
  EXPECT_FALSE(CheckShellPassThru());
}

TEST_F(ShellCheckSerial, NeedsTheLibraryTheFunctionAndTheRegistrySwitch) {
  names = {"kpshell.exe"};
  for (const char* missing : {"WTSFreeMemory", "WTSEnumerateProcessesA"}) {
    void* function = std::exchange(wts.exports[missing], nullptr);
    EXPECT_FALSE(CheckShellPassThru()) << missing;
    wts.exports[missing] = function;
  }
  EXPECT_TRUE(CheckShellPassThru());

  client.SetNumber(L"CheckKpShellForPassThru", 0);
  EXPECT_FALSE(CheckShellPassThru());
  client.SetText(L"CheckKpShellForPassThru", L"too long");
  EXPECT_FALSE(CheckShellPassThru());
  RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\OVT Client");
  EXPECT_FALSE(CheckShellPassThru());
}

// As it starts, the exchange succeeds with 42.
struct Exchange {
  uint16_t protocol = 2;
  FakeOsVersion os{};
  bool opens = true;
  bool writes = true;
  ULONG written = 12;
  bool reads = true;
  std::wstring reply = L"42";
  ULONG received = 24;
  bool closes = true;
};

class DbChannelSerial : public FakeSessionApi {
 protected:
  DbChannelSerial() {
    wts.exports.insert({{"WTSEnumerateProcessesA", reinterpret_cast<void*>(&std::abort)},
                        {"WTSVirtualChannelOpen", reinterpret_cast<void*>(&Open)},
                        {"WTSVirtualChannelWrite", reinterpret_cast<void*>(&Write)},
                        {"WTSVirtualChannelRead", reinterpret_cast<void*>(&Read)},
                        {"WTSVirtualChannelClose", reinterpret_cast<void*>(&Close)}});
  }

  // The result, and the calls that led to it.
  static std::string Play(const Exchange& wanted) {
    exchange = wanted;
    calls.clear();
    wts.narrow[kProtocolClass] = BytesOf(exchange.protocol);
    const auto version = ReplaceOsVersion(exchange.os);
    const int32_t value = QueryDbChannelValue();
    return calls + std::to_string(value);
  }

 private:
  static HANDLE WINAPI Open(HANDLE server, DWORD session, char* name) {
    calls += "open ";
    EXPECT_THAT(std::tuple(server, session, name), testing::FieldsAre(nullptr, 0xFFFFFFFF, testing::StrEq("VRNDB")));
    return exchange.opens ? &exchange : nullptr;
  }

  static BOOL WINAPI Write(HANDLE channel, char* data, ULONG size, ULONG* written) {
    calls += "write ";
    EXPECT_EQ(channel, &exchange);
    EXPECT_EQ(std::string(data, size), std::string("R\0E\0A\0D\0Y\0\0\0", 12));
    *written = exchange.written;
    return exchange.writes;
  }

  static BOOL WINAPI Read(HANDLE channel, ULONG timeout, char* data, ULONG size, ULONG* received) {
    calls += "read ";
    EXPECT_THAT(std::tuple(channel, timeout, size), testing::FieldsAre(&exchange, 5000, 24));
    exchange.reply.resize(12);
    std::memcpy(data, exchange.reply.data(), 24);
    *received = exchange.received;
    return exchange.reads;
  }

  static BOOL WINAPI Close(HANDLE channel) {
    calls += "close ";
    EXPECT_EQ(channel, &exchange);
    return exchange.closes;
  }

  static inline Exchange exchange;
  static inline std::string calls;
};

TEST_F(DbChannelSerial, ReadsTheReplyAsADecimalNumber) {
  EXPECT_EQ(Play({.reply = L"  -17px"}), "open write read close -17");
  EXPECT_EQ(Play({.reply = L"000123456789"}), "open write read close 123456789");
  EXPECT_EQ(Play({.reply = L"none"}), "open write read close 0");
}

TEST_F(DbChannelSerial, AnyFailureGivesZeroAndLeavesNoChannelOpen) {
  EXPECT_EQ(Play({.opens = false}), "open 0");
  EXPECT_EQ(Play({.writes = false}), "open write close 0");
  EXPECT_EQ(Play({.written = 0}), "open write close 0");
  EXPECT_EQ(Play({.reads = false}), "open write read close 0");
  EXPECT_EQ(Play({.received = 22}), "open write read close 0");
  EXPECT_EQ(Play({.closes = false}), "open write read close 0");
}

TEST_F(DbChannelSerial, IsOpenedOnlyWithEveryFunctionInAnRdpSessionOnAWorkstation) {
  for (const char* missing : {"WTSEnumerateProcessesA", "WTSVirtualChannelOpen", "WTSVirtualChannelWrite",
                              "WTSVirtualChannelRead", "WTSVirtualChannelClose"}) {
    void* function = std::exchange(wts.exports[missing], nullptr);
    EXPECT_EQ(Play({}), "0") << missing;
    wts.exports[missing] = function;
  }
  EXPECT_EQ(Play({.protocol = 1}), "0");
  EXPECT_EQ(Play({.os = {.platform = 1}}), "0");
  EXPECT_EQ(Play({.os = {.productType = VER_NT_SERVER}}), "0");
  EXPECT_EQ(Play({.os = {.available = false}}), "0");
  EXPECT_EQ(Play({.os = {.major = 5, .minor = 0}}), "0");
  EXPECT_EQ(Play({.os = {.major = 5, .minor = 1}}), "open write read close 42");
  EXPECT_EQ(Play({.os = {.major = 6, .minor = 0}}), "open write read close 42");
}

}  // namespace
