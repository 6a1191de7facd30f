#pragma once

#include <cstddef>
#include <cstdint>

// The session's logon timings. A text that fills its field has no NUL.
struct LogonRecord {
  using Text = char[256];

  uint64_t rlct;
  uint64_t rlst;
  uint64_t rlsd;
  uint64_t ifdt;
  uint64_t ifct;
  uint64_t ifet;
  uint64_t hcrt;
  uint64_t hcet;
  Text sslProxyHost;
  Text launchType;
  Text osType;
};
static_assert(offsetof(LogonRecord, sslProxyHost) == 64 && offsetof(LogonRecord, osType) == 576 &&
              sizeof(LogonRecord) == 832);
