#pragma once

#include <windows.h>

#include <pdh.h>

#include <cstdint>
#include <optional>

// One performance counter in a query of its own, so that reading it collects nothing else.
class PdhCounter {
 public:
  // A counter that cannot be opened never gives a value.
  explicit PdhCounter(const wchar_t* path);
  PdhCounter(const PdhCounter&) = delete;
  PdhCounter& operator=(const PdhCounter&) = delete;
  ~PdhCounter() { Close(); }

  // A rate covers the time since the previous read, or since construction.
  std::optional<int64_t> GetValue();
  // The sum over all instances, for a path that names them with "*".
  std::optional<double> GetArraySum();
  void Close();

 private:
  bool Collect();

  PDH_HQUERY query = nullptr;
  PDH_HCOUNTER counter = nullptr;
};
