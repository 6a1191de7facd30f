#pragma once

// The bodies of the trace-route messages. They throw when a text is not valid UTF-8.

#include <string>

// The message that carries a decision and nothing else.
std::string createDummpyPLNTraceRouteJSONData(const std::string& decision);

std::string BuildTraceRouteReport(const std::string& peerAddress, const std::wstring& hopLines);

// YYYY-MM-DDTHH:MM:SS.mmmZ
std::string GetUtcTimestampText();

// Ill-formed UTF-16 becomes the replacement character.
std::string WideToUtf8(const std::wstring& text);
