#pragma once

#include <windows.h>

// Loads the product's session library from the install folder; null when it is not there.
HMODULE LoadKpLibrary();
