#include "sim/hgm.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace sim {
namespace {

using View = std::span<const uint8_t>;

constexpr uint8_t kFirstChunk = 10;
constexpr uint8_t kContinuationChunk = 11;

uint8_t U8(View bytes, size_t offset) { return Get<uint8_t>(bytes, offset); }
uint16_t U16(View bytes, size_t offset) { return Get<uint16_t>(bytes, offset); }
uint32_t U32(View bytes, size_t offset) { return Get<uint32_t>(bytes, offset); }

void Require(bool condition, const char* otherwise) {
  if (!condition) throw std::runtime_error(otherwise);
}

Bytes Framed(uint8_t command, const Bytes& payload) {
  Bytes packet = Bytes{0, 0, command, 0} + payload;
  Put<uint16_t>(packet, 0, packet.size());
  return packet;
}

// An entry has the same header as a packet.
Bytes List(uint8_t command, uint8_t count, const Bytes& entries) {
  return Framed(command, Bytes{8, 0, count, 0} + entries);
}

// `length` counts the NUL.
std::string Text(View packet, size_t offset, size_t length) {
  RequireInside(packet.size(), offset, length);
  const auto* text = reinterpret_cast<const char*>(packet.data()) + offset;
  Require(length != 0 && strnlen(text, length) == length - 1, "a text does not end where its length says");
  return text;
}

// Five-byte entries, each a value and its tag, which end the packet.
std::string TaggedValues(View packet, size_t offset, size_t count, size_t entrySize) {
  Require(entrySize == 5 && offset + count * entrySize == packet.size(), "a list does not end with its packet");
  std::string fields;
  for (; offset < packet.size(); offset += entrySize) {
    fields += fmt::format(" {}={}", U8(packet, offset + 4), U32(packet, offset));
  }
  return fields;
}

std::string Version(View packet) { return fmt::format("version {}", U8(packet, U16(packet, 4) + 4)); }

std::string SettingsList(View packet) {
  constexpr std::array kNames = {"ping interval", "own ping", "metrics interval", "location", "probe interval"};
  std::vector<std::string> entries;
  for (size_t offset = U16(packet, 4); entries.size() < U8(packet, 6); offset += U16(packet, offset)) {
    const unsigned value = U16(packet, offset) == 5 ? U8(packet, offset + 4) : U16(packet, offset + 4);
    entries.push_back(fmt::format("{} {}", kNames.at(U8(packet, offset + 2)), value));
  }
  return fmt::format("{}", fmt::join(entries, ", "));
}

std::string ClientInfo(View packet) {
  Require(U16(packet, 14) == 20 && U16(packet, 18) == 20 + U16(packet, 12) &&
              size_t{U16(packet, 18)} + U16(packet, 16) == packet.size(),
          "the client information's texts do not fill the packet");
  return fmt::format(R"(session {}, time {}, host "{}", address "{}")", U32(packet, 4), U32(packet, 8),
                     Text(packet, U16(packet, 14), U16(packet, 12)), Text(packet, U16(packet, 18), U16(packet, 16)));
}

std::string Sequence(View packet) { return fmt::format("sequence {}", U8(packet, 4)); }

std::string RoundTripReport(View packet) {
  std::string fields = fmt::format("{} ms, sequence {}", U32(packet, 4), U8(packet, 8));
  if (packet.size() == 9) return fields;
  return fields + ", values" + TaggedValues(packet, U16(packet, 10), U8(packet, 9), U8(packet, 12));
}

std::string Reconnect(View packet) { return fmt::format("count {}, kind {}", U8(packet, 4), U8(packet, 5)); }

std::string StartupMetrics(View packet) {
  std::string fields = fmt::format(R"(flag {}, type {}, program "{}")", U8(packet, 4), U8(packet, 5),
                                   Text(packet, U16(packet, 8), U16(packet, 6)));
  if (U16(packet, 8) == 18) fields += fmt::format(R"(, launcher "{}")", Text(packet, U16(packet, 16), U16(packet, 14)));
  return fields + ", values" + TaggedValues(packet, U16(packet, 10), U8(packet, 12), U8(packet, 13));
}

Message Slice(View chunk) {
  const size_t fields = U8(chunk, 2) == kFirstChunk ? 8 : 4;
  const size_t offset = U16(chunk, fields);
  const size_t length = U16(chunk, fields + 2);
  Require(offset == fields + 6 && offset + length == chunk.size() && length <= 301, "a chunk's data does not fill it");
  return {U16(chunk, fields + 4), Text(chunk, offset, length)};
}

std::string Chunk(View packet) {
  const Message slice = Slice(packet);
  const std::string fields = fmt::format("type {}, {} bytes", slice.type, slice.text.size());
  return U8(packet, 2) == kFirstChunk ? fmt::format("{} of {}", fields, U32(packet, 4) - 1) : fields;
}

std::string MetricsRequest(View packet) { return fmt::format("type {}", U16(packet, 4)); }

struct Command {
  const char* name;
  bool fromDriver;
  std::string (*describe)(View packet);
};

constexpr std::array kCommands = {
    Command{"HGM capabilities", false, Version},
    Command{"client capabilities", true, Version},
    Command{"confirmation", false, Version},
    Command{"settings", false, SettingsList},
    Command{"client information", true, ClientInfo},
    Command{"ping", true, Sequence},
    Command{"ping echo", false, Sequence},
    Command{"round-trip report", true, RoundTripReport},
    Command{"reconnect", true, Reconnect},
    Command{"start-up metrics", true, StartupMetrics},
    Command{"first chunk", true, Chunk},
    Command{"continuation chunk", true, Chunk},
    Command{"metrics request", false, MetricsRequest},
};

}  // namespace

