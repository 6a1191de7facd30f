#include "fake_network.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace network_test {

using namespace Telemetry::Network;

// Poses as any interface: the provider itself calls nothing of one but IUnknown, Resolve and GetObject.
struct FakeNetwork::Object : IUnknown {
  Object(FakeNetwork& network, size_t index) : network(network), index(index) { ++network.objects; }

  static size_t& IndexOf(IUnknown* object) { return static_cast<Object*>(object)->index; }

  HRESULT WINAPI QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG WINAPI AddRef() override { return ++references; }
  ULONG WINAPI Release() override {
    if (references == 0) ADD_FAILURE() << "released too often";
    if (--references == 0) --network.objects;
    return references;
  }

  FakeNetwork& network;
  size_t index;  // which connection or row this is; for an enumerator, which comes next
  ULONG references = 1;
};

struct FakeNetwork::Reference : Object {
  using Object::Object;
  virtual HRESULT WINAPI Resolve(REFIID id, void** manager) {
    EXPECT_TRUE(id == IID_INetworkListManager);
    return network.HandOut<Object>("Resolve", manager);
  }
};

// The slots of IWbemServices up to the one in use.
struct FakeNetwork::Services : Object {
  using Object::Object;
  virtual void OpenNamespace() {}
  virtual void CancelAsyncCall() {}
  virtual void QueryObjectSink() {}
  virtual HRESULT WINAPI GetObject(BSTR name, LONG, IWbemContext*, IWbemClassObject** definition, IWbemCallResult**) {
    network.checkedClass = name;
    return network.HandOut<Object>("CheckClass", definition);
  }
};

HRESULT FakeNetwork::Call(const char* operation) {
  calls.emplace_back(operation);
  return results.contains(operation) ? results[operation] : S_OK;
}

template <typename Fake, typename Interface>
HRESULT FakeNetwork::HandOut(const char* operation, Interface** result, size_t index) {
  const auto object = std::make_shared<Fake>(*this, index);
  storage.push_back(object);
  *result = reinterpret_cast<Interface*>(object.get());
  return Call(operation);
}

struct FakeNetwork::Com : ComHelper {
  explicit Com(FakeNetwork& network) : network(network) {}

  HRESULT InitializeCom() override { return network.Call("InitializeCom"); }
  HRESULT InitializeSecurity() override { return network.Call("InitializeSecurity"); }
  HRESULT CreateNetworkListManager(INetworkListManager** manager) override {
    return network.HandOut<Object>("CreateNetworkListManager", manager);
  }
  HRESULT CreateWbemLocator(IWbemLocator** locator) override {
    return network.HandOut<Object>("CreateWbemLocator", locator);
  }
  HRESULT SetProxyBlanket(IUnknown*) override { return network.Call("SetProxyBlanket"); }
  HRESULT GetAgileReference(INetworkListManager*, IAgileReference** reference) override {
    return network.HandOut<Reference>("GetAgileReference", reference);
  }
  void UninitializeCom() override { ADD_FAILURE() << "other threads rely on the apartment"; }

  FakeNetwork& network;
};

struct FakeNetwork::Retriever : NetworkInformationRetriever {
  explicit Retriever(FakeNetwork& network) : network(network) {}

  const Connection& ConnectionOf(IUnknown* object) { return network.connections.at(Object::IndexOf(object)); }

  HRESULT GetNetworkConnections(INetworkListManager*, IEnumNetworkConnections** list) override {
    return network.HandOut<Object>("GetNetworkConnections", list);
  }
  HRESULT NextNetworkConnection(IEnumNetworkConnections* list, ULONG, INetworkConnection** connection,
                                ULONG*) override {
    size_t& next = Object::IndexOf(list);
    if (next == network.connections.size()) return S_FALSE;
    return network.HandOut<Object>("NextNetworkConnection", connection, next++);
  }
  HRESULT IsConnected(INetworkConnection* connection, VARIANT_BOOL* connected) override {
    *connected = ConnectionOf(connection).connected ? VARIANT_TRUE : VARIANT_FALSE;
    return network.Call("IsConnected");
  }
  HRESULT IsConnectedToInternet(INetworkConnection* connection, VARIANT_BOOL* connected) override {
    *connected = ConnectionOf(connection).online ? VARIANT_TRUE : VARIANT_FALSE;
    return network.Call("IsConnectedToInternet");
  }
  HRESULT GetNetwork(INetworkConnection* connection, INetwork** result) override {
    return network.HandOut<Object>("GetNetwork", result, Object::IndexOf(connection));
  }
  HRESULT GetNetworkName(INetwork* object, BSTR* name) override {
    if (const wchar_t* text = ConnectionOf(object).name) *name = MakeBstr(text).release();
    return network.Call("GetNetworkName");
  }
  HRESULT GetAdapterId(INetworkConnection* connection, GUID* id) override {
    *id = {ConnectionOf(connection).adapter, 0xABCD, 0xEF, {1, 2, 3, 4, 5, 6, 7, 8}};
    return network.Call("GetAdapterId");
  }

  ULONG GetAdaptersInfo(IP_ADAPTER_INFO* buffer, ULONG* size) override {
    network.Call("GetAdaptersInfo");
    const size_t count = network.adapters.size();
    if (count == 0) return ERROR_NO_DATA;
    if (*size < count * sizeof *buffer) {
      *size = count * sizeof *buffer;
      return ERROR_BUFFER_OVERFLOW;
    }
    EXPECT_GE(_msize(buffer), *size);
    for (size_t i = 0; i < count; ++i) {
      network.adapters[i].name.copy(buffer[i].AdapterName, sizeof buffer->AdapterName);
      buffer[i].Type = network.adapters[i].type;
      buffer[i].Next = i + 1 < count ? &buffer[i + 1] : nullptr;
    }
    return ERROR_SUCCESS;
  }

