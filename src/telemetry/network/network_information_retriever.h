#pragma once

#include <windows.h>

#include <iphlpapi.h>
#include <netlistmgr.h>
#include <wbemcli.h>

namespace Telemetry::Network {

// The provider's calls of the network list manager, IP Helper and WMI.
class NetworkInformationRetriever {
 public:
  virtual ~NetworkInformationRetriever() = default;

  virtual HRESULT GetNetworkConnections(INetworkListManager* manager, IEnumNetworkConnections** list) = 0;
  virtual HRESULT NextNetworkConnection(IEnumNetworkConnections* list, ULONG count, INetworkConnection** connection,
                                        ULONG* fetched) = 0;
  virtual HRESULT IsConnected(INetworkConnection* connection, VARIANT_BOOL* connected) = 0;
  virtual HRESULT IsConnectedToInternet(INetworkConnection* connection, VARIANT_BOOL* connected) = 0;
  virtual HRESULT GetNetwork(INetworkConnection* connection, INetwork** network) = 0;
  virtual HRESULT GetNetworkName(INetwork* network, BSTR* name) = 0;
  virtual HRESULT GetAdapterId(INetworkConnection* connection, GUID* id) = 0;
  virtual ULONG GetAdaptersInfo(IP_ADAPTER_INFO* buffer, ULONG* size) = 0;
  virtual HRESULT ConnectServer(IWbemLocator* locator, IWbemServices** services) = 0;
  virtual ULONG Release(IUnknown* object) = 0;
  virtual HRESULT ExecQuery(IWbemServices* services, IEnumWbemClassObject** rows, BSTR query) = 0;
  virtual HRESULT NextObject(ULONG* returned, IEnumWbemClassObject* rows, IWbemClassObject** row) = 0;
  virtual HRESULT GetProperty(IWbemClassObject* row, const wchar_t* name, VARIANT* value) = 0;
};

class NetworkInformationRetrieverImpl : public NetworkInformationRetriever {
 public:
  HRESULT GetNetworkConnections(INetworkListManager* manager, IEnumNetworkConnections** list) override;
  HRESULT NextNetworkConnection(IEnumNetworkConnections* list, ULONG count, INetworkConnection** connection,
                                ULONG* fetched) override;
  HRESULT IsConnected(INetworkConnection* connection, VARIANT_BOOL* connected) override;
  HRESULT IsConnectedToInternet(INetworkConnection* connection, VARIANT_BOOL* connected) override;
  HRESULT GetNetwork(INetworkConnection* connection, INetwork** network) override;
  HRESULT GetNetworkName(INetwork* network, BSTR* name) override;
  HRESULT GetAdapterId(INetworkConnection* connection, GUID* id) override;
  ULONG GetAdaptersInfo(IP_ADAPTER_INFO* buffer, ULONG* size) override;
  HRESULT ConnectServer(IWbemLocator* locator, IWbemServices** services) override;
  ULONG Release(IUnknown* object) override;
  HRESULT ExecQuery(IWbemServices* services, IEnumWbemClassObject** rows, BSTR query) override;
  HRESULT NextObject(ULONG* returned, IEnumWbemClassObject* rows, IWbemClassObject** row) override;
  HRESULT GetProperty(IWbemClassObject* row, const wchar_t* name, VARIANT* value) override;
};

}  // namespace Telemetry::Network
