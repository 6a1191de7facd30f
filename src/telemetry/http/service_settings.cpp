#include "telemetry/http/service_settings.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>

namespace {

// Not the telemetry key: every value there is sent to the HGM.
constexpr wchar_t kSettingsKey[] = L"SOFTWARE\\Varnel\\Oxel";

std::wstring ReadSetting(const wchar_t* name) {
  constexpr DWORD kPlainTextOnly = RRF_RT_REG_SZ | RRF_NOEXPAND;
  DWORD size = 0;
  const auto read = [&](wchar_t* buffer) {
    return RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, name, kPlainTextOnly, nullptr, buffer, &size) ==
           ERROR_SUCCESS;
  };

  if (!read(nullptr)) return {};
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = text.size() * sizeof(wchar_t);
  if (!read(text.data())) return {};
  text.resize(std::wcslen(text.c_str()));
  return text;
}

bool IsPrintableAscii(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L' ' && c <= L'~'; });
}

}  // namespace

ServiceSettings ReadServiceSettings() {
  ServiceSettings settings{.locationServiceHost = ReadSetting(L"LocationServiceHost"),
                           .plugInDownloadHost = ReadSetting(L"PlugInDownloadHost"),
                           .locationServiceFunctionKey = ReadSetting(L"LocationServiceFunctionKey")};
  // The key goes into a header line as it is, where a line break would start another header.
  if (!IsPrintableAscii(settings.locationServiceFunctionKey)) settings.locationServiceFunctionKey.clear();
  return settings;
}
