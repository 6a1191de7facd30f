#pragma once

#include <windows.h>

#include <process.h>

#include <mutex>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "sim/import_replacement.h"
#include "sim/monitor.h"

// Keeps a handle of its own to every thread and child process that a module starts.
class ProcessWatch {
 public:
  explicit ProcessWatch(HMODULE module) {
    imports = {
        REPLACE_IMPORT(module, CreateThread,
                       [this](auto original, auto... arguments) { return Watch(original(arguments...)); }),
        REPLACE_IMPORT(module, _beginthreadex,
                       [this](auto original, auto... arguments) {
                         return reinterpret_cast<uintptr_t>(Watch(reinterpret_cast<HANDLE>(original(arguments...))));
                       }),
        REPLACE_IMPORT(module, CreateProcessA,
                       [this](auto original, auto... arguments) {
                         if (!original(arguments...)) return FALSE;
                         Watch(std::get<PROCESS_INFORMATION*>(std::tuple(arguments...))->hProcess);
                         children.Raise();
                         return TRUE;
                       }),
    };
  }
  ~ProcessWatch() {
    for (HANDLE handle : handles) CloseHandle(handle);
  }

  // How many of them have not ended.
  size_t Running() {
    std::lock_guard lock(monitor);
    std::erase_if(handles,
                  [](HANDLE handle) { return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0 && CloseHandle(handle); });
    return handles.size();
  }

  // Waits for the end of all that have been started so far, but for the `earlier` ones that Running counted.
  void AwaitEnd(size_t earlier = 0) {
    std::unique_lock lock(monitor);
    const std::vector<HANDLE> started(handles.begin() + earlier, handles.end());
    lock.unlock();
    for (HANDLE handle : started) {
      if (WaitForSingleObject(handle, sim::Monitor::kPatienceMs) != WAIT_OBJECT_0)
        throw std::runtime_error("a thread or a child process hangs");
    }
  }

  sim::Signal children;

 private:
  HANDLE Watch(HANDLE handle) {
    HANDLE own = nullptr;
    std::lock_guard lock(monitor);
    if (handle && DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &own, SYNCHRONIZE, FALSE, 0)) {
      handles.push_back(own);
    }
    return handle;
  }

  sim::Monitor monitor;
  std::vector<HANDLE> handles;
  std::vector<sim::ImportReplacement> imports;
};
