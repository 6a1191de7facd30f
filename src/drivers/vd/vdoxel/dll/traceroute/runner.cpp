#include "drivers/vd/vdoxel/dll/traceroute/runner.h"

#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/trace.h"

namespace {

constexpr char kCommand[] = R"(C:\Windows\System32\tracert.exe /w 2000 )";
constexpr DWORD kReadSize = 2048;

// A child inherits every inheritable handle. With two being started at once, one would hold the other's pipe open.
constinit SrwLock g_startLock;

// Backslashes are special only in front of a double quote, the closing one included.
std::string QuoteArgument(const std::string& argument) {
  if (argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (const char character : argument) {
    if (character == '"') quoted.append(backslashes + 1, '\\');
    backslashes = character == '\\' ? backslashes + 1 : 0;
    quoted += character;
  }
  return quoted.append(backslashes, '\\') + '"';
}

// False when no quoting keeps the program from reading an option in it.
bool IsUsableAddress(const std::string& address) {
  if (address.empty() || address.starts_with('-') || address.starts_with('/')) return false;
  // In a double-byte code page the backslash that escapes a quote can become the second half of a character.
  const bool isAscii = std::ranges::all_of(address, [](unsigned char byte) { return byte <= CHAR_MAX; });
  return isAscii || address.find('"') == std::string::npos;
}

std::string ReadToEnd(UniqueHandle pipe) {
  std::string bytes;
  char piece[kReadSize];
  DWORD size = 0;
  while (ReadFile(pipe.get(), piece, sizeof piece, &size, nullptr) && size != 0) bytes.append(piece, size);
  return bytes;
}

std::wstring OemToWide(const std::string& bytes) {
  if (bytes.empty()) return {};
  std::wstring text(MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), bytes.size(), nullptr, 0), L'\0');
  text.resize(MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), bytes.size(), text.data(), text.size()));
  return text;
}

std::wstring KeepHopLines(const std::wstring& output) {
  std::wstring hopLines;
  for (size_t start = 0; start < output.size();) {
    const size_t end = std::min(output.find(L'\n', start), output.size());
    const std::wstring line = output.substr(start, end - start);
    if (IsHopLine(line)) hopLines += TrimWide(line, L" \r") + L'\n';
    start = end + 1;
  }
  return hopLines;
}

}  // namespace

UniqueHandle TraceRouteProcess::Start(std::string commandLine) {
  std::lock_guard oneAtATime(g_startLock);
  std::lock_guard notWhileEnding(lock);
  if (ended) return {};

  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE ends[2]{};
  if (!CreatePipe(&ends[0], &ends[1], &inheritable, 0)) {
    TRACE_ERROR(10, "cannot create the pipe: {u}", GetLastError());
    return {};
  }
  UniqueHandle readEnd(ends[0]);
  const UniqueHandle writeEnd(ends[1]);
  if (!SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) {
    TRACE_ERROR(11, "cannot keep the pipe's read end from the child: {u}", GetLastError());
    return {};
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  startup.hStdOutput = startup.hStdError = writeEnd.get();
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child)) {
    TRACE_ERROR(12, "cannot start the trace-route program: {u}", GetLastError());
    return {};
  }
  CloseHandle(child.hThread);
  process.reset(child.hProcess);
  return readEnd;
}

void TraceRouteProcess::WaitForExit() {
  if (process) WaitForSingleObject(process.get(), INFINITE);
}

void TraceRouteProcess::End() {
  std::lock_guard notWhileStarting(lock);
  ended = true;
  if (!process || WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT) return;
  if (!TerminateProcess(process.get(), ERROR_CANCELLED)) return;
  WaitForExit();
  TRACE_INFO(13, "ended the trace-route program");
}

DWORD runTraceRoute(const std::string& address, std::wstring& result, TraceRouteProcess& process) {
  TRACE_ENTRY(14);
  if (!IsUsableAddress(address)) {
    TRACE_ERROR(15, "\"{}\" is no address to trace", address);
    return 0;
  }
  std::string commandLine = kCommand + QuoteArgument(address);
  TRACE_INFO(16, "running {}", commandLine);
  UniqueHandle output = process.Start(std::move(commandLine));
  if (!output) return 0;

  // Converted only when whole: a two-byte character may straddle two reads.
  const std::string bytes = ReadToEnd(std::move(output));
  process.WaitForExit();
  result = KeepHopLines(OemToWide(bytes));
  return 0;
}

bool IsHopLine(const std::wstring& line) {
  return line.find(L'*') != std::wstring::npos || line.find(L"ms") != std::wstring::npos;
}

std::wstring TrimWide(const std::wstring& text, const wchar_t* characters) {
  const size_t first = text.find_first_not_of(characters);
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}
