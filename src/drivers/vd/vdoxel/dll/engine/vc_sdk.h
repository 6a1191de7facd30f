#pragma once

// "vcsdk.dll", an optional companion of the engine's that wants to hear of every open and close.

#include <cstdint>

void StartVcSdk(const void* engineCoreLibrary, uint32_t argument);
void StopVcSdk();
