#include "telemetry/network/network_information_retriever.h"

#include "platform/com_owners.h"

namespace Telemetry::Network {

HRESULT NetworkInformationRetrieverImpl::GetNetworkConnections(INetworkListManager* manager,
                                                               IEnumNetworkConnections** list) {
  return manager->GetNetworkConnections(list);
}

HRESULT NetworkInformationRetrieverImpl::NextNetworkConnection(IEnumNetworkConnections* list, ULONG count,
                                                               INetworkConnection** connection, ULONG* fetched) {
  return list->Next(count, connection, fetched);
}

HRESULT NetworkInformationRetrieverImpl::IsConnected(INetworkConnection* connection, VARIANT_BOOL* connected) {
  return connection->get_IsConnected(connected);
}

HRESULT NetworkInformationRetrieverImpl::IsConnectedToInternet(INetworkConnection* connection,
                                                               VARIANT_BOOL* connected) {
  return connection->get_IsConnectedToInternet(connected);
}

HRESULT NetworkInformationRetrieverImpl::GetNetwork(INetworkConnection* connection, INetwork** network) {
  return connection->GetNetwork(network);
}

HRESULT NetworkInformationRetrieverImpl::GetNetworkName(INetwork* network, BSTR* name) {
  return network->GetName(name);
}

HRESULT NetworkInformationRetrieverImpl::GetAdapterId(INetworkConnection* connection, GUID* id) {
  return connection->GetAdapterId(id);
}

ULONG NetworkInformationRetrieverImpl::GetAdaptersInfo(IP_ADAPTER_INFO* buffer, ULONG* size) {
  return ::GetAdaptersInfo(buffer, size);
}

HRESULT NetworkInformationRetrieverImpl::ConnectServer(IWbemLocator* locator, IWbemServices** services) {
  return locator->ConnectServer(MakeBstr(L"ROOT\\CIMV2").get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                services);
}

ULONG NetworkInformationRetrieverImpl::Release(IUnknown* object) { return object->Release(); }

HRESULT NetworkInformationRetrieverImpl::ExecQuery(IWbemServices* services, IEnumWbemClassObject** rows, BSTR query) {
  return services->ExecQuery(MakeBstr(L"WQL").get(), query, WBEM_FLAG_FORWARD_ONLY, nullptr, rows);
}

HRESULT NetworkInformationRetrieverImpl::NextObject(ULONG* returned, IEnumWbemClassObject* rows,
                                                    IWbemClassObject** row) {
  return rows->Next(WBEM_INFINITE, 1, row, returned);
}

HRESULT NetworkInformationRetrieverImpl::GetProperty(IWbemClassObject* row, const wchar_t* name, VARIANT* value) {
  return row->Get(name, 0, value, nullptr, nullptr);
}

}  // namespace Telemetry::Network
