#pragma once

// Each function passes its arguments to the Winsock function of its name and returns that one's result. The shim's
// address conversions are in address_text.h.

#include <winsock2.h>

#include <ws2tcpip.h>

int ShimWSAStartup(WORD version, WSADATA* data);
int ShimWSACleanup();
int ShimWSAGetLastError();
void ShimWSASetLastError(int error);

int ShimGetaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** list);
void ShimFreeaddrinfo(addrinfo* list);
int ShimGetnameinfo(const sockaddr* address, socklen_t addressSize, char* node, DWORD nodeSize, char* service,
                    DWORD serviceSize, int flags);

SOCKET ShimSocket(int family, int type, int protocol);
int ShimSetsockopt(SOCKET handle, int level, int option, const char* value, int valueSize);
int ShimIoctlsocket(SOCKET handle, long command, u_long* argument);
int ShimBind(SOCKET handle, const sockaddr* address, int addressSize);
int ShimConnect(SOCKET handle, const sockaddr* address, int addressSize);
int ShimWSAConnect(SOCKET handle, const sockaddr* address, int addressSize, WSABUF* callerData, WSABUF* calleeData,
                   QOS* quality, QOS* groupQuality);
int ShimShutdown(SOCKET handle, int how);
int ShimClosesocket(SOCKET handle);

int ShimSend(SOCKET handle, const char* data, int size, int flags);
int ShimSendto(SOCKET handle, const char* data, int size, int flags, const sockaddr* to, int toSize);
int ShimWSASend(SOCKET handle, WSABUF* buffers, DWORD count, DWORD* sent, DWORD flags, WSAOVERLAPPED* overlapped,
                LPWSAOVERLAPPED_COMPLETION_ROUTINE onCompletion);
int ShimWSASendTo(SOCKET handle, WSABUF* buffers, DWORD count, DWORD* sent, DWORD flags, const sockaddr* to, int toSize,
                  WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE onCompletion);

int ShimRecv(SOCKET handle, char* data, int size, int flags);
int ShimRecvfrom(SOCKET handle, char* data, int size, int flags, sockaddr* from, int* fromSize);
int ShimWSARecv(SOCKET handle, WSABUF* buffers, DWORD count, DWORD* received, DWORD* flags, WSAOVERLAPPED* overlapped,
                LPWSAOVERLAPPED_COMPLETION_ROUTINE onCompletion);
int ShimWSARecvFrom(SOCKET handle, WSABUF* buffers, DWORD count, DWORD* received, DWORD* flags, sockaddr* from,
                    int* fromSize, WSAOVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE onCompletion);
