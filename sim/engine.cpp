#include "sim/engine.h"

#include <winsock2.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace sim {
namespace {

constexpr uint32_t kRefused = 1;
constexpr size_t kFreedBlocksKept = 64;

Engine* g_engine = nullptr;

// The addresses of these two are the handles that the driver must hand back.
char g_linkHandle;
char g_channelContext;

const void* Entry(auto* procedure) { return reinterpret_cast<const void*>(procedure); }

// The length of each request's data.
const std::map<std::string, uint16_t> kRequestLengths = {
    {"query 33", 8},   {"query 72", 4},  {"query 74", 4}, {"query 75", 4}, {"query 86", 20}, {"query 118", 832},
    {"query 120", 65}, {"query 123", 4}, {"set 10", 40},  {"set 73", 8},   {"set 75", 4},
};

}  // namespace

// The procedures that the driver calls.
struct Engine::Services {
  static bool Expect(bool condition, const char* fault) { return g_engine->faults.Expect(condition, fault); }

  static uint32_t __cdecl FindLibrary(const char* name, uint32_t zero, const void** table) {
    static const std::array<const void*, 4> memory = {nullptr, nullptr, Entry(Free), Entry(Allocate)};
    static const std::array<const void*, 14> settings = {nullptr,         nullptr,
                                                         Entry(ReadText), Entry(ReadNumber<int32_t>),
                                                         nullptr,         nullptr,
                                                         nullptr,         nullptr,
                                                         nullptr,         nullptr,
                                                         nullptr,         nullptr,
                                                         nullptr,         Entry(ReadNumber<int64_t>)};
    static const std::array<const void*, 1> core = {Entry(HearFromSdk)};
    static const std::array<const void*, 1> neverCalled = {};
    const std::map<std::string, const void*> libraries = {
        {"VRNMEM", &memory}, {"VRNOS", &g_engine->systemLibrary}, {"VRNMEMINI", &settings}, {"VRNENG", &core}};

    Expect(zero == 0, "a library look-up's second argument is not 0");
    if (g_engine->Intercept(std::string("find ") + name) || g_engine->missingLibraries.contains(name)) return kRefused;
    *table = libraries.contains(name) ? libraries.at(name) : &neverCalled;
    return 0;
  }

  static void __cdecl HearFromSdk(const char* call, uint32_t argument) {
    Expect(argument == kSdkArgument, "vcsdk.dll was given the wrong argument");
    g_engine->Intercept(call);
  }

  static uint32_t __cdecl Allocate(uint32_t pool, uint32_t size, void** address) {
    Expect(pool == 1, "an allocation from the wrong pool");
    if (const uint32_t refusal = g_engine->Intercept("allocate")) return refusal;
    auto block = std::make_unique<GuardedBlock>(size);
    *address = block->Contents().data();
    g_engine->liveBlocks[*address] = std::move(block);
    return 0;
  }

  // A block that the driver has given back is gone, even when the answer is a refusal.
  static uint32_t __cdecl Free(uint32_t pool, void* address) {
    const uint32_t refusal = g_engine->Intercept("free");
    auto block = g_engine->liveBlocks.extract(address);
    if (!Expect(pool == 1 && block, "a free of something that is no live block")) return kRefused;
    block.mapped()->Revoke();
    g_engine->freedBlocks.push_back(std::move(block.mapped()));
    if (g_engine->freedBlocks.size() > kFreedBlocksKept) g_engine->freedBlocks.pop_front();
    return refusal;
  }

  static uint32_t __cdecl Tick() { return g_engine->tick.load(std::memory_order_relaxed); }
  static uint64_t __cdecl Time() { return g_engine->time; }

  static std::optional<std::string> Setting(std::string_view section, const std::string& key) {
    Expect(section == "Server", "a setting of another section");
    if (g_engine->Intercept("read " + key) || !g_engine->serverSection.contains(key)) return std::nullopt;
    return g_engine->serverSection.at(key);
  }

  // Like strncpy, it leaves a text that fills the buffer without a NUL.
  static uint32_t __cdecl ReadText(const char* section, const char* key, const char* fallback, char* buffer,
                                   uint32_t size) {
    const std::string text = Setting(section, key).value_or(fallback);
    std::copy_n(text.c_str(), std::min<size_t>(text.size() + 1, size), buffer);
    return 0;
  }

