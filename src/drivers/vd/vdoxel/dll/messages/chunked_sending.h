#pragma once

// The way out for JSON messages. Its entry, SendOxelDataString, is declared in telemetry/host.h.

#include <cstdint>
#include <string>
#include <vector>

#include "telemetry/host.h"

// Messages can be sent while both of these are set.
void SetSendContext(_OXELVD_WINSTANCE* sendContext);
void SetChannelContext(void* channelContext);
bool HasChannelContext();

// Once the send context has been cleared and this has returned, no thread uses the former one.
void WaitForSendUnderWay();

// 0 when the engine accepted every packet, else -1. Only SendOxelDataString keeps concurrent senders apart.
int SendChunkedData(_OXELVD_WINSTANCE* sendContext, uint32_t type, const std::string& text);

std::vector<std::string> ChunkPayload(const std::string& text, uint32_t expectedCount);

// The packet for one slice; empty when the slice is too long for a packet.
std::vector<uint8_t> PrepareMetricsMessage(const std::string& slice, uint16_t type, uint32_t messageLength, bool first);

// Copies `length` bytes and the NUL behind them. Returns their number, or -1 when they do not fit.
int AppendString(uint16_t offset, std::vector<uint8_t>& packet, const void* bytes, uint32_t length);
