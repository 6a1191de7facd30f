/*
 * Keeps one fixed buffer for each known display name; a name's position in kNames is its index in
 * `versions`.
 */
#include "telemetry/plugins/plugin_version_map.h"

#include <algorithm>

constinit PluginVersionMap g_pluginVersions;

void PluginVersionMap::ClearVersions() { versions = {}; }

void PluginVersionMap::SetVersion(std::wstring_view displayName, std::wstring_view version) {
  const auto name = std::find(kNames.begin(), kNames.end(), displayName);
  if (name == kNames.end()) return;
  Version& stored = versions[name - kNames.begin()];
  // copy returns the number of characters written, which is where the NUL belongs: "10.0" puts it
  // at index 4. At most 256 characters go into the 257 elements, so longer text is cut.
  stored[version.copy(stored.data(), stored.size() - 1)] = L'\0';
}

std::wstring PluginVersionMap::VersionOf(std::wstring_view displayName) const {
  const auto name = std::find(kNames.begin(), kNames.end(), displayName);
  return name == kNames.end() ? L"" : versions[name - kNames.begin()].data();
}
