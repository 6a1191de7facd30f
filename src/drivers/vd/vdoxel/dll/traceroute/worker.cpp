#include "drivers/vd/vdoxel/dll/traceroute/worker.h"

#include <exception>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/traceroute/runner.h"
#include "drivers/vd/vdoxel/dll/traceroute/trace_route_message.h"
#include "platform/trace.h"
#include "telemetry/host.h"

constinit std::atomic<HANDLE> g_traceRouteStopEvent = nullptr;

namespace {

constexpr DWORD kRunLimitMs = 300'000;
constexpr DWORD kCancelReadEveryMs = 20;

constinit SrwLock g_workersLock;
std::vector<UniqueHandle> g_workers;

// A runner thread with its child process. Neither is left when the run has been destroyed.
class Run {
 public:
  enum Outcome : DWORD { Stopped = WAIT_OBJECT_0, Finished = WAIT_OBJECT_0 + 1, TimedOut = WAIT_TIMEOUT };

  explicit Run(const char* address) : address(address), thread(CreateThread(nullptr, 0, Main, this, 0, nullptr)) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  ~Run() {
    process.End();
    // A process that the engine started at the wrong moment may have inherited the pipe, and keeps the read from
    // ending.
    while (thread && WaitForSingleObject(thread.get(), kCancelReadEveryMs) == WAIT_TIMEOUT) {
      CancelSynchronousIo(thread.get());
    }
  }

  // An Outcome, or WAIT_FAILED.
  DWORD Wait(DWORD limitMs) const {
    const HANDLE handles[] = {g_traceRouteStopEvent, thread.get()};
    const DWORD outcome = WaitForMultipleObjects(std::size(handles), handles, FALSE, limitMs);
    // The event releases one waiter at a time, so each hands it on to the next.
    if (outcome == Stopped) SetEvent(g_traceRouteStopEvent);
    return outcome;
  }

  // Only once the run has finished.
  std::string Report() const {
    if (failure) std::rethrow_exception(failure);
    return BuildTraceRouteReport(address, result);
  }

 private:
  static DWORD WINAPI Main(void* self) {
    Run& run = *static_cast<Run*>(self);
    try {
      return runTraceRoute(run.address, run.result, run.process);
    } catch (const std::exception&) {
      run.failure = std::current_exception();
      return 0;
    }
  }

  const std::string address;
  std::wstring result;
  std::exception_ptr failure;
  TraceRouteProcess process;
  UniqueHandle thread;  // last, as it starts running at once
};

// Empty when there is nothing to tell the HGM.
std::string MessageFor(DWORD outcome, const Run& run) {
  switch (outcome) {
    case Run::Stopped:
      TRACE_INFO(10, "giving up the trace route: the connection is closing");
      return {};
    case Run::Finished:
      TRACE_INFO(11, "the trace route has finished");
      return run.Report();
    case Run::TimedOut:
      TRACE_INFO(12, "the trace route has timed out");
      return createDummpyPLNTraceRouteJSONData("TimedOut");
    default:
      return {};
  }
}

}  // namespace

void StartTraceRouteWorker(DriverRecord* driver) try {
  // Close clears the instance before it takes this lock, so it either finds the new worker or there is none.
  std::lock_guard lock(g_workersLock);
  if (!InstanceOf(driver)) return;
  std::erase_if(g_workers,
                [](const UniqueHandle& worker) { return WaitForSingleObject(worker.get(), 0) != WAIT_TIMEOUT; });
  g_workers.reserve(g_workers.size() + 1);
  UniqueHandle worker(CreateThread(nullptr, 0, triggerTracertcalculation, driver, 0, nullptr));
  if (worker) g_workers.push_back(std::move(worker));
} catch (const std::exception& error) {
  TRACE_ERROR(13, "cannot start the trace route: {}", error.what());
}

void JoinTraceRouteWorkers() {
  std::vector<UniqueHandle> workers;
  {
    std::lock_guard lock(g_workersLock);
    workers.swap(g_workers);
  }
  for (const UniqueHandle& worker : workers) WaitForSingleObject(worker.get(), INFINITE);
}

DWORD WINAPI triggerTracertcalculation(void* driver) try {
  TRACE_INFO(14, "{}", __func__);
  if (!driver) {
    TRACE_INFO(15, "no driver record to trace a route for");
    return 0;
  }
  PeerAddress address{};
  if (!findConnectedAddress(static_cast<DriverRecord*>(driver), address)) return 0;

  Run run(address.data());
  const DWORD outcome = run.Wait(kRunLimitMs);
  const std::string message = MessageFor(outcome, run);
  TRACE_INFO(16, "the trace-route message is: {}", message);
  SendOxelDataString(kTraceRouteMessage, message);

  // A run that timed out may finish, unread, unless the connection closes first.
  if (outcome == Run::TimedOut) run.Wait(INFINITE);
  return 0;
} catch (const std::exception& error) {
  TRACE_ERROR(17, "the trace route failed: {}", error.what());
  return 0;
}

bool findConnectedAddress(DriverRecord* driver, PeerAddress& address) {
  TRACE_ENTRY(18);
  InfoRequestRecord request{EngineInfoClass::PeerAddress, address.data(), sizeof address};
  uint32_t requestSize = sizeof request;
  if (const uint32_t result = CallEngine(driver, kQueryInformationEntry, &request, &requestSize)) {
    TRACE_INFO(19, "the engine does not tell the peer address: {u}", result);
    return false;
  }
  address.back() = '\0';
  TRACE_INFO(20, "the peer address is {} (size {u})", address.data(), requestSize);
  return true;
}
