#pragma once

// The client engine: loads the driver, lends it libraries, answers its requests and carries its packets. It checks
// every argument that the driver passes. One at a time, since the driver's calls into the libraries carry no context.

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "sim/bytes.h"
#include "sim/guarded_block.h"
#include "sim/monitor.h"

namespace sim {

class Engine {
 public:
  enum Procedure { kLoad, kUnload, kOpen, kClose, kInfo, kPoll, kQueryInformation, kSetInformation };
  enum SetClass : uint32_t { kLaunchRecord = 40, kLogonRecord = 80, kDecision = 83, kMessage = 84 };
  static constexpr size_t kLaunchRecordSize = 432;
  static constexpr size_t kLogonRecordSize = 832;
  static constexpr uint32_t kSdkArgument = 0x5D4;

  // Calls the driver's Load.
  Engine(HMODULE driver, FaultLog& faults);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // What the engine tells the driver.
  std::set<std::string> missingLibraries;
  uint16_t channelNumber = 9;
  std::atomic<uint32_t> tick = 1000;
  uint64_t time = 1'700'000'000'123;
  std::map<std::string, std::string> serverSection;
  uint32_t startupFlag = 0;
  uint32_t isReconnection = 0;
  uint32_t mayPing = 1;
  Bytes logonRecord = Bytes(kLogonRecordSize);
  std::string peerAddress = "198.51.100.7";

  // Where the driver's packets go.
  std::function<void(std::span<const uint8_t>)> toHgm;

  // Sees each call of the driver's before it is served, on the calling thread: "find VRNOS", "InitVcSdk",
  // "DeinitVcSdk", "allocate", "free", "read RECD", "query 33", "set 10", "reserve", "header", "write", "flush" or
  // "send". A result other than 0 refuses the call with that code.
  std::function<uint32_t(const std::string& call)> intercept;

  // Raised when the driver has asked for the user's decision on a trace route.
  Signal decisionQueries;
  // Called when close has got as far as removing the round-trip callback.
  std::function<void()> onClosing;

  uint32_t Open();
  uint32_t Close() { return Call(kClose, Driver(), nullptr, nullptr); }
  uint32_t Poll() { return Call(kPoll, Driver(), nullptr, nullptr); }
  void Deliver(std::span<const uint8_t> bytes);
  uint32_t Set(uint32_t infoClass, std::span<const uint8_t> data);
  // Without the copy to a guard page.
  uint32_t SetInPlace(uint32_t infoClass, std::span<const uint8_t> data);
  static Bytes MessageRecord(uint32_t type, std::string_view text);
  uint32_t SendJson(uint32_t type, std::string_view text) { return Set(kMessage, MessageRecord(type, text)); }
  uint32_t Decide(uint32_t kind, uint32_t approved);
  // Uses the callback that was registered last, even when it has been removed since.
  void CompleteRoundTrip(uint8_t sequence, const std::array<uint32_t, 5>& values);
  void AutoReconnect() { autoReconnect(); }

  // For calls that the functions above would not make.
  template <typename... Arguments>
  uint32_t Call(Procedure procedure, Arguments... arguments) {
    return reinterpret_cast<uint32_t(__cdecl*)(Arguments...)>(procedures[procedure])(arguments...);
  }
  void* Driver() { return driverRecord.Contents().data(); }
  GuardedBlock linkRecord{40};
  GuardedBlock openRecord{24};
  GuardedBlock driverRecord{16};
  uint16_t openRecordSize = 0;
  std::array<const void*, 4> channelLink{};
  std::array<const void*, 15> systemLibrary{};

  size_t LiveBlocks() const { return liveBlocks.size(); }
  bool HasRoundTripCallback() const { return hasRoundTripCallback; }

 private:
  struct Services;
  using RoundTripCallback = void(__cdecl*)(void*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

  uint32_t Intercept(const std::string& call) { return intercept ? intercept(call) : 0; }
  void Query(uint32_t infoClass, std::span<uint8_t> data);
  void Accept(uint32_t infoClass, std::span<uint8_t> data);

  FaultLog& faults;
  void* const* procedures = nullptr;
  void(__cdecl* autoReconnect)() = nullptr;
  void(__cdecl* onDataArrival)(void* driver, uint32_t, const uint8_t*, uint32_t length) = nullptr;
  RoundTripCallback roundTripCallback = nullptr;
  void* roundTripContext = nullptr;
  bool hasRoundTripCallback = false;

  DWORD thread = GetCurrentThreadId();
  GuardedBlock arrivingBytes{UINT16_MAX};
  GuardedBlock recordBytes{UINT16_MAX};
  std::map<void*, std::unique_ptr<GuardedBlock>> liveBlocks;
  std::deque<std::unique_ptr<GuardedBlock>> freedBlocks;
  uint16_t reservedLength = 0;
  Bytes output;
};

}  // namespace sim
