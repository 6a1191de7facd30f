#include "drivers/vd/vdoxel/dll/endpoint/socket_shim.h"

#include <string>

#include <gmock/gmock.h>

namespace {

TEST(SocketShim, CarriesDatagramsOverLoopback) {
  WSADATA winsock{};
  ASSERT_EQ(ShimWSAStartup(MAKEWORD(2, 2), &winsock), 0);

  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* loopback = nullptr;
  ASSERT_EQ(ShimGetaddrinfo("127.0.0.1", "0", &hints, &loopback), 0);
  const SOCKET receiver = ShimSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  ASSERT_EQ(ShimBind(receiver, loopback->ai_addr, loopback->ai_addrlen), 0);
  ShimFreeaddrinfo(loopback);
  const DWORD patienceMs = 60'000;
  ASSERT_EQ(
      ShimSetsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&patienceMs), sizeof patienceMs),
      0);
  sockaddr to{};
  int toSize = sizeof to;
  ASSERT_EQ(getsockname(receiver, &to, &toSize), 0);

  const SOCKET sender = ShimSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  char second[] = "bb";
  char fourth[] = "dddd";
  WSABUF out[] = {{2, second}, {4, fourth}};
  DWORD bytes = 0;
  ASSERT_EQ(ShimSendto(sender, "a", 1, 0, &to, toSize), 1);
  ASSERT_EQ(ShimWSASendTo(sender, &out[0], 1, &bytes, 0, &to, toSize, nullptr, nullptr), 0);
  ASSERT_EQ(ShimConnect(sender, &to, toSize), 0);
  ASSERT_EQ(ShimSend(sender, "ccc", 3, 0), 3);
  ASSERT_EQ(ShimWSAConnect(sender, &to, toSize, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(ShimWSASend(sender, &out[1], 1, &bytes, 0, nullptr, nullptr), 0);

  // Each datagram is longer than the one before, so it covers that one.
  char text[8]{};
  WSABUF in{sizeof text, text};
  DWORD flags = 0;
  sockaddr from{};
  int fromSize = sizeof from;
  EXPECT_EQ(ShimRecv(receiver, text, sizeof text, 0), 1);
  EXPECT_STREQ(text, "a");
  EXPECT_EQ(ShimRecvfrom(receiver, text, sizeof text, 0, &from, &fromSize), 2);
  EXPECT_STREQ(text, "bb");
  EXPECT_EQ(ShimWSARecv(receiver, &in, 1, &bytes, &flags, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(text, bytes), "ccc");
  EXPECT_EQ(ShimWSARecvFrom(receiver, &in, 1, &bytes, &flags, &from, &fromSize, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(text, bytes), "dddd");

  char node[NI_MAXHOST]{};
  EXPECT_EQ(ShimGetnameinfo(&from, fromSize, node, sizeof node, nullptr, 0, NI_NUMERICHOST), 0);
  EXPECT_STREQ(node, "127.0.0.1");

  u_long nonBlocking = 1;
  ASSERT_EQ(ShimIoctlsocket(receiver, FIONBIO, &nonBlocking), 0);
  EXPECT_EQ(ShimRecv(receiver, text, sizeof text, 0), SOCKET_ERROR);
  EXPECT_EQ(ShimWSAGetLastError(), WSAEWOULDBLOCK);
  ShimWSASetLastError(WSAEINTR);
  EXPECT_EQ(ShimWSAGetLastError(), WSAEINTR);

  EXPECT_EQ(ShimShutdown(sender, SD_SEND), 0);
  EXPECT_EQ(ShimClosesocket(sender), 0);
  EXPECT_EQ(ShimClosesocket(receiver), 0);
  EXPECT_EQ(ShimWSACleanup(), 0);
}

}  // namespace
