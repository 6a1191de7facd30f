#pragma once

#include <array>
#include <string>
#include <string_view>

#include "telemetry/plugins/uninstall_keys.h"

inline constexpr std::wstring_view kTeamsPluginName = L"Microsoft Teams VDI Varnel plugin";
inline constexpr std::wstring_view kWebexPluginName = L"Webex VDI Plugin Installer Engine";
inline constexpr std::wstring_view kZoomPluginName = L"Zoom VDI Plugin Management";
inline constexpr std::wstring_view kZoom64PluginName = L"Zoom VDI Plugin Management(64bit)";

// The detected version for each display name that is looked for; an empty one means not detected. The texts are held
// in place, so loading the DLL allocates nothing and no memory outlasts a connection.
class PluginVersionMap {
 public:
  void ClearVersions();

  // Names match exactly. Any other name is ignored, and has an empty version.
  void SetVersion(std::wstring_view displayName, std::wstring_view version);
  std::wstring VersionOf(std::wstring_view displayName) const;

 private:
  static constexpr std::array kNames = {kTeamsPluginName, kWebexPluginName, kZoomPluginName, kZoom64PluginName};
  using Version = std::array<wchar_t, kRegistryStringCapacity>;

  std::array<Version, kNames.size()> versions{};
};

// Shared by every tree of managers, and used only within a fetch, which holds the lock for it.
extern constinit PluginVersionMap g_pluginVersions;
