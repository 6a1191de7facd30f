#include "sim/https_server.h"

#include <winsock2.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <random>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sim/paths.h"

using nlohmann::json;

namespace sim {
namespace {

constexpr long kStartLimitSeconds = 60;
constexpr unsigned kProbeDelayMs = 12;
constexpr size_t kSha1Size = 20;

// Wine reads the "Root" store once in a process, so all its trusted servers must show the same certificate.
std::string g_trustedIdentity;

void Require(bool condition, const char* failure) {
  if (!condition) throw std::runtime_error(fmt::format("HTTPS server: {} (error {})", failure, GetLastError()));
}

struct Winsock {
  Winsock() {
    WSADATA data;
    Require(WSAStartup(WINSOCK_VERSION, &data) == 0, "no Winsock");
  }
  Winsock(const Winsock&) = delete;
  ~Winsock() { WSACleanup(); }
};

struct Socket {
  explicit Socket(SOCKET owned) : handle(owned) {
    Require(handle != INVALID_SOCKET, "no socket");
    // A child process that inherited the control connection would keep the script alive.
    SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
  }
  Socket(const Socket&) = delete;
  ~Socket() { closesocket(handle); }

  SOCKET handle;
};

// Wine starts a Unix program but gives neither a handle nor pipes for it, so the script calls back on a socket.
Socket StartScript() {
  const Socket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* name = reinterpret_cast<sockaddr*>(&address);
  int size = sizeof address;
  Require(bind(listener.handle, name, size) == 0 && listen(listener.handle, 1) == 0 &&
              getsockname(listener.handle, name, &size) == 0,
          "cannot listen");

  std::wstring command = L"/usr/bin/python3 -I https_server.py " + std::to_wstring(ntohs(address.sin_port));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  Require(CreateProcessW(LR"(\\?\unix\usr\bin\python3)", command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                         ProgramFolder().c_str(), &startup, &process),
          "cannot start python3");

  fd_set waiting{.fd_count = 1, .fd_array = {listener.handle}};
  timeval limit{.tv_sec = kStartLimitSeconds, .tv_usec = 0};
  Require(select(0, &waiting, nullptr, nullptr, &limit) == 1, "the script did not call back");
  return Socket(accept(listener.handle, nullptr, nullptr));
}

// The certificate's entry in the machine's "Root" store. It is written as a registry key because Wine does not carry a
// deletion from the store through to the registry.
std::unique_ptr<RegistryKey> Trust(const std::vector<BYTE>& encoded) {
  const std::unique_ptr<const CERT_CONTEXT, decltype(&CertFreeCertificateContext)> certificate(
      CertCreateCertificateContext(X509_ASN_ENCODING, encoded.data(), encoded.size()), CertFreeCertificateContext);
  BYTE hash[kSha1Size];
  DWORD hashSize = sizeof hash;
  // Wine tells the size only when it is given no buffer, and would read anything behind the entry as part of it.
  DWORD blobSize = 0;
  Require(certificate &&
              CertGetCertificateContextProperty(certificate.get(), CERT_SHA1_HASH_PROP_ID, hash, &hashSize) &&
              CertSerializeCertificateStoreElement(certificate.get(), 0, nullptr, &blobSize),
          "cannot read the certificate");
  std::vector<BYTE> blob(blobSize);
  Require(CertSerializeCertificateStoreElement(certificate.get(), 0, blob.data(), &blobSize),
          "cannot serialise the certificate");

  const std::string path =
      fmt::format(R"(SOFTWARE\Microsoft\SystemCertificates\Root\Certificates\{:02X})", fmt::join(hash, ""));
  auto entry = std::make_unique<RegistryKey>(HKEY_LOCAL_MACHINE, std::wstring(path.begin(), path.end()));
  entry->SetBytes(L"Blob", REG_BINARY, blob.data(), blobSize);
  return entry;
}

}  // namespace

// programs/https_server.py, which ends when its control connection does, and so never outlives a crashed test.
class HttpsServer::Script {
 public:
  json Ask(const json& command) {
    std::string line = command.dump() + '\n';
    Require(send(control.handle, line.data(), line.size(), 0) == std::ssize(line), "the script has ended");
    line.clear();
    while (!line.ends_with('\n')) {
      char buffer[BUFSIZ];
      const int received = recv(control.handle, buffer, sizeof buffer, 0);
      Require(received > 0, "the script has ended");
      line.append(buffer, received);
    }
    return json::parse(line);
  }

 private:
  Winsock winsock;
  Socket control = StartScript();
};

HttpsServer::HttpsServer(HMODULE module, Certificate certificate)
    : functionKey(fmt::format("key-{:08x}", std::random_device()())),
      settings(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Varnel\\Oxel"),
      script(std::make_unique<Script>()) {
  const bool trusted = certificate == Certificate::Trusted;
  const json started = script->Ask({{"do", "start"}, {"identity", trusted ? g_trustedIdentity : ""}});
  if (trusted) {
    g_trustedIdentity = started.at("identity").get<std::string>();
    trust = Trust(started.at("certificate").get<std::vector<BYTE>>());
  }
  portMapping =
      REPLACE_IMPORT(module, WinHttpConnect,
                     [ownPort = started.at("port").get<INTERNET_PORT>()](
                         auto original, HINTERNET session, const wchar_t* host, INTERNET_PORT port, DWORD reserved) {
                       return original(session, host, port == INTERNET_DEFAULT_HTTPS_PORT ? ownPort : port, reserved);
                     });

  settings.SetText(L"LocationServiceHost", L"localhost");
  settings.SetText(L"PlugInDownloadHost", L"localhost");
  settings.SetText(L"LocationServiceFunctionKey", {functionKey.begin(), functionKey.end()});

  const json location{{"countryName", kCountry}, {"cityName", kCity}, {"isp", kIsp}, {"publicIPv4", kAddress}};
  SetAnswer(kAddressPath, {.body = json{{"publicIPv4", kAddress}}.dump()});
  SetAnswer(kLocationPath, {.body = location.dump(), .requiredKey = functionKey});
  SetAnswer(kProbePath, {.delayMs = kProbeDelayMs});
}

HttpsServer::~HttpsServer() = default;

void HttpsServer::SetAnswer(const std::string& path, const HttpsAnswer& answer) {
  script->Ask({{"do", "answer"},
               {"path", path},
               {"status", answer.status},
               {"body", answer.body},
               {"cutBeforeHeaders", answer.cut == HttpsAnswer::Cut::BeforeHeaders},
               {"cutInBody", answer.cut == HttpsAnswer::Cut::InBody},
               {"delayMs", answer.delayMs},
               {"key", answer.requiredKey},
               {"redirectTo", answer.redirectTo}});
}

std::vector<HttpsRequest> HttpsServer::Requests() {
  std::vector<HttpsRequest> requests;
  for (const json& request : script->Ask({{"do", "list"}})) {
    requests.push_back({request.at("verb").get<std::string>(), request.at("path").get<std::string>(),
                        request.at("headers").get<std::vector<std::string>>()});
  }
  return requests;
}

}  // namespace sim