Packet Decode(View bytes) {
  Require(U16(bytes, 0) == bytes.size() && U8(bytes, 3) == 0, "a packet's header is malformed");
  const Command& command = kCommands.at(U8(bytes, 2));
  return {U8(bytes, 2), command.name, command.describe(bytes), Bytes(bytes.begin(), bytes.end())};
}

Bytes Hgm::Capabilities(uint8_t version) { return List(0, 1, Framed(1, {version})); }

Bytes Hgm::Confirmation(uint8_t version) { return List(2, 1, Framed(1, {version})); }

Bytes Hgm::Settings(std::initializer_list<SettingValue> settings) {
  Bytes entries;
  for (const auto& [setting, value] : settings) {
    const bool isFlag = setting == kOwnPing || setting == kLocation;
    entries = entries + Framed(setting, isFlag ? Bytes{LOBYTE(value)} : Bytes{LOBYTE(value), HIBYTE(value)});
  }
  return List(3, settings.size(), entries);
}

Bytes Hgm::PingEcho(uint8_t sequence) { return Framed(6, {sequence}); }

Bytes Hgm::TraceRouteRequest() { return Framed(12, {0, 0, 0, 0}); }

void Hgm::Receive(View bytes) try {
  std::lock_guard lock(monitor);
  while (!bytes.empty()) {
    RequireInside(bytes.size(), 0, U16(bytes, 0));
    const Packet& packet = packets.emplace_back(Decode(bytes.first(U16(bytes, 0))));
    Require(kCommands[packet.command].fromDriver, "the driver sent one of the HGM's commands");
    bytes = bytes.subspan(packet.bytes.size());
    if (onPacket) onPacket(packet);
    if (packet.command == kFirstChunk || packet.command == kContinuationChunk) JoinChunk(packet);
  }
} catch (const std::exception& error) {
  faults.Expect(false, error.what());
}

void Hgm::JoinChunk(const Packet& chunk) {
  const Message slice = Slice(chunk.bytes);
  if (chunk.command == kFirstChunk) {
    if (unfinished) ++cutOffMessages;
    unfinished = slice;
    announcedLength = U32(chunk.bytes, 4) - 1;
  } else {
    Require(unfinished && unfinished->type == slice.type, "a continuation chunk continues no message");
    unfinished->text += slice.text;
  }
  if (unfinished->text.size() < announcedLength) return;

  Message message = *std::exchange(unfinished, std::nullopt);
  Require(message.text.size() == announcedLength, "a message is longer than announced");
  Require(message.type <= 7 && nlohmann::json::accept(message.text), "a message is not JSON of a known type");
  if (onMessage) onMessage(message);
  messages.push_back(std::move(message));
  monitor.Notify();
}

std::vector<Packet> Hgm::TakePackets() {
  std::lock_guard lock(monitor);
  return std::exchange(packets, {});
}

std::vector<Message> Hgm::TakeMessages() {
  std::lock_guard lock(monitor);
  return std::exchange(messages, {});
}

std::string Hgm::AwaitMessage(uint16_t type) {
  std::lock_guard lock(monitor);
  const auto find = [&] { return std::ranges::find(messages, type, &Message::type); };
  monitor.Await(fmt::format("a message of type {}", type).c_str(), [&] { return find() != messages.end(); });
  std::string text = std::move(find()->text);
  messages.erase(find());
  return text;
}

unsigned Hgm::CutOffMessages() {
  std::lock_guard lock(monitor);
  return cutOffMessages;
}

}  // namespace sim
