#include "drivers/vd/vdoxel/dll/messages/oxel_data.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>
#include <new>
#include <utility>

#include "drivers/vd/vdoxel/dll/messages/chunked_sending.h"
#include "platform/json_document.h"
#include "platform/trace.h"
#include "telemetry/text_conversion.h"

using nlohmann::json;

namespace {

constexpr uint32_t kNarrowExtra = 1;
constexpr uint32_t kWideExtra = 2;  // one more than the NUL needs; callers size their buffers by it

template <typename Value>
void StoreMember(JsonDocument* document, const char* key, Value&& value) {
  if (!document || !key) return;
  try {
    (*document)[key] = json(std::forward<Value>(value));
  } catch (const json::exception& error) {
    TRACE_ERROR(10, "{}: {}: {}", "SetValue", key, error.what());
  }
}

template <std::integral Integer>
bool IsInRangeOf(double value) {
  using Limits = std::numeric_limits<Integer>;
  return std::trunc(value) >= static_cast<double>(Limits::min()) && value < std::ldexp(1.0, Limits::digits);
}

template <typename Value>
bool ReadMember(const JsonDocument* document, const char* key, Value* out) {
  if (!document || !key || !out) return false;
  const json& object = **document;
  const auto member = object.find(key);
  if (member == object.end()) return false;

  if constexpr (std::integral<Value>) {
    if (member->is_number_float() && !IsInRangeOf<Value>(member->get<double>())) {
      TRACE_ERROR(11, "{}: {}: the number is out of range", "GetValue", key);
      return false;
    }
  }
  try {
    *out = member->get<Value>();
    return true;
  } catch (const json::exception& error) {
    TRACE_ERROR(12, "{}: {}: {}", "GetValue", key, error.what());
    return false;
  }
}

template <typename Character>
uint32_t CopyText(const std::basic_string<Character>& text, Character* buffer, uint32_t size, uint32_t extra) {
  const uint32_t result = std::min<size_t>(text.size(), INT32_MAX - extra) + extra;
  if (!buffer && size == 0) return result;
  if (!buffer || text.size() >= size) return 0;
  std::copy_n(text.c_str(), text.size() + 1, buffer);
  buffer[size - 1] = 0;
  return result;
}

}  // namespace

OxelDataHandle CreateOxelData() noexcept { return HasChannelContext() ? new (std::nothrow) JsonDocument : nullptr; }

void DestroyOxelData(OxelDataHandle* handle) noexcept { delete std::exchange(*handle, nullptr); }

int SendOxelData(uint32_t type, OxelDataHandle handle) {
  try {
    if (handle && SendOxelDataString(type, handle->Serialize())) return 0;
  } catch (const std::exception& error) {
    TRACE_ERROR(13, "{}: {}", __func__, error.what());
  }
  return -1;
}

void SetOxelDataDouble(OxelDataHandle handle, const char* key, double value) { SetValue(handle, key, value); }
void SetOxelDataInt64(OxelDataHandle handle, const char* key, int64_t value) { SetValue(handle, key, value); }
void SetOxelDataUInt64(OxelDataHandle handle, const char* key, uint64_t value) { SetValue(handle, key, value); }
void SetOxelDataString(OxelDataHandle handle, const char* key, const char* text) { SetValue(handle, key, text); }

void SetOxelDataWideString(OxelDataHandle handle, const char* key, const wchar_t* text) {
  if (!handle || !key) return;
  if (!text) return SetValue(handle, key, nullptr);
  SetValue(handle, key, try_string_convert_to(std::wstring(text), kStrictUtf8));
}

void SetOxelDataNull(OxelDataHandle handle, const char* key) {
  if (handle && key) (*handle)[key] = nullptr;
}

int GetOxelDataDouble(OxelDataHandle handle, const char* key, double* out) { return GetValue(handle, key, out); }
int GetOxelDataInt64(OxelDataHandle handle, const char* key, int64_t* out) { return GetValue(handle, key, out); }
int GetOxelDataUInt64(OxelDataHandle handle, const char* key, uint64_t* out) { return GetValue(handle, key, out); }

uint32_t GetOxelDataString(OxelDataHandle handle, const char* key, char* buffer, uint32_t size) {
  std::string text;
  return GetValue(handle, key, &text) ? CopyText(text, buffer, size, kNarrowExtra) : 0;
}

uint32_t GetOxelDataWideString(OxelDataHandle handle, const char* key, wchar_t* buffer, uint32_t size) {
  std::string text;
  return GetValue(handle, key, &text) ? CopyText(try_string_convert_to(text, kStrictUtf8), buffer, size, kWideExtra)
                                      : 0;
}

bool GetValue(const JsonDocument* document, const char* key, double* out) { return ReadMember(document, key, out); }
bool GetValue(const JsonDocument* document, const char* key, int64_t* out) { return ReadMember(document, key, out); }
bool GetValue(const JsonDocument* document, const char* key, uint64_t* out) { return ReadMember(document, key, out); }
bool GetValue(const JsonDocument* document, const char* key, std::string* out) {
  return ReadMember(document, key, out);
}

void SetValue(JsonDocument* document, const char* key, std::nullptr_t) { StoreMember(document, key, nullptr); }
void SetValue(JsonDocument* document, const char* key, double value) { StoreMember(document, key, value); }
void SetValue(JsonDocument* document, const char* key, int64_t value) { StoreMember(document, key, value); }
void SetValue(JsonDocument* document, const char* key, uint64_t value) { StoreMember(document, key, value); }
void SetValue(JsonDocument* document, const char* key, std::string text) {
  StoreMember(document, key, std::move(text));
}

void SetValue(JsonDocument* document, const char* key, const char* text) {
  if (!text) return SetValue(document, key, nullptr);
  StoreMember(document, key, text);
}
