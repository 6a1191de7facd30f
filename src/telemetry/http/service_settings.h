#pragma once

#include <string>

// Where the HTTPS requests go. There are no built-in values: an empty text is a setting that is not set.
struct ServiceSettings {
  std::wstring locationServiceHost;
  std::wstring plugInDownloadHost;
  std::wstring locationServiceFunctionKey;  // a secret: never trace it
};

ServiceSettings ReadServiceSettings();
