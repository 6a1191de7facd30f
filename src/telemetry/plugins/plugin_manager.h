#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/json_document.h"

// A root manager holds one child for each product. A tree belongs to one thread.
class IPluginManager {
 public:
  // Scans the installed software and rebuilds the inventory from what the children then report.
  virtual void fetchPluginManagerVersions() = 0;
  // Whether the last fetch gave another inventory than the one before it. The first always does.
  virtual bool hasPluginMetricsChanged() const = 0;
  // This manager's own entry for the inventory, or null. For its parent to call during a fetch.
  virtual JsonDocument getPluginMetrics() const = 0;
  virtual void addPluginManager(std::shared_ptr<IPluginManager> child) = 0;
  // The inventory of the last fetch, and the number of its entries.
  virtual std::string getPluginMetricsJson() const = 0;
  virtual uint32_t getPluginCount() const = 0;
  virtual ~IPluginManager() = default;
};

class PluginManagerBase : public IPluginManager {
 public:
  void fetchPluginManagerVersions() override;
  bool hasPluginMetricsChanged() const override { return changed; }
  JsonDocument getPluginMetrics() const override { return {}; }
  void addPluginManager(std::shared_ptr<IPluginManager> child) override;
  std::string getPluginMetricsJson() const override { return lastJson; }
  uint32_t getPluginCount() const override { return count; }

 private:
  std::vector<std::shared_ptr<IPluginManager>> children;
  bool changed = false;
  uint32_t count = 0;
  std::string lastJson;
};
