// What the packet writers do with less room, or more bytes, than a whole connection ever gives them.

#include <gmock/gmock.h>

#include "drivers/vd/vdoxel/dll/channel/channel_output.h"
#include "drivers/vd/vdoxel/dll/channel/handshake.h"
#include "drivers/vd/vdoxel/dll/channel/launch_preparation.h"
#include "drivers/vd/vdoxel/dll/channel/round_trip.h"
#include "drivers/vd/vdoxel/dll/channel/startup_metrics.h"
#include "drivers/vd/vdoxel/dll/messages/chunked_sending.h"
#include "sim/guarded_block.h"
#include "tests/support/hex.h"

namespace {

class PacketRoom : public testing::Test {
 protected:
  // That many bytes in front of an inaccessible page.
  uint8_t* Room(size_t size) { return block.Contents().last(size).data(); }

  DriverInstance instance{};
  sim::GuardedBlock block{64};
  uint16_t written = 0;
};

TEST_F(PacketRoom, TheHandshakePacketsRefuseTooLittle) {
  EXPECT_EQ(WriteClientInfo(&instance, Room(20), 20, &written), 1043u);
  EXPECT_EQ(WriteClientCapabilities(&instance, Room(12), 12, &written), 1043u);
  EXPECT_EQ(WriteClientCapabilities(&instance, Room(13), 13, &written), 0u);
  EXPECT_EQ(written, 13);
}

TEST_F(PacketRoom, ARoundTripReportNeedsRoomToSpare) {
  instance.roundTrip.milliseconds = 1;
  for (const auto& [version, needed, length] : {std::tuple{1, 16, 9}, {2, 43, 38}}) {
    instance.hgmVersion = version;
    for (int room = 0; room <= needed; ++room) {
      written = 0;
      WriteRoundTripReport(&instance, Room(room), room, &written);
      EXPECT_EQ(written, room == needed ? length : 0) << room;
    }
  }
}

TEST_F(PacketRoom, StartupMetricsNeedEightBytesToSpare) {
  LaunchRecord record{};
  record.startScd = record.firstSpanEnd = 1;
  for (const auto& [version, length] : {std::pair{1, 20}, {2, 25}}) {
    instance.hgmVersion = version;
    for (int room = 0; room <= length + 8; ++room) {
      const bool fits = room == length + 8;
      EXPECT_EQ(BuildStartupMetricsPacket(&instance, Room(room), StartupRecordKind::Delivered, &record, room, &written),
                fits ? 0u : 1004u);
      EXPECT_EQ(written, fits ? length : 0) << room;
    }
  }
  EXPECT_EQ(BuildStartupMetricsPacket(&instance, Room(64), StartupRecordKind{3}, &record, 64, &written), 1043u);
}

TEST_F(PacketRoom, AChunkIsAtMost1024BytesByItsAllowance) {
  EXPECT_EQ(PrepareMetricsMessage(std::string(1007, 'x'), 0, 1008, true).size(), 1022u);
  EXPECT_EQ(PrepareMetricsMessage(std::string(1008, 'x'), 0, 1009, true).size(), 0u);
  EXPECT_EQ(PrepareMetricsMessage(std::string(1013, 'x'), 0, 2000, false).size(), 1024u);
  EXPECT_EQ(PrepareMetricsMessage(std::string(1014, 'x'), 0, 2000, false).size(), 0u);

  sim::Bytes packet(4, 0xEE);
  EXPECT_EQ(AppendString(2, packet, "ab", 2), -1);
  EXPECT_EQ(AppendString(5, packet, "", 0), -1);
  EXPECT_EQ(packet, Hex("EE EE EE EE"));
  EXPECT_EQ(AppendString(1, packet, "ab", 2), 3);
  EXPECT_EQ(packet, Hex("EE 61 62 00"));
}

TEST_F(PacketRoom, AFramedPayloadGetsItsHeader) {
  sim::Bytes output;
  instance.channelContext = &output;
  instance.outputReserve = [](void*, uint16_t) { return 0u; };
  instance.outputAppendHeader = [](void*, uint16_t, uint16_t) { return 0u; };
  instance.outputFlush = [](void*) { return 0u; };
  instance.outputWrite = [](void* context, const uint8_t* bytes, uint16_t length) {
    static_cast<sim::Bytes*>(context)->assign(bytes, bytes + length);
    return 0u;
  };
  EXPECT_EQ(WriteFramedPacket(&instance, 8, Room(6), 2), 0u);
  EXPECT_EQ(output, Hex("06 00 08 00 A5 A5"));
  EXPECT_EQ(WriteFramedPacket(&instance, 8, Room(6), 65'532), 1043u);
}

TEST(ClassifyLauncher, StaysInsideAFieldThatHasNoNul) {
  const sim::GuardedBlock garbage(sizeof(LaunchRecord));
  auto* record = reinterpret_cast<LaunchRecord*>(garbage.Contents().data());
  ClassifyLauncher(record);
  EXPECT_EQ(record->launchType, LaunchType::Unknown);
  EXPECT_STREQ(record->launcher, "");
}

}  // namespace