  template <typename Number>
  static Number __cdecl ReadNumber(const char* section, const char* key, Number fallback) {
    const auto text = Setting(section, key);
    return text ? static_cast<Number>(std::stoll(*text)) : fallback;
  }

  template <bool IsQuery>
  static uint32_t __cdecl Request(void* handle, const uint8_t* record, const uint32_t* recordSize) {
    const std::span<const uint8_t> request(record, 12);
    const auto infoClass = Get<uint32_t>(request, 0);
    const std::span data(Get<uint8_t*>(request, 4), Get<uint16_t>(request, 8));
    const std::string call = (IsQuery ? "query " : "set ") + std::to_string(infoClass);
    const bool wellFormed = handle == &g_linkHandle && *recordSize == request.size() &&
                            kRequestLengths.contains(call) && kRequestLengths.at(call) == data.size();
    if (!Expect(wellFormed, ("a malformed " + call).c_str())) return kRefused;

    if (call == "set 73" && !Get<void*>(data, 0) && g_engine->onClosing) g_engine->onClosing();
    if (const uint32_t refusal = g_engine->Intercept(call)) return refusal;
    IsQuery ? g_engine->Query(infoClass, data) : g_engine->Accept(infoClass, data);
    return 0;
  }

  static uint32_t OutputStep(const char* step, void* context, bool argumentsAgree) {
    Expect(context == &g_channelContext && argumentsAgree && GetCurrentThreadId() == g_engine->thread,
           "an output procedure got the wrong arguments, or was called on the wrong thread");
    return g_engine->Intercept(step);
  }

  static uint32_t __cdecl Reserve(void* context, uint16_t length) {
    g_engine->reservedLength = length;
    g_engine->output.clear();
    return OutputStep("reserve", context, length <= 512);
  }

  static uint32_t __cdecl AppendHeader(void* context, uint16_t channel, uint16_t length) {
    return OutputStep("header", context, channel == g_engine->channelNumber && length == g_engine->reservedLength);
  }

  static uint32_t __cdecl Write(void* context, const uint8_t* bytes, uint16_t length) {
    g_engine->output.assign(bytes, bytes + length);
    return OutputStep("write", context, length == g_engine->reservedLength);
  }

  static uint32_t __cdecl Flush(void* context) {
    if (const uint32_t refusal = OutputStep("flush", context, !g_engine->output.empty())) return refusal;
    g_engine->toHgm(std::exchange(g_engine->output, {}));
    return 0;
  }

  static uint32_t __cdecl Send(void* context, uint16_t channel, const uint8_t* bytes, uint16_t length, uint32_t zero,
                               uint32_t secondZero) {
    Expect(context == &g_channelContext && channel == g_engine->channelNumber && zero == 0 && secondZero == 0,
           "the send procedure got the wrong arguments");
    if (const uint32_t refusal = g_engine->intercept ? g_engine->intercept("send") : 0) return refusal;
    g_engine->toHgm({bytes, length});
    return 0;
  }
};

Engine::Engine(HMODULE driver, FaultLog& faults) : faults(faults) {
  static const std::array<const void*, 3> engineProcedures = {nullptr, nullptr, Entry(Services::FindLibrary)};
  static const std::array<const void*, 8> channelProcedures = {nullptr,
                                                               nullptr,
                                                               nullptr,
                                                               nullptr,
                                                               nullptr,
                                                               nullptr,
                                                               Entry(Services::Request<true>),
                                                               Entry(Services::Request<false>)};
  channelLink = {nullptr, nullptr, &channelProcedures, &g_linkHandle};
  systemLibrary[5] = &systemLibrary;  // only its presence counts
  systemLibrary[12] = Entry(Services::Tick);
  systemLibrary[14] = Entry(Services::Time);

  const auto exported = [driver](const char* name) { return reinterpret_cast<void*>(GetProcAddress(driver, name)); };
  const auto load = reinterpret_cast<uint32_t(__cdecl*)(void*)>(exported("Load"));
  autoReconnect = reinterpret_cast<void(__cdecl*)()>(exported("OxelAutoReconnect"));
  Put(linkRecord.Contents(), 36, &engineProcedures);
  if (!load || !autoReconnect || load(linkRecord.Contents().data()) != 0) throw std::runtime_error("Load failed");
  procedures = Get<void* const*>(linkRecord.Contents(), 8);

  Put<const void*>(openRecord.Contents(), 4, &channelLink);
  Put(openRecord.Contents(), 20, kSdkArgument);
  std::ranges::fill(driverRecord.Contents().last(sizeof(void*)), 0);
  WSADATA winsock;
  WSAStartup(MAKEWORD(2, 2), &winsock);
  g_engine = this;
}

