#pragma once

// JSON objects behind handles, for code that is written as plain functions. A handle belongs to one thread at a time.
// A null handle, key or output is ignored. Besides std::bad_alloc only the two wide-text functions throw, when a text
// cannot be converted.

#include <cstddef>
#include <cstdint>
#include <string>

class JsonDocument;
using OxelDataHandle = JsonDocument*;

// Null while sending is off.
OxelDataHandle CreateOxelData() noexcept;
void DestroyOxelData(OxelDataHandle* handle) noexcept;

// 0 when sent, else -1. The handle stays the caller's.
int SendOxelData(uint32_t type, OxelDataHandle handle);

// A null text is stored as a JSON null.
void SetOxelDataDouble(OxelDataHandle handle, const char* key, double value);
void SetOxelDataInt64(OxelDataHandle handle, const char* key, int64_t value);
void SetOxelDataUInt64(OxelDataHandle handle, const char* key, uint64_t value);
void SetOxelDataString(OxelDataHandle handle, const char* key, const char* text);
void SetOxelDataWideString(OxelDataHandle handle, const char* key, const wchar_t* text);
void SetOxelDataNull(OxelDataHandle handle, const char* key);

// 1 when read; else 0, and `out` is unchanged.
int GetOxelDataDouble(OxelDataHandle handle, const char* key, double* out);
int GetOxelDataInt64(OxelDataHandle handle, const char* key, int64_t* out);
int GetOxelDataUInt64(OxelDataHandle handle, const char* key, uint64_t* out);

// The text's length + 1 (narrow) or + 2 (wide); 0 when there is no such text or it does not fit. A null buffer of
// size 0 only asks for that number.
uint32_t GetOxelDataString(OxelDataHandle handle, const char* key, char* buffer, uint32_t size);
uint32_t GetOxelDataWideString(OxelDataHandle handle, const char* key, wchar_t* buffer, uint32_t size);

bool GetValue(const JsonDocument* document, const char* key, double* out);
bool GetValue(const JsonDocument* document, const char* key, int64_t* out);
bool GetValue(const JsonDocument* document, const char* key, uint64_t* out);
bool GetValue(const JsonDocument* document, const char* key, std::string* out);

void SetValue(JsonDocument* document, const char* key, std::nullptr_t);
void SetValue(JsonDocument* document, const char* key, double value);
void SetValue(JsonDocument* document, const char* key, int64_t value);
void SetValue(JsonDocument* document, const char* key, uint64_t value);
void SetValue(JsonDocument* document, const char* key, const char* text);
void SetValue(JsonDocument* document, const char* key, std::string text);
