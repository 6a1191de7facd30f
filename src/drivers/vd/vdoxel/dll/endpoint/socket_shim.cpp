#include "drivers/vd/vdoxel/dll/endpoint/socket_shim.h"

int ShimWSAStartup(WORD version, WSADATA* data) { return WSAStartup(version, data); }

int ShimWSACleanup() { return WSACleanup(); }

int ShimWSAGetLastError() { return WSAGetLastError(); }

void ShimWSASetLastError(int error) { WSASetLastError(error); }

int ShimGetaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** list) {
  return getaddrinfo(node, service, hints, list);
}

void ShimFreeaddrinfo(addrinfo* list) { freeaddrinfo(list); }

int ShimGetnameinfo(const sockaddr* address, socklen_t addressSize, char* node, DWORD nodeSize, char* service,
                    DWORD serviceSize, int flags) {
  return getnameinfo(address, addressSize, node, nodeSize, service, serviceSize, flags);
}

SOCKET ShimSocket(int family, int type, int protocol) { return socket(family, type, protocol); }

int ShimSetsockopt(SOCKET handle, int level, int option, const char* value, int valueSize) {
  return setsockopt(handle, level, option, value, valueSize);
}

int ShimIoctlsocket(SOCKET handle, long command, u_long* argument) { return ioctlsocket(handle, command, argument); }

int ShimBind(SOCKET handle, const sockaddr* address, int addressSize) { return bind(handle, address, addressSize); }

int ShimConnect(SOCKET handle, const sockaddr* address, int addressSize) {
  return connect(handle, address, addressSize);
}

int ShimWSAConnect(SOCKET handle, const sockaddr* address, int addressSize, WSABUF* callerData, WSABUF* calleeData,
                   QOS* quality, QOS* groupQuality) {
  return WSAConnect(handle, address, addressSize, callerData, calleeData, quality, groupQuality);
}

int ShimShutdown(SOCKET handle, int how) { return shutdown(handle, how); }

int ShimClosesocket(SOCKET handle) { return closesocket(handle); }

int ShimSend(SOCKET handle, const char* data, int size, int flags) { return send(handle, data, size, flags); }

int ShimSendto(SOCKET handle, const char* data, int size, int flags, const sockaddr* to, int toSize) {
  return sendto(handle, data, size, flags, to, toSize);
}

int ShimWSASend(SOCKET handle, WSABUF* buffers, DWORD count, DWORD* sent, DWORD flags, WSAOVERLAPPED* overlapped,
                LPWSAOVERLAPPED_COMPLETION_ROUTINE onCompletion) {
  return WSASend(handle, buffers, count, sent, flags, overlapped, onCompletion);
}

int ShimWSASendTo(SOCKET handle, WSABUF* buffers, DWORD count, DWORD* sent, DWORD flags, const sockaddr* to, int toSize,
                  WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE onCompletion) {
  return WSASendTo(handle, buffers, count, sent, flags, to, toSize, overlapped, onCompletion);
}

int ShimRecv(SOCKET handle, char* data, int size, int flags) { return recv(handle, data, size, flags); }

int ShimRecvfrom(SOCKET handle, char* data, int size, int flags, sockaddr* from, int* fromSize) {
  return recvfrom(handle, data, size, flags, from, fromSize);
}

int ShimWSARecv(SOCKET handle, WSABUF* buffers, DWORD count, DWORD* received, DWORD* flags, WSAOVERLAPPED* overlapped,
                LPWSAOVERLAPPED_COMPLETION_ROUTINE onCompletion) {
  return WSARecv(handle, buffers, count, received, flags, overlapped, onCompletion);
}

int ShimWSARecvFrom(SOCKET handle, WSABUF* buffers, DWORD count, DWORD* received, DWORD* flags, sockaddr* from,
                    int* fromSize, WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE onCompletion) {
  return WSARecvFrom(handle, buffers, count, received, flags, from, fromSize, overlapped, onCompletion);
}
