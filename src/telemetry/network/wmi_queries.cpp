/*
 * Reads network adapter details from WMI. GetAdapterWbemEnumerator connects, checks that the
 * queried class exists and runs the query; its callers then pull the rows one by one through
 * NextRow. The speed comes from the row whose GUID is that of the connected adapter, the
 * throughput from the first row that states a bandwidth other than 0. A failure turns into a null
 * pointer on the way up, and into kNotAvailable or 0 at the end.
 */
#include <cwchar>
#include <string_view>

#include <fmt/format.h>

#include "telemetry/network/network_telemetry_provider_impl.h"
#include "telemetry/network/wmi_text.h"

namespace Telemetry::Network {
namespace {

// Empty when the query names no class.
std::wstring_view ClassNameOf(std::wstring_view query) {
  // The match is case-sensitive and includes the space, so queries must write FROM in capitals
  // with one space after it.
  constexpr std::wstring_view kFrom = L"FROM ";
  const size_t from = query.find(kFrom);
  if (from == std::wstring_view::npos) return {};
  query.remove_prefix(from + kFrom.size());
  // The name ends at the next space, or at the end of the query when find returns npos. "SELECT *
  // FROM Win32_NetworkAdapter" gives "Win32_NetworkAdapter", and a WHERE clause behind it would be
  // cut off.
  return query.substr(0, query.find(L' '));
}

HRESULT CheckClassExists(IWbemServices* services, std::wstring_view name) {
  ComPtr<IWbemClassObject> definition;
  // Only the result code matters; the definition is released on return.
  return services->GetObject(MakeBstr(name).get(), 0, nullptr, definition.GetAddressOf(), nullptr);
}

// Null when the rows are over or cannot be read.
ComPtr<IWbemClassObject> NextRow(NetworkInformationRetriever& retriever, IEnumWbemClassObject* rows) {
  ComPtr<IWbemClassObject> row;
  ULONG returned = 0;
  // The end of the rows is a success code with no object returned, so FAILED alone would not end
  // the callers' loops.
  if (FAILED(retriever.NextObject(&returned, rows, row.GetAddressOf())) || returned == 0) return nullptr;
  return row;
}

}  // namespace

ComPtr<IEnumWbemClassObject> NetworkTelemetryProviderImpl::GetAdapterWbemEnumerator(BSTR query) {
  ComPtr<IWbemLocator> locator;
  if (const HRESULT result = com->CreateWbemLocator(locator.GetAddressOf()); FAILED(result)) {
    logger.LogError(fmt::format("{}: Failed to create IWbemLocator object. Error Code [{}]", __func__, result));
    return nullptr;
  }

  ComPtr<IWbemServices> services;
  if (const HRESULT result = retriever->ConnectServer(locator.Get(), services.GetAddressOf()); FAILED(result)) {
    logger.LogError(fmt::format("{}: Failed to connect to root\\cimv2. Error Code [{}]", __func__, result));
    return nullptr;
  }
  // The security settings belong to this proxy and must be in place before the class check and the
  // query go through it.
  if (const HRESULT result = com->SetProxyBlanket(services.Get()); FAILED(result)) {
    logger.LogError(fmt::format("{}: Failed to set proxy blanket. Error Code [{}]", __func__, result));
    return nullptr;
  }

  // Checking the class first gives a missing one its own log message, before a query is run. A
  // query without a class name skips the check.
  if (const std::wstring_view className = ClassNameOf(ViewOf(query)); !className.empty()) {
    if (const HRESULT result = CheckClassExists(services.Get(), className); FAILED(result)) {
      logger.LogError(fmt::format("{}: Class does not exist. Error Code [{}]", __func__, result));
      return nullptr;
    }
  }

  ComPtr<IEnumWbemClassObject> rows;
  if (const HRESULT result = retriever->ExecQuery(services.Get(), rows.GetAddressOf(), query); FAILED(result)) {
    logger.LogError(fmt::format("{}: Failed to query network interface details. Error Code [{}]", __func__, result));
    return nullptr;
  }
  return rows;
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the enumerator is used up, and released here.
ComPtr<IWbemClassObject> NetworkTelemetryProviderImpl::FindMatchingWbemObject(ComPtr<IEnumWbemClassObject> rows) {
  // A missing adapter GUID, a null enumerator and a search without a match all end at the error
  // below.
  if (const auto guid = GetConnectedNetworkAdapterGuidString(); guid && rows) {
    while (ComPtr<IWbemClassObject> row = NextRow(*retriever, rows.Get())) {
      UniqueVariant value;
      // A row without a GUID text is passed over, because the comparison below needs a real
      // string.
      if (retriever->GetProperty(row.Get(), L"GUID", value.put()) != S_OK || !value.Text()) continue;
      // The hexadecimal digits of a GUID may be written in either case, so {AB...} has to match
      // {ab...}.
      if (_wcsicmp(value.Text(), guid->c_str()) == 0) return row;
    }
  }
  logger.LogError(fmt::format("{}: Failed to get network adapter GUID.", __func__));
  return nullptr;
}

std::string NetworkTelemetryProviderImpl::GetAdapterSpeed() {
  // The temporary BSTR lives until the end of this statement, which covers the whole call.
  ComPtr<IEnumWbemClassObject> rows = GetAdapterWbemEnumerator(MakeBstr(L"SELECT * FROM Win32_NetworkAdapter").get());
  if (!rows) return kNotAvailable;
  const ComPtr<IWbemClassObject> row = FindMatchingWbemObject(std::move(rows));
  if (!row) return kNotAvailable;

  UniqueVariant speed;
  // The result code is not looked at; whether the variant holds text decides. The speed is in bits
  // per second and is passed on as the decimal text that WMI delivers.
  retriever->GetProperty(row.Get(), L"Speed", speed.put());
  if (!speed.Text()) return kNotAvailable;
  return WideToUtf8Optional(std::wstring(ViewOf(speed.Text()))).value_or(kNotAvailable);
}

uint64_t NetworkTelemetryProviderImpl::GetThroughputBytesPerSec(bool sent) {
  // One variable feeds both the SELECT list and the read below, so the two always name the same
  // property.
  const std::wstring property = sent ? L"BytesSentPerSec" : L"BytesReceivedPerSec";
  const UniqueBstr query =
      MakeBstr(L"SELECT CurrentBandwidth, " + property + L" FROM Win32_PerfFormattedData_Tcpip_NetworkInterface");
  const ComPtr<IEnumWbemClassObject> rows = GetAdapterWbemEnumerator(query.get());
  if (!rows) return 0;

  while (const ComPtr<IWbemClassObject> row = NextRow(*retriever, rows.Get())) {
    UniqueVariant value;
    retriever->GetProperty(row.Get(), L"CurrentBandwidth", value.put());
    // The bandwidth arrives as text and is compared as such. The first row that passes supplies
    // the result, even if its own counter is 0.
    if (!value.Text() || ViewOf(value.Text()) == L"0") continue;

    retriever->GetProperty(row.Get(), property.c_str(), value.put());
    return ParseBstrAsUInt64(value.Text());
  }
  return 0;
}

}  // namespace Telemetry::Network
