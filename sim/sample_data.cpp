/*
 * Builds the fixed records that the engine hands to the driver, and the registry values that
 * telemetry finds. Both records are byte blocks with times and texts at set offsets, and their
 * times count from one shared base, so every run sees the same data.
 */
#include "sim/sample_data.h"

#include "sim/engine.h"

namespace sim {
namespace {

constexpr uint64_t kLaunchTime = 1'700'000'000'000;

}  // namespace

Bytes SampleLaunchRecord() {
  Bytes record(Engine::kLaunchRecordSize);
  Put(record, 8, kLaunchTime + 1000);
  Put(record, 16, kLaunchTime + 1999);
  Put(record, 24, kLaunchTime);
  Put(record, 32, kLaunchTime + 500);
  PutText(record, 120, "#Desktop");
  PutText(record, 376, "Tevo");
  return record;
}

Bytes SampleLogonRecord() {
  Bytes record(Engine::kLogonRecordSize);
  // Eight 64-bit times fill offsets 0 to 63, right up to the first text; the last, at offset 56,
  // is 7 * 250 = 1750 past the base.
  for (size_t i = 0; i < 8; ++i) Put(record, i * sizeof(uint64_t), kLaunchTime + i * 250);
  PutText(record, 64, "gateway.example");
  PutText(record, 320, "Desktop");
  PutText(record, 576, "Windows");
  return record;
}

SampleRegistry::SampleRegistry()
    : telemetry(HKEY_LOCAL_MACHINE, LR"(SOFTWARE\WOW6432Node\Varnel\Telemetry)"),
      plugin(HKEY_LOCAL_MACHINE, LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\SamplePlugin)") {
  telemetry.SetText(L"Site", L"Head office");
  telemetry.SetNumber(L"Ring", 3);
  plugin.SetText(L"DisplayName", L"Zoom VDI Plugin Management");
  plugin.SetText(L"DisplayVersion", L"6.0.10");
}

}  // namespace sim
