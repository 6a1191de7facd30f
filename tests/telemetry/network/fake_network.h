#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "recording_logger.h"
#include "sim/import_replacement.h"
#include "telemetry/network/network_telemetry_provider_impl.h"

namespace network_test {

// Adapter n has the GUID {0000000n-ABCD-00EF-0102-030405060708}.
struct Connection {
  bool connected;
  bool online;
  uint32_t adapter;
  const wchar_t* name = L"Home";
};

struct Adapter {
  std::string name;
  uint32_t type;
};

// A property is a text or a VT_I4.
using Row = std::map<std::wstring, std::variant<std::wstring, int32_t>>;

struct WlanInterface {
  WLAN_INTERFACE_STATE state = wlan_interface_state_connected;
  int32_t rssi = -58;
  uint32_t quality = 84;
  DWORD error = ERROR_SUCCESS;  // the query hands out a block all the same
  int sizeError = 0;
};

// A machine behind the provider's three interfaces: by default one on Wi-Fi, with nothing wrong. The test fails when
// an interface, a BSTR, a WLAN block or a WLAN handle is still out at the end.
class FakeNetwork {
 public:
  FakeNetwork();
  ~FakeNetwork();

  // Built at the first call.
  Telemetry::Network::NetworkTelemetryProviderImpl& Provider();

  std::vector<Connection> connections{{true, true, 1}};
  std::vector<Adapter> adapters{{"{00000001-ABCD-00EF-0102-030405060708}", 71}};
  std::vector<Row> rows;
  std::vector<WlanInterface> wlanInterfaces{{}};
  bool wlanLoaded = true;
  // The result of an operation by its name. A failing COM operation still hands out its interface.
  std::map<std::string, HRESULT> results;

  RecordingLogger logger;
  Lines calls;
  std::wstring checkedClass;
  std::wstring query;

 private:
  struct Object;
  struct Reference;
  struct Services;
  struct Com;
  struct Retriever;
  struct Wlan;

  HRESULT Call(const char* operation);
  template <typename Fake, typename Interface>
  HRESULT HandOut(const char* operation, Interface** result, size_t index = 0);

  std::vector<std::shared_ptr<void>> storage;  // released objects stay, so that one release too many shows
  int objects = 0;
  int texts = 0;
  std::set<void*> wlanBlocks;
  int wlanHandles = 0;
  std::vector<sim::ImportReplacement> imports;
  std::unique_ptr<Telemetry::Network::NetworkTelemetryProviderImpl> provider;
};

}  // namespace network_test
