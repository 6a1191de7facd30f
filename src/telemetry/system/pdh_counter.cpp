#include "telemetry/system/pdh_counter.h"

#include <pdhmsg.h>

#include <cstdlib>
#include <span>

#include "platform/handles.h"

PdhCounter::PdhCounter(const wchar_t* path) {
  if (PdhOpenQueryW(nullptr, 0, &query) != ERROR_SUCCESS) {
    query = nullptr;
    return;
  }
  // A rate needs two samples; this collection is its first.
  if (PdhValidatePathW(path) != ERROR_SUCCESS || PdhAddCounterW(query, path, 0, &counter) != ERROR_SUCCESS ||
      !Collect()) {
    Close();
  }
}

std::optional<int64_t> PdhCounter::GetValue() {
  if (!Collect()) return std::nullopt;
  PDH_FMT_COUNTERVALUE value{};
  if (PdhGetFormattedCounterValue(counter, PDH_FMT_LARGE, nullptr, &value) != ERROR_SUCCESS) return std::nullopt;
  return value.largeValue;
}

std::optional<double> PdhCounter::GetArraySum() {
  if (!Collect()) return std::nullopt;

  DWORD size = 0;
  DWORD count = 0;
  const auto read = [&](PDH_FMT_COUNTERVALUE_ITEM_W* buffer) {
    return static_cast<DWORD>(PdhGetFormattedCounterArrayW(counter, PDH_FMT_DOUBLE, &size, &count, buffer));
  };
  if (read(nullptr) != static_cast<DWORD>(PDH_MORE_DATA)) return std::nullopt;

  // The instances' names follow the items in the same block.
  const UniqueMallocPtr<PDH_FMT_COUNTERVALUE_ITEM_W> items(
      static_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(std::calloc(1, size)));
  if (!items || read(items.get()) != ERROR_SUCCESS) return std::nullopt;

  double sum = 0.0;
  for (const auto& item : std::span(items.get(), count)) sum += item.FmtValue.doubleValue;
  return sum;
}

void PdhCounter::Close() {
  if (query) PdhCloseQuery(query);
  query = nullptr;
  counter = nullptr;
}

bool PdhCounter::Collect() { return query && PdhCollectQueryData(query) == ERROR_SUCCESS; }
