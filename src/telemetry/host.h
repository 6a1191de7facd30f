#pragma once

// All that the telemetry library needs of the driver that hosts it.

#include <atomic>
#include <cstdint>
#include <string>

// The engine's procedure that takes one packet for the channel; 0 means accepted.
using SendProcedure = int(__cdecl*)(void* channelContext, uint16_t channelNumber, const uint8_t* packet,
                                    uint16_t length, uint32_t, uint32_t);

// The send context of one connection. The HGM's settings arrive on the engine's thread while the library's threads run.
struct _OXELVD_WINSTANCE {
  static constexpr uint16_t kInitialProbeInterval = 60;

  SendProcedure sendProcedure = nullptr;
  std::atomic<uint16_t> metricsInterval = 0;                    // seconds; 0 is off
  std::atomic<uint16_t> probeInterval = kInitialProbeInterval;  // seconds; 0 is off
  std::atomic<uint32_t> locationFlag = 0;
  void* channelContext = nullptr;
  uint16_t channelNumber = 0;
};

enum MessageType : uint32_t {
  kEndpointMetricsMessage = 0,
  kLogonMetricsMessage = 2,
  kPluginInventoryMessage = 3,
  kRegistryValuesMessage = 5,
  kTraceRouteMessage = 6,
  kHighestMessageType = 7,
};

// Sends one JSON text to the HGM, from any thread. True when the engine accepted every packet of it. Never throws.
bool SendOxelDataString(uint32_t type, const std::string& text);
