#pragma once

#include <string>

#include "telemetry/plugins/plugin_manager.h"

class TeamsPluginManager final : public PluginManagerBase {
 public:
  JsonDocument getPluginMetrics() const override;
};

// Reports the 64-bit plug-in when both are installed.
class ZoomPluginManager final : public PluginManagerBase {
 public:
  JsonDocument getPluginMetrics() const override;
};

class WebexPluginManager final : public PluginManagerBase {
 public:
  JsonDocument getPluginMetrics() const override;
};

// Empty when `text` is not valid UTF-16.
std::string ToUtf8OrEmpty(const std::wstring& text);
