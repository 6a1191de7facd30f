#pragma once

#include <windows.h>

#include <array>
#include <exception>

namespace wil {

// A failed Windows call. It holds its text in place, so making or copying one cannot throw.
class ResultException : public std::exception {
 public:
  ResultException(HRESULT result, const char* operation) noexcept;

  HRESULT GetErrorCode() const noexcept { return result; }
  const char* what() const noexcept override { return text.data(); }

 private:
  static constexpr size_t kTextCapacity = 96;

  HRESULT result;
  std::array<char, kTextCapacity> text{};
};

// Throws unless `error` is ERROR_SUCCESS.
void ThrowIfWin32Error(LSTATUS error, const char* operation);

}  // namespace wil
