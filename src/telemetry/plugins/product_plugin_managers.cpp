/*
 * Turns the versions found by the running fetch into one JSON entry for each product. A manager
 * lists its display names in order of preference, and the first with a version is reported. If
 * none has one, the document stays null and the parent leaves the product out.
 */
#include "telemetry/plugins/product_plugin_managers.h"

#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "telemetry/plugins/plugin_version_map.h"
#include "telemetry/text_conversion.h"

namespace {

JsonDocument DescribeFirstDetected(const wchar_t* appName, std::initializer_list<std::wstring_view> displayNames) {
  for (const std::wstring_view displayName : displayNames) {
    const std::wstring version = g_pluginVersions.VersionOf(displayName);
    // An installed program whose DisplayVersion is blank also ends up here, and counts as not
    // detected.
    if (version.empty()) continue;

    JsonDocument plugin;
    plugin["AppName"] = ToUtf8OrEmpty(appName);
    plugin["PluginManagementName"] = ToUtf8OrEmpty(std::wstring(displayName));
    plugin["PluginManagementVersion"] = ToUtf8OrEmpty(version);
    // Written only for a detected product, so the member is never false.
    plugin["IsPluginManagementInstalled"] = true;
    return plugin;
  }
  return {};
}

}  // namespace

JsonDocument TeamsPluginManager::getPluginMetrics() const {
  return DescribeFirstDetected(L"Microsoft Teams", {kTeamsPluginName});
}

JsonDocument ZoomPluginManager::getPluginMetrics() const {
  return DescribeFirstDetected(L"Zoom", {kZoom64PluginName, kZoomPluginName});
}

JsonDocument WebexPluginManager::getPluginMetrics() const {
  return DescribeFirstDetected(L"Cisco Webex", {kWebexPluginName});
}

std::string ToUtf8OrEmpty(const std::wstring& text) {
  try {
    return try_string_convert_to(text, kStrictUtf8);
  } catch (const std::runtime_error&) {
    return {};
  }
}
