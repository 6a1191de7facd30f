/*
 * Rebuilds the plug-in inventory in one pass under a lock: empty the shared version map, fill it
 * from the registry, collect an entry from each child, then compare the serialized text with that
 * of the last fetch.
 */
#include "telemetry/plugins/plugin_manager.h"

#include <mutex>
#include <utility>

#include "platform/srw_lock.h"
#include "telemetry/plugins/plugin_version_map.h"
#include "telemetry/plugins/uninstall_keys.h"

namespace {

constinit SrwLock g_fetchLock;

}  // namespace

void PluginManagerBase::fetchPluginManagerVersions() {
  // Another connection's fetch must not empty the shared versions before the children have read them.
  std::lock_guard lock(g_fetchLock);

  g_pluginVersions.ClearVersions();
  ScanUninstallKeys([](const std::wstring& displayName, const std::wstring& version) {
    g_pluginVersions.SetVersion(displayName, version);
  });

  JsonDocument inventory;
  // The array is there even when no child reports. The text is therefore never empty, and the
  // first fetch differs from the initial lastJson.
  nlohmann::json& plugins = inventory["MultiMediaEndpointPluginMetricsList"] = nlohmann::json::array();
  for (const auto& child : children) {
    JsonDocument plugin = child->getPluginMetrics();
    if (!plugin->empty()) plugins.push_back(std::move(*plugin));
  }

  std::string text = inventory.Serialize();
  count = plugins.size();
  changed = text != lastJson;
  if (changed) lastJson = std::move(text);
}

void PluginManagerBase::addPluginManager(std::shared_ptr<IPluginManager> child) {
  // Children report in the order they were added, which is also the order of the array.
  children.push_back(std::move(child));
}
