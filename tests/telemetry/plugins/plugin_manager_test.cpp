#include "telemetry/plugins/plugin_manager.h"

#include <functional>
#include <list>

#include <gtest/gtest.h>

#include "sim/import_replacement.h"
#include "sim/registry_key.h"
#include "telemetry/plugins/product_plugin_managers.h"
#include "tests/support/open_key_counter.h"

namespace {

struct Place {
  HKEY root;
  std::wstring path;
};
const Place kMachine64{HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"};
const Place kMachine32{HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"};
const Place kUser{HKEY_CURRENT_USER, kMachine64.path};

constexpr wchar_t kTeams[] = L"Microsoft Teams VDI Varnel plugin";
constexpr wchar_t kZoom32[] = L"Zoom VDI Plugin Management";
constexpr wchar_t kZoom64[] = L"Zoom VDI Plugin Management(64bit)";
constexpr wchar_t kWebex[] = L"Webex VDI Plugin Installer Engine";

std::string Entry(const std::string& app, const std::string& name, const std::string& version) {
  return R"({"AppName":")" + app + R"(","IsPluginManagementInstalled":true,"PluginManagementName":")" + name +
         R"(","PluginManagementVersion":")" + version + R"("})";
}

std::string Inventory(const std::string& entries) {
  return R"({"MultiMediaEndpointPluginMetricsList":[)" + entries + "]}";
}

std::string OnlyTeams(const std::string& version) {
  return Inventory(Entry("Microsoft Teams", "Microsoft Teams VDI Varnel plugin", version));
}

class PluginManagerSerial : public testing::Test {
 protected:
  PluginManagerSerial() {
    root.addPluginManager(std::make_shared<TeamsPluginManager>());
    root.addPluginManager(std::make_shared<ZoomPluginManager>());
    root.addPluginManager(std::make_shared<WebexPluginManager>());
  }

  // The entries of one place enumerate in the order in which they were installed.
  void Install(const Place& place, const wchar_t* name, const wchar_t* version) {
    auto& key = installed.emplace_back(place.root, place.path + L"Program" + std::to_wstring(installed.size()));
    key.SetText(L"DisplayName", name);
    if (version) key.SetText(L"DisplayVersion", version);
  }

  std::string Fetch() {
    root.fetchPluginManagerVersions();
    return root.getPluginMetricsJson();
  }

  std::list<sim::RegistryKey> installed;
  PluginManagerBase root;
};

TEST_F(PluginManagerSerial, ListsTheProductsInTheOrderOfTheChildrenAndPrefersThe64BitForm) {
  Install(kMachine64, kWebex, L"44.1 \u03B2");
  Install(kUser, kTeams, L"1.2");
  Install(kMachine32, kZoom32, L"5.32");
  const std::string teams = Entry("Microsoft Teams", "Microsoft Teams VDI Varnel plugin", "1.2") + ",";
  const std::string webex = "," + Entry("Cisco Webex", "Webex VDI Plugin Installer Engine", "44.1 β");
  EXPECT_EQ(Fetch(), Inventory(teams + Entry("Zoom", "Zoom VDI Plugin Management", "5.32") + webex));

  Install(kMachine64, kZoom64, L"5.64");
  EXPECT_EQ(Fetch(), Inventory(teams + Entry("Zoom", "Zoom VDI Plugin Management(64bit)", "5.64") + webex));
  EXPECT_EQ(root.getPluginCount(), 3u);
}

TEST_F(PluginManagerSerial, ReportsAChangeOnlyInTheFetchThatFindsIt) {
  const auto expectChangeTo = [&](const std::string& text, uint32_t count) {
    for (const bool changed : {true, false}) {
      EXPECT_EQ(Fetch(), text);
      EXPECT_EQ(root.hasPluginMetricsChanged(), changed) << text;
      EXPECT_EQ(root.getPluginCount(), count) << text;
    }
  };
  expectChangeTo(Inventory(""), 0);
  Install(kUser, kTeams, L"1.0");
  expectChangeTo(OnlyTeams("1.0"), 1);
  installed.back().SetText(L"DisplayVersion", L"1.1");
  expectChangeTo(OnlyTeams("1.1"), 1);
  installed.clear();
  expectChangeTo(Inventory(""), 0);
}

TEST_F(PluginManagerSerial, TheLastEntryWithTheExactNameAndAVersionWins) {
  const std::wstring longest(255, L'9');
  const struct {
    const Place& place;
    const wchar_t* name;
    const wchar_t* version;
    std::string inventory;
  } steps[] = {
      {kMachine64, kTeams, longest.c_str(), OnlyTeams(std::string(255, '9'))},
      {kMachine64, kTeams, L"2", OnlyTeams("2")},
      {kMachine32, kTeams, L"3", OnlyTeams("3")},
      {kUser, kTeams, L"4", OnlyTeams("4")},
      {kUser, L"microsoft Teams VDI Varnel plugin", L"5", OnlyTeams("4")},
      {kUser, L"Microsoft Teams VDI Varnel plugin ", L"6", OnlyTeams("4")},
      {kUser, kTeams, nullptr, OnlyTeams("4")},
      {kUser, kTeams, L"not UTF-16: \xD800", OnlyTeams("")},
      {kUser, kTeams, L"", Inventory("")},
  };
  for (const auto& step : steps) {
    Install(step.place, step.name, step.version);
    EXPECT_EQ(Fetch(), step.inventory) << "entry " << installed.size();
  }
}

TEST_F(PluginManagerSerial, OneLockIsHeldFromTheScanToTheLastChild) {
  struct Probe : PluginManagerBase {
    JsonDocument getPluginMetrics() const override {
      onCall();
      return {};
    }
    std::function<void()> onCall;
  };
  std::string events;
  const auto note = [&](char event, auto original, auto... arguments) {
    events += event;
    return original(arguments...);
  };
  const auto probe = std::make_shared<Probe>();
  probe->onCall = [&] { events += 'c'; };
  root.addPluginManager(probe);
  const HMODULE program = sim::ThisProgram();
  const auto acquiring = REPLACE_IMPORT(program, AcquireSRWLockExclusive, [&](auto... call) { note('[', call...); });
  const auto releasing = REPLACE_IMPORT(program, ReleaseSRWLockExclusive, [&](auto... call) { note(']', call...); });
  const auto scanning = REPLACE_IMPORT(program, RegOpenKeyExW, [&](auto... call) { return note('s', call...); });

  root.fetchPluginManagerVersions();

  EXPECT_EQ(events, "[sssc]");
}

TEST_F(PluginManagerSerial, RunningOutOfMemoryAnywhereIsAnExceptionThatLeavesNothingBehind) {
  Install(kMachine64, kTeams, L"1.0.0.12345");
  Install(kUser, kWebex, L"44.1.0.12345");
  const OpenKeyCounter openKeys;
  int untilFailure = -1;
  const auto failing = REPLACE_IMPORT(sim::ThisProgram(), malloc, [&](auto original, size_t size) {
    return untilFailure >= 0 && untilFailure-- == 0 ? nullptr : original(size);
  });

  int failures = 0;
  for (;; ++failures) {
    try {
      untilFailure = failures;
      root.fetchPluginManagerVersions();
      ASSERT_GE(std::exchange(untilFailure, -1), 0) << "a failure was swallowed";
      break;
    } catch (const std::bad_alloc&) {
      ASSERT_EQ(openKeys.Count(), 0);
      ASSERT_EQ(root.getPluginMetricsJson(), "");
    }
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(root.getPluginCount(), 2u);
  EXPECT_EQ(openKeys.Count(), 0);
}

}  // namespace