  HRESULT ConnectServer(IWbemLocator*, IWbemServices** services) override {
    return network.HandOut<Services>("ConnectServer", services);
  }
  ULONG Release(IUnknown* object) override {
    network.Call("Release");
    return object->Release();
  }
  HRESULT ExecQuery(IWbemServices*, IEnumWbemClassObject** rows, BSTR query) override {
    network.query = query;
    return network.HandOut<Object>("ExecQuery", rows);
  }
  HRESULT NextObject(ULONG* returned, IEnumWbemClassObject* rows, IWbemClassObject** row) override {
    size_t& next = Object::IndexOf(rows);
    *returned = next < network.rows.size() ? 1 : 0;
    return *returned ? network.HandOut<Object>("NextObject", row, next++) : HRESULT{WBEM_S_FALSE};
  }
  HRESULT GetProperty(IWbemClassObject* object, const wchar_t* name, VARIANT* value) override {
    const Row& row = network.rows.at(Object::IndexOf(object));
    if (!row.contains(name)) return WBEM_E_NOT_FOUND;
    if (const auto* text = std::get_if<std::wstring>(&row.at(name))) {
      value->vt = VT_BSTR;
      value->bstrVal = MakeBstr(*text).release();
    } else {
      value->vt = VT_I4;
      value->lVal = std::get<int32_t>(row.at(name));
    }
    return S_OK;
  }

  FakeNetwork& network;
};

struct FakeNetwork::Wlan : WirelessLanProvider {
  explicit Wlan(FakeNetwork& network) : network(network) {}

  template <typename T>
  T* Allocate(size_t size = sizeof(T)) {
    return static_cast<T*>(*network.wlanBlocks.insert(std::calloc(1, size)).first);
  }

  bool IsLoaded() override {
    network.Call("IsLoaded");
    return network.wlanLoaded;
  }
  DWORD WlanOpenHandle(HANDLE* client) override {
    if (const DWORD error = network.Call("WlanOpenHandle")) return error;
    ++network.wlanHandles;
    *client = this;
    return ERROR_SUCCESS;
  }
  DWORD WlanCloseHandle(HANDLE client) override {
    EXPECT_EQ(client, this);
    EXPECT_TRUE(network.wlanBlocks.empty()) << "the handle goes last";
    --network.wlanHandles;
    return ERROR_SUCCESS;
  }
  DWORD WlanEnumInterfaces(HANDLE client, WLAN_INTERFACE_INFO_LIST** result) override {
    EXPECT_EQ(client, this);
    if (network.results.contains("WlanEnumInterfaces")) return network.Call("WlanEnumInterfaces");
    const size_t count = network.wlanInterfaces.size();
    auto* list = *result = Allocate<WLAN_INTERFACE_INFO_LIST>(sizeof **result + count * sizeof(WLAN_INTERFACE_INFO));
    list->dwNumberOfItems = count;
    for (size_t i = 0; i < count; ++i) {
      list->InterfaceInfo[i].InterfaceGuid.Data1 = i;
      list->InterfaceInfo[i].isState = network.wlanInterfaces[i].state;
    }
    return ERROR_SUCCESS;
  }
  DWORD WlanQueryInterface(HANDLE client, const GUID* id, WLAN_INTF_OPCODE opcode, void*, DWORD* size, void** data,
                           WLAN_OPCODE_VALUE_TYPE*) override {
    EXPECT_EQ(client, this);
    const WlanInterface& entry = network.wlanInterfaces.at(id->Data1);
    if (opcode == 0x10000102) {
      *data = &(*Allocate<int32_t>() = entry.rssi);
      *size = 4 + entry.sizeError;
    } else {
      EXPECT_EQ(opcode, 7);
      EXPECT_EQ(*size, 604u);
      auto* attributes = Allocate<WLAN_CONNECTION_ATTRIBUTES>();
      attributes->wlanAssociationAttributes.wlanSignalQuality = entry.quality;
      *data = attributes;
      *size = 604 + entry.sizeError;
    }
    return entry.error;
  }
  DWORD WlanGetAvailableNetworkList(HANDLE, const GUID*, DWORD, void*, WLAN_AVAILABLE_NETWORK_LIST**) override {
    return ERROR_NOT_SUPPORTED;
  }
  void WlanFreeMemory(void* block) override {
    ASSERT_EQ(network.wlanBlocks.erase(block), 1u);
    std::free(block);
  }

  FakeNetwork& network;
};

FakeNetwork::FakeNetwork() {
  const HMODULE program = sim::ThisProgram();
  imports.push_back(REPLACE_IMPORT(program, SysAllocStringLen, [this](auto original, auto... arguments) {
    ++texts;
    return original(arguments...);
  }));
  imports.push_back(REPLACE_IMPORT(program, SysFreeString, [this](auto original, BSTR text) {
    --texts;
    original(text);
  }));
  imports.push_back(REPLACE_IMPORT(program, VariantClear, [this](auto original, VARIANT* value) {
    if (value->vt == VT_BSTR) --texts;
    return original(value);
  }));
}

FakeNetwork::~FakeNetwork() {
  provider.reset();
  EXPECT_EQ(objects, 0);
  EXPECT_EQ(texts, 0);
  EXPECT_EQ(wlanBlocks.size(), 0u);
  EXPECT_EQ(wlanHandles, 0);
}

NetworkTelemetryProviderImpl& FakeNetwork::Provider() {
  if (!provider) {
    provider = std::make_unique<NetworkTelemetryProviderImpl>(
        std::make_unique<Retriever>(*this), std::make_unique<Wlan>(*this), std::make_unique<Com>(*this), logger);
  }
  return *provider;
}

}  // namespace network_test
