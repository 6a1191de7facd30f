#include "drivers/vd/vdoxel/dll/traceroute/trace_route_message.h"

#include <windows.h>

#include <fmt/format.h>

#include "platform/json_document.h"
#include "platform/trace.h"

namespace {

constexpr char kDecisionKey[] = "PLN.userDecision";

}  // namespace

std::string createDummpyPLNTraceRouteJSONData(const std::string& decision) {
  TRACE_INFO(10, "{}", __func__);
  JsonDocument message;
  message[kDecisionKey] = decision;
  return message.Serialize();
}

std::string BuildTraceRouteReport(const std::string& peerAddress, const std::wstring& hopLines) {
  JsonDocument message;
  message[kDecisionKey] = "UserApproved";
  message["PLN.traceRouteData"] = WideToUtf8(hopLines);
  message["PLN.timestamp"] = GetUtcTimestampText();
  message["PLN.peerAddress"] = peerAddress;
  return message.Serialize();
}

std::string GetUtcTimestampText() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  SYSTEMTIME utc{};
  FileTimeToSystemTime(&now, &utc);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                     utc.wMinute, utc.wSecond, utc.wMilliseconds);
}

std::string WideToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  std::string utf8(WideCharToMultiByte(CP_UTF8, 0, text.data(), text.size(), nullptr, 0, nullptr, nullptr), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), text.size(), utf8.data(), utf8.size(), nullptr, nullptr);
  return utf8;
}
