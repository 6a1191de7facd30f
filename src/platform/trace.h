#pragma once

// Event tracing.
//
// A trace message travels as the GUID of its source file, its number and its arguments. Its text stays out of the
// DLL: the build collects the texts in vdoxel.traces. A number is unique within its file, and only a .cpp file traces.
//
// The placeholders tell a reader how to take the arguments apart, and the compiler checks them:
//   {u} {d} {x}  a four-byte number or a pointer, shown unsigned, signed or in hexadecimal
//   {}           a narrow text, or a 64-bit number (which travels as its decimal text)
//
// Arguments are not evaluated while tracing is off.

#include <windows.h>

#include <evntrace.h>

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#define TRACE_ERROR(number, ...) TRACE_MESSAGE(::Trace::kError, number, __VA_ARGS__)
#define TRACE_INFO(number, ...) TRACE_MESSAGE(::Trace::kInformation, number, __VA_ARGS__)
#define TRACE_ENTRY(number) TRACE_MESSAGE(::Trace::kEntryExit, number, "{}", __func__)

#define TRACE_MESSAGE(flag, number, text, ...)                                                         \
  do {                                                                                                 \
    static_assert(decltype(::Trace::SignatureOf(__VA_ARGS__))::Fits(text), "placeholders do not fit"); \
    if (::Trace::IsEnabled(flag)) [[unlikely]]                                                         \
      ::Trace::Write(::Trace::MessageGuid(__FILE_NAME__), number __VA_OPT__(, ) __VA_ARGS__);          \
  } while (false)

namespace Trace {

inline constexpr uint32_t kError = 0x1;
inline constexpr uint32_t kInformation = 0x2;
inline constexpr uint32_t kEntryExit = 0x8;

// Registers the trace control, unless it is registered already.
void Start();
void Stop();

// The controller's flags, less those for which its level is too low.
extern std::atomic<uint32_t> g_enabledFlags;
extern std::atomic<TRACEHANDLE> g_logger;

inline bool IsEnabled(uint32_t flag) { return (g_enabledFlags.load(std::memory_order_relaxed) & flag) != 0; }

// The FNV-1a hash of the file's name, in front of a fixed tail.
consteval GUID MessageGuid(std::string_view fileName) {
  uint32_t hash = 0x811C9DC5;
  for (const char c : fileName) hash = (hash ^ static_cast<uint8_t>(c)) * 0x01000193;
  return {hash, 0x7e1c, 0x4b5a, {0x9d, 0x36, 0x0c, 0x58, 0xa2, 0xf4, 0xe7, 0xb1}};
}

template <typename T>
concept Number = sizeof(T) <= sizeof(uint32_t) && !std::is_convertible_v<T, const char*> &&
                 (std::is_integral_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>);

// The bytes that one argument travels as.
class Argument {
 public:
  template <Number T>
  explicit Argument(T value) {
    if constexpr (std::is_pointer_v<T>) {
      number = reinterpret_cast<uintptr_t>(value);
    } else {
      number = static_cast<uint32_t>(value);
    }
  }
  explicit Argument(uint64_t value);
  explicit Argument(const char* text);
  explicit Argument(const std::string& text) : Argument(text.c_str()) {}
  Argument(const Argument&) = delete;

  std::tuple<const void*, size_t> Bytes() const { return {data, size}; }

 private:
  uint32_t number = 0;
  std::array<char, sizeof "18446744073709551615"> digits{};
  const void* data = &number;
  size_t size = sizeof number;
};

template <typename... Arguments>
[[gnu::cold, gnu::noinline]] void Write(const GUID& file, uint16_t number, const Arguments&... arguments) {
  // A caller may trace first and ask for the last error afterwards.
  const DWORD lastError = GetLastError();
  const auto write = [&](auto... pointersAndLengths) {
    TraceMessage(g_logger,
                 TRACE_MESSAGE_SEQUENCE | TRACE_MESSAGE_GUID | TRACE_MESSAGE_TIMESTAMP | TRACE_MESSAGE_SYSTEMINFO,
                 &file, number, pointersAndLengths..., nullptr);
  };
  std::apply(write, std::tuple_cat(Argument(arguments).Bytes()...));
  SetLastError(lastError);
}

template <bool... IsNumber>
struct Signature {
  static consteval bool Fits(std::string_view text) {
    [[maybe_unused]] const auto nextIs = [&text](bool number) {
      const size_t open = text.find('{');
      if (open == std::string_view::npos) return false;
      text.remove_prefix(open + 1);
      return number ? text.starts_with("u}") || text.starts_with("d}") || text.starts_with("x}")
                    : text.starts_with('}');
    };
    return (nextIs(IsNumber) && ...) && text.find('{') == std::string_view::npos;
  }
};

template <typename... Arguments>
Signature<Number<Arguments>...> SignatureOf(const Arguments&...);

}  // namespace Trace
