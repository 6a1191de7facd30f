#pragma once

// Pings and round-trip reports. The driver keeps the schedule and the send times; the engine says when a ping is back.
// Times are ticks of the engine's millisecond counter.

#include <cstdint>

#include "drivers/vd/vdoxel/dll/engine/instance.h"

void __cdecl RoundTripCallback(DriverInstance* instance, uint8_t sequence, uint32_t first, uint32_t second,
                               uint32_t third, uint32_t fourth, uint32_t fifth);

uint32_t SetRoundTripCallback(DriverRecord* driver, decltype(&RoundTripCallback) callback);
uint32_t RegisterRoundTripCallback(DriverRecord* driver);
uint32_t UnregisterRoundTripCallback(DriverRecord* driver);

// Times the next interval from now, without a packet.
uint32_t StartPingSchedule(DriverInstance* instance);
void ComputeNextPingDeadline(DriverInstance* instance, uint32_t now);

// Moves the schedule on. Sets `written` only when it wrote a ping; that ping stays due until it is stamped as sent.
uint32_t SchedulePing(DriverRecord* driver, uint8_t* out, uint16_t room, uint16_t* written, uint32_t now);
// A ping can be back before its write has returned. Each write that begins is then stamped as sent, or cancelled.
void BeginPingWrite(DriverInstance* instance, uint32_t now);
void StampPingSent(DriverInstance* instance, uint32_t now);
void CancelPingWrite(DriverInstance* instance);
uint32_t HandlePingEcho(DriverInstance* instance, const uint8_t* packet, uint16_t length);

// Sets `written` only when it wrote a report; that measurement stays to be reported until it is cleared.
void WriteRoundTripReport(DriverInstance* instance, uint8_t* out, uint16_t room, uint16_t* written);
bool AppendRoundTripValue(uint8_t* report, uint16_t* length, uint16_t room, uint8_t type, uint32_t value);
void ClearRoundTripReport(DriverInstance* instance);
