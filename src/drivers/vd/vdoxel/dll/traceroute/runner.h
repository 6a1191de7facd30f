#pragma once

// Runs the Windows trace-route program and keeps the hop lines of its output.

#include <windows.h>

#include <string>

#include "platform/handles.h"
#include "platform/srw_lock.h"

// The program's process, which one thread starts and reads and another may end at any moment.
class TraceRouteProcess {
 public:
  // Returns the pipe of its output; null when it cannot be started, or has been ended beforehand.
  UniqueHandle Start(std::string commandLine);
  void WaitForExit();
  void End();

 private:
  SrwLock lock;
  bool ended = false;
  UniqueHandle process;
};

// Returns once the program has exited. `result` stays empty when it could not be started.
DWORD runTraceRoute(const std::string& address, std::wstring& result, TraceRouteProcess& process);

bool IsHopLine(const std::wstring& line);
std::wstring TrimWide(const std::wstring& text, const wchar_t* characters);
