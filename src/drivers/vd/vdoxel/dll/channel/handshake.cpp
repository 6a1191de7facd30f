#include "drivers/vd/vdoxel/dll/channel/handshake.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "drivers/vd/vdoxel/dll/endpoint/host_information.h"
#include "drivers/vd/vdoxel/dll/engine/libraries.h"
#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/wire/packet.h"
#include "platform/trace.h"

namespace {

constexpr uint8_t kHighestVersion = 5;
constexpr uint16_t kListHeaderSize = 8;
constexpr uint16_t kEntryHeaderSize = 4;
constexpr uint8_t kVersionEntry = 1;
constexpr uint16_t kVersionEntrySize = kEntryHeaderSize + sizeof(uint8_t);

constexpr uint16_t kClientInfoTextFieldsOffset = 12;
constexpr uint16_t kClientInfoHeaderSize = 20;

struct Setting {
  const char* name;
  size_t size;
  void (*store)(DriverInstance&, uint16_t value);
};

// By entry type.
constexpr Setting kSettings[] = {
    {"ping interval", sizeof(uint16_t), [](DriverInstance& to, uint16_t value) { to.pingInterval = value; }},
    {"own ping", sizeof(uint8_t), [](DriverInstance& to, uint16_t value) { to.ownPing = value; }},
    {"metrics interval", sizeof(uint16_t),
     [](DriverInstance& to, uint16_t value) { to.sendContext->metricsInterval = value; }},
    {"location flag", sizeof(uint8_t),
     [](DriverInstance& to, uint16_t value) { to.sendContext->locationFlag = value; }},
    {"probe interval", sizeof(uint16_t),
     [](DriverInstance& to, uint16_t value) { to.sendContext->probeInterval = value; }},
};

enum class Walk { Continue, Stop, Malformed };

// Calls `handle(type, payload)` for each entry of a list packet. False when the list or an entry is malformed.
//
// An entry may claim to be shorter than its own header. The next one then overlaps it; the count alone ends the walk.
template <typename Handler>
bool WalkList(std::span<const uint8_t> packet, Handler handle) {
  ByteReader header(packet, kPacketHeaderSize);
  const uint16_t listOffset = header.U16();
  const uint8_t count = header.U8();
  const uint8_t reserved = header.U8();
  ByteReader list(packet, listOffset);
  if (!header.Ok() || count == 0 || reserved != 0 || !list.Ok()) return false;
  TRACE_INFO(10, "a list of {u} entries", count);

  for (unsigned i = 0; i < count; ++i) {
    ByteReader entryHeader = list;
    const uint16_t length = entryHeader.U16();
    const uint8_t type = entryHeader.U8();
    const uint8_t entryReserved = entryHeader.U8();
    const auto entry = list.Bytes(length);
    if (!entryHeader.Ok() || !list.Ok() || entryReserved != 0) return false;
    TRACE_INFO(11, "an entry of {u} bytes, type {u}", length, type);

    const Walk next = handle(type, ByteReader(entry, kEntryHeaderSize));
    if (next != Walk::Continue) return next == Walk::Stop;
  }
  return true;
}

bool ReadVersion(DriverInstance& instance, std::span<const uint8_t> packet, Walk afterVersion) {
  return WalkList(packet, [&](uint8_t type, ByteReader payload) {
    if (type != kVersionEntry) return Walk::Continue;
    if (payload.Remaining() != sizeof instance.hgmVersion) return Walk::Malformed;
    instance.hgmVersion = payload.U8();
    return afterVersion;
  });
}

}  // namespace

uint32_t HandleHGMCapabilities(DriverInstance* instance, const uint8_t* packet, uint16_t length) {
  if (instance->state != InstanceState::WaitingForCapabilities) return kBadParameter;
  if (!ReadVersion(*instance, {packet, length}, Walk::Continue)) return kBadParameter;
  instance->state = InstanceState::CapabilitiesReceived;
  TRACE_INFO(12, "the HGM announced version {u}", instance->hgmVersion);
  return kSuccess;
}

uint32_t HandleHGMCapabilitiesConfirm(DriverInstance* instance, const uint8_t* packet, uint16_t length) {
  if (instance->state != InstanceState::ClientInfoSent) return kBadParameter;
  if (!ReadVersion(*instance, {packet, length}, Walk::Stop)) return kBadParameter;
  instance->state = InstanceState::Running;
  return kSuccess;
}

uint32_t HandleHGMSettings(DriverInstance* instance, const uint8_t* packet, uint16_t length) {
  if (!instance->IsRunning()) return kBadParameter;
  const bool wellFormed = WalkList({packet, length}, [instance](uint8_t type, ByteReader payload) {
    if (type >= std::size(kSettings)) return Walk::Continue;
    const Setting& setting = kSettings[type];
    if (payload.Remaining() != setting.size) return Walk::Malformed;
    const uint16_t value = setting.size == sizeof(uint8_t) ? payload.U8() : payload.U16();
    setting.store(*instance, value);
    TRACE_INFO(13, "{} = {u}", setting.name, value);
    return Walk::Continue;
  });
  if (!wellFormed) return kBadParameter;
  instance->state = InstanceState::SettingsReceived;
  return kSuccess;
}

uint32_t WriteClientCapabilities(DriverInstance* instance, uint8_t* out, uint16_t room, uint16_t* written) {
  if (room < kListHeaderSize + kVersionEntrySize) return kBadParameter;
  instance->hgmVersion = std::min(instance->hgmVersion, kHighestVersion);

  constexpr uint8_t kEntryCount = 1;
  PacketWriter packet({out, room}, ChannelCommand::ClientCapabilities);
  packet.U16(kListHeaderSize).U8(kEntryCount).U8(0);
  packet.U16(kVersionEntrySize).U8(kVersionEntry).U8(0).U8(instance->hgmVersion);
  *written = packet.Finish();
  return kSuccess;
}

uint32_t WriteClientInfo(DriverInstance* instance, uint8_t* out, uint16_t room, uint16_t* written) {
  if (room <= kClientInfoHeaderSize) return kBadParameter;

  SessionTimeRecord session{};
  if (EngineSystem().sessionTimeSupport) {
    if (const uint32_t result = GetSessionTimeRecord(&session)) return result;
  }
  PacketWriter packet({out, room}, ChannelCommand::ClientInfo);
  packet.U32(session.sessionId).U32(session.engineSeconds).Skip(kClientInfoHeaderSize - kClientInfoTextFieldsOffset);

  // The look-ups write straight into the packet; each text's length and offset follow it into the fixed fields.
  ByteWriter textFields = packet.At(kClientInfoTextFieldsOffset);
  const auto takeText = [&](const char* text) {
    const uint16_t length = std::strlen(text) + 1;
    textFields.U16(length).U16(packet.Position());
    packet.Skip(length);
  };

  char* const hostName = reinterpret_cast<char*>(packet.Rest().data());
  if (const uint32_t result = GetLocalHostName(instance, hostName, packet.Rest().size())) return result;
  takeText(hostName);

  if (packet.Rest().empty()) return kBadParameter;
  char* const address = reinterpret_cast<char*>(packet.Rest().data());
  if (const uint32_t result = GetLocalAddressText(instance, hostName, address, packet.Rest().size())) return result;
  takeText(address);

  TRACE_INFO(14, "this is {} at {}", hostName, address);
  *written = packet.Finish();
  return kSuccess;
}
