#pragma once

// What can be learnt, through Windows' session library, about a session that this client itself runs inside. For one
// thread only, like the session API.

#include <cstdint>

// True when the registry asks for the check and the product's session shell is running on this machine.
bool CheckShellPassThru();

// The number with which the peer of the channel "VRNDB" answers, in an RDP session on a workstation; 0 on any failure.
// Waits up to five seconds for it.
int32_t QueryDbChannelValue();
