#pragma once

// Sends the values of the telemetry registry key to the HGM, on a thread of its own, and waits for that thread. What
// fails there is traced; only a failure to start the thread leaves as an exception.
void SendRegistryTelemetry();
