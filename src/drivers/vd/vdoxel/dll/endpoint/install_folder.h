#pragma once

#include <cstdint>

constexpr bool IsPathSeparator(char character) { return character == '\\' || character == '/'; }

// The product's folder as the registry has it: the bin folder (*isBinFolder = 1), or else the root of the installation.
// A text that is no absolute path, or does not fit `size` bytes with its NUL, is passed over. Without a folder the text
// is empty.
bool GetInstallFolder(char* folder, uint32_t size, uint32_t* isBinFolder);
