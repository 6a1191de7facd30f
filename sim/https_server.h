#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/import_replacement.h"
#include "sim/registry_key.h"

namespace sim {

struct HttpsAnswer {
  enum class Cut { Never, BeforeHeaders, InBody };

  int status = 200;
  std::string body{};  // UTF-8
  Cut cut = Cut::Never;
  unsigned delayMs = 0;
  std::string requiredKey{};  // when set, a request without this function key gets status 401
  std::string redirectTo{};   // when set, the "Location" header
};

struct HttpsRequest {
  std::string verb;
  std::string path;
  std::vector<std::string> headers;  // "name: value", in the order sent
};

// Stands in for the location service and the plug-in download server, over real TLS on the loopback interface. While it
// lives, the driver's settings name it and `module`'s connections to port 443 reach it.
//
// It changes the prefix's registry and certificates, so a test suite that uses it is a Serial one. For one thread.
// Wine reads the trusted certificates at a process's first handshake only: after an Untrusted server has had that one,
// no later server of the process is trusted.
class HttpsServer {
 public:
  enum class Certificate { Trusted, Untrusted };

  static constexpr char kAddressPath[] = "/api/locateip";
  static constexpr char kLocationPath[] = "/api/locategeo";
  static constexpr char kProbePath[] = "/Windows/69613494-200d-4100-aa3e-c5d8cde5751a";

  // What it answers until told otherwise.
  static constexpr char kAddress[] = "203.0.113.7";
  static constexpr char kCountry[] = "Switzerland";
  static constexpr char kCity[] = "Zürich";
  static constexpr char kIsp[] = "Example Networks";

  explicit HttpsServer(HMODULE module, Certificate certificate = Certificate::Trusted);
  ~HttpsServer();

  // A path without an answer gets status 404.
  void SetAnswer(const std::string& path, const HttpsAnswer& answer);
  // Every request so far, each listed before it is answered.
  std::vector<HttpsRequest> Requests();

  // Made anew for each server.
  const std::string& FunctionKey() const { return functionKey; }
  // The driver's settings key, for changing a value before the driver reads it.
  RegistryKey& Settings() { return settings; }

 private:
  class Script;

  std::string functionKey;
  RegistryKey settings;
  std::unique_ptr<Script> script;
  std::unique_ptr<RegistryKey> trust;
  ImportReplacement portMapping;
};

}  // namespace sim