Engine::~Engine() {
  g_engine = nullptr;
  WSACleanup();
}

uint32_t Engine::Open() { return Call(kOpen, Driver(), openRecord.Contents().data(), &openRecordSize); }

void Engine::Deliver(std::span<const uint8_t> bytes) {
  if (onDataArrival) onDataArrival(Driver(), channelNumber, arrivingBytes.PlaceAtEnd(bytes), bytes.size());
}

uint32_t Engine::Set(uint32_t infoClass, std::span<const uint8_t> data) {
  // A block of its own costs system calls, which a million records cannot afford.
  std::optional<GuardedBlock> own;
  const bool canShare = GetCurrentThreadId() == thread && data.size() <= recordBytes.Contents().size();
  GuardedBlock& block = canShare ? recordBytes : own.emplace(data.size());
  return SetInPlace(infoClass, {block.PlaceAtEnd(data), data.size()});
}

uint32_t Engine::SetInPlace(uint32_t infoClass, std::span<const uint8_t> data) {
  std::array<uint8_t, 12> record{};
  Put(record, 0, infoClass);
  Put(record, 4, data.data());
  Put<uint32_t>(record, 8, data.size());
  uint16_t recordSize = record.size();
  return Call(kSetInformation, Driver(), record.data(), &recordSize);
}

Bytes Engine::MessageRecord(uint32_t type, std::string_view text) {
  Bytes data(8 + text.size());
  Put(data, 0, type);
  Put<uint32_t>(data, 4, text.size());
  PutText(data, 8, text);
  return data;
}

uint32_t Engine::Decide(uint32_t kind, uint32_t approved) {
  Bytes data(8);
  Put(data, 0, kind);
  Put(data, 4, approved);
  return Set(kDecision, data);
}

void Engine::CompleteRoundTrip(uint8_t sequence, const std::array<uint32_t, 5>& values) {
  if (!roundTripCallback) return;
  roundTripCallback(roundTripContext, sequence, values[0], values[1], values[2], values[3], values[4]);
}

void Engine::Query(uint32_t infoClass, std::span<uint8_t> data) {
  switch (infoClass) {
    case 33:
      faults.Expect(Get<const char*>(data, 0) == std::string_view("VRNOXEL"), "the wrong channel was asked for");
      return Put(data, 4, channelNumber);
    case 72:
      return Put(data, 0, startupFlag);
    case 74:
      faults.Expect(Get<uint32_t>(data, 0) == 0, "query 74 came with an answer in it");
      return Put(data, 0, isReconnection);
    case 75:
      return Put(data, 0, mayPing);
    case 86:
      faults.Expect(Get<uint16_t>(data, 0) == 0, "query 86 does not begin with 0");
      return Put(data, 4, Services::Send);
    case 118:
      std::copy_n(logonRecord.begin(), data.size(), data.begin());
      return;
    case 120:
      return PutText(data, 0, std::string_view(peerAddress).substr(0, data.size()));
    case 123:
      faults.Expect(Get<uint32_t>(data, 0) == 2, "query 123 is not of kind 2");
      return decisionQueries.Raise();
  }
}

void Engine::Accept(uint32_t infoClass, std::span<uint8_t> data) {
  switch (infoClass) {
    case 10:
      faults.Expect(Get<uint16_t>(data, 0) == channelNumber && Get<void*>(data, 4) == Driver(),
                    "a hook for another channel");
      onDataArrival = Get<decltype(onDataArrival)>(data, 8);
      Put(data, 12, &g_channelContext);
      Put(data, 16, Services::Reserve);
      Put(data, 20, Services::Write);
      Put(data, 24, Services::Flush);
      return Put(data, 28, Services::AppendHeader);
    case 73:
      hasRoundTripCallback = Get<void*>(data, 0) != nullptr;
      if (!hasRoundTripCallback) return;
      roundTripCallback = Get<RoundTripCallback>(data, 0);
      roundTripContext = Get<void*>(data, 4);
      return;
    case 75:
      faults.Expect(Get<uint32_t>(data, 0) == 0, "set 75 does not carry 0");
      return;
  }
}

}  // namespace sim
