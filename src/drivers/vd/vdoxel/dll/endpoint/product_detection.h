#pragma once

// Whether the product's server side is installed on this machine.
bool IsProductInstalled();

// Installed, and this process runs in a remote session. The two names give the same answer.
bool IsProductSession();
bool InProductSession();

// Installed, and the session uses the OVT protocol.
bool IsOvtSession();
