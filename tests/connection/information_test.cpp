#include "tests/connection/connection_test.h"

namespace {

class Information : public ConnectionTest {
 protected:
  struct InfoRecord {
    void* buffer;
    uint16_t size;
  };
  struct QueryRecord {
    uint32_t infoClass;
    void* buffer;
    uint32_t size;
    uint32_t returnedSize;
  };
  struct SetRecord {
    uint32_t infoClass;
    void* data;
    uint32_t length;
  };

  static Bytes Contents(const sim::GuardedBlock& block) { return {block.Contents().begin(), block.Contents().end()}; }

  uint16_t size = 0;
};

TEST_F(Information, InfoWritesOnlyItsOwnFieldsOfTheModuleRecord) {
  Open();
  sim::GuardedBlock buffer(48);
  InfoRecord info{buffer.Contents().data(), 47};
  EXPECT_EQ(engine.Call(Engine::kInfo, engine.Driver(), &info, &size), 1004u);
  EXPECT_EQ(info.size, 48);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(Contents(buffer), Bytes(48, 0xA5));

  EXPECT_EQ(engine.Call(Engine::kInfo, engine.Driver(), &info, &size), 0u);
  EXPECT_EQ(Contents(buffer), Hex("30 00 A5 03 01 01") + Bytes(30, 0xA5) + Hex("00 02 00 00  00 00") + Bytes(6, 0xA5));

  EXPECT_EQ(engine.Call(Engine::kInfo, nullptr, &info, &size), 1043u);
  EXPECT_EQ(engine.Call(Engine::kInfo, engine.Driver(), nullptr, &size), 1043u);
  EXPECT_EQ(engine.Call(Engine::kInfo, engine.Driver(), &info, nullptr), 1043u);
  info.buffer = nullptr;
  EXPECT_EQ(engine.Call(Engine::kInfo, engine.Driver(), &info, &size), 1043u);
}

TEST_F(Information, OnlyQueryClassZeroHasAnAnswer) {
  Open();
  sim::GuardedBlock buffer(292);
  const auto query = [&](uint32_t infoClass, void* data, uint32_t bufferSize) {
    QueryRecord record{infoClass, data, bufferSize, 7};
    const uint32_t result = engine.Call(Engine::kQueryInformation, engine.Driver(), &record, &size);
    return std::pair{result, record.returnedSize};
  };
  EXPECT_EQ(query(0, buffer.Contents().data(), 291), std::pair(1004u, 7u));
  EXPECT_EQ(query(0, nullptr, 292), std::pair(1043u, 292u));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(query(5, buffer.Contents().data(), 292), std::pair(0u, 7u));
  EXPECT_EQ(size, 16);
  EXPECT_EQ(Contents(buffer), Bytes(292, 0xA5));

  sim::Put(engine.driverRecord.Contents(), 8, 0x11223344);
  EXPECT_EQ(query(0, buffer.Contents().data(), 292), std::pair(0u, 292u));
  EXPECT_EQ(Contents(buffer), Hex("44 33 22 11 00") + Bytes(287, 0xA5));
  EXPECT_EQ(engine.Call(Engine::kQueryInformation, engine.Driver(), nullptr, &size), 1043u);
}

TEST_F(Information, ARecordIsStoredOnlyWholeAndIntoAnOpenInstance) {
  EXPECT_EQ(engine.Set(40, Bytes(432)), 1043u);
  EXPECT_EQ(engine.Set(80, Bytes(832)), 1043u);
  ConnectQuietly(4);
  EXPECT_EQ(engine.Set(40, Bytes(431)), 1043u);
  EXPECT_EQ(engine.Set(80, Bytes(831)), 1043u);
  for (const auto& [infoClass, result] : {std::pair{40u, 1043u}, {80, 1043}, {83, 0}, {84, 0}, {99, 0}}) {
    SetRecord withoutData{infoClass, nullptr, infoClass == 83 ? 8u : 1000u};
    EXPECT_EQ(engine.Call(Engine::kSetInformation, engine.Driver(), &withoutData, &size), result) << infoClass;
    EXPECT_EQ(engine.Call(Engine::kSetInformation, engine.Driver(), &withoutData, nullptr), 1043u);
    EXPECT_EQ(engine.Call(Engine::kSetInformation, nullptr, &withoutData, &size), 1043u);
  }
  EXPECT_EQ(engine.Poll(), 21u);
  EXPECT_THAT(TakeCalls(), IsEmpty());
}

}  // namespace
