#include "drivers/vd/vdoxel/dll/traceroute/trigger.h"

#include <cstring>
#include <string>
#include <utility>

#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "drivers/vd/vdoxel/dll/traceroute/trace_route_message.h"
#include "drivers/vd/vdoxel/dll/traceroute/worker.h"
#include "drivers/vd/vdoxel/dll/wire/packet.h"
#include "platform/handles.h"
#include "platform/trace.h"

namespace {

constexpr wchar_t kTriggerEventName[] = L"TriggerTraceRoute_";
constexpr char kTriggerEventLabel[] = "TriggerTraceRoute_";
constexpr uint32_t kKindAskedByDriver = 2;
constexpr DWORD kStopPauseMs = 500;

constexpr uint16_t kTraceRouteRequest = 0;
constexpr uint16_t kUnimplementedRequest = 1;
constexpr uint16_t kShortestTracedPayload = 2;

constinit UniqueHandle g_triggerEvent;
HANDLE g_triggerWait = nullptr;

HRESULT LastErrorResult() {
  const DWORD error = GetLastError();
  return HRESULT_FROM_WIN32(error);
}

void TracePayload(std::span<const uint8_t> payload) try {
  if (payload.size() >= kShortestTracedPayload) {
    TRACE_INFO(10, "the request says: {}", std::string(payload.begin(), payload.end()));
  } else {
    TRACE_INFO(11, "the request has no payload");
  }
} catch (const std::bad_alloc&) {
  // The request does not depend on its trace.
}

// Waits for a callback that is running: its code is about to be unloaded.
void RemoveTriggerWait() {
  if (HANDLE wait = std::exchange(g_triggerWait, nullptr)) UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
}

void ArmTrigger(DriverRecord* driver) {
  RemoveTriggerWait();
  g_triggerEvent.reset(CreateEventW(nullptr, FALSE, FALSE, kTriggerEventName));
  if (!g_triggerEvent) {
    TRACE_ERROR(12, "cannot create the trigger event: {x}", LastErrorResult());
    return;
  }
  TRACE_INFO(13, "created the event {}", kTriggerEventLabel);

  HANDLE wait = nullptr;
  if (!RegisterWaitForSingleObject(&wait, g_triggerEvent.get(), TraceRouteEventSignaledCallback, driver, INFINITE,
                                   WT_EXECUTEONLYONCE)) {
    TRACE_ERROR(15, "cannot wait for the trigger event: {x}", LastErrorResult());
    return;
  }
  g_triggerWait = wait;
  TRACE_INFO(16, "waiting for the trigger event");
}

void SendDecision(const char* decision) try {
  SendOxelDataString(kTraceRouteMessage, createDummpyPLNTraceRouteJSONData(decision));
} catch (const std::exception& error) {
  TRACE_ERROR(17, "cannot build the message {}: {}", decision, error.what());
}

}  // namespace

void InitializeTraceRouteEvents(DriverRecord* driver) {
  TRACE_ENTRY(18);
  ArmTrigger(driver);
  if (!g_traceRouteStopEvent) g_traceRouteStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!g_traceRouteStopEvent) TRACE_ERROR(19, "cannot create the stop event: {x}", LastErrorResult());
}

void UninitializeTraceRouteEvents() {
  TRACE_ENTRY(20);
  if (g_traceRouteStopEvent) {
    if (SetEvent(g_traceRouteStopEvent)) {
      Sleep(kStopPauseMs);
    } else {
      TRACE_ERROR(21, "cannot set the stop event: {x}", LastErrorResult());
    }
  }
  RemoveTriggerWait();
  JoinTraceRouteWorkers();
  if (HANDLE stopEvent = g_traceRouteStopEvent.exchange(nullptr)) CloseHandle(stopEvent);
  g_triggerEvent.reset();
}

uint32_t handleHGMMetricsMessage(DriverInstance* instance, const uint8_t* packet, uint16_t length) {
  TRACE_ENTRY(22);
  ByteReader request({packet, length}, kPacketHeaderSize);
  const uint16_t type = request.U16();
  const uint16_t payloadLength = request.U16();
  if (!instance->IsRunning() || !request.Ok()) return kBadParameter;
  TRACE_INFO(23, "a metrics request of type {u}", type);
  TRACE_INFO(24, "its payload has {u} bytes", payloadLength);

  if (type > kUnimplementedRequest) {
    TRACE_ERROR(25, "there is no request type {u}", type);
    return E_INVALIDARG;
  }
  const auto payload = request.Bytes(payloadLength);
  if (!request.Ok()) {
    TRACE_ERROR(26, "a payload of {u} bytes reaches past the packet", payloadLength);
    return E_INVALIDARG;
  }
  TracePayload(payload);

  if (type != kTraceRouteRequest) {
    TRACE_ERROR(27, "request type {u} is not implemented", type);
    return E_NOTIMPL;
  }
  TRACE_INFO(28, "the HGM asks for a trace route");
  handleTraceRouteMetric();
  return kSuccess;
}

HRESULT handleTraceRouteMetric() {
  TRACE_ENTRY(29);
  const UniqueHandle trigger(OpenEventW(EVENT_MODIFY_STATE, FALSE, kTriggerEventName));
  if (!trigger) {
    TRACE_ERROR(14, "no event named {}", kTriggerEventLabel);
    return E_FAIL;
  }
  if (!SetEvent(trigger.get())) {
    TRACE_ERROR(30, "cannot set the trigger event: {x}", LastErrorResult());
    return E_FAIL;
  }
  TRACE_INFO(31, "set the event {}", kTriggerEventLabel);
  return S_OK;
}

void CALLBACK TraceRouteEventSignaledCallback(void* driver, BOOLEAN) {
  TRACE_ENTRY(32);
  if (!driver) return;
  uint32_t kind = kKindAskedByDriver;
  const uint32_t result = QueryEngine(static_cast<DriverRecord*>(driver), EngineInfoClass::AskTraceRouteDecision, kind);
  if (result == kSuccess) {
    TRACE_INFO(33, "the engine is asking the user");
  } else {
    TRACE_INFO(34, "the engine refused to ask the user: {u}", result);
  }
}

void HandleTraceRouteDecision(DriverRecord* driver, const void* data, uint32_t length) {
  TRACE_INFO(35, "{}", __func__);
  TraceRouteDecisionRecord decision{};
  if (length != sizeof decision) {
    TRACE_ERROR(36, "a decision of {u} bytes", length);
    return;
  }
  if (!data) {
    TRACE_ERROR(37, "a decision without data");
    return;
  }
  std::memcpy(&decision, data, sizeof decision);

  if (!decision.approved) {
    TRACE_INFO(38, "the user rejected the trace route");
    SendDecision("UserRejected");
    return;
  }
  TRACE_INFO(39, "the user approved the trace route");
  if (decision.kind != kKindAskedByDriver) SendDecision("TriggerTraceRoute");
  StartTraceRouteWorker(driver);
}
