#include "drivers/vd/vdoxel/dll/endpoint/address_text.h"

#include <winsock2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr int32_t kConverted = 1;
constexpr int32_t kNotAnAddress = 0;
constexpr int32_t kBadArgument = -1;

constexpr size_t kIPv4ScratchSize = 22;
constexpr size_t kIPv6ScratchSize = 65;

constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

constexpr size_t kGroupBytes = 2;
constexpr size_t kGroupDigits = 4;
constexpr size_t kGroupCount = kIPv6Bytes / kGroupBytes;
constexpr std::string_view kGap = "::";
constexpr size_t kShortestGap = 2;  // groups

constexpr size_t kEmbeddedIPv4Offset = kIPv6Bytes - kIPv4Bytes;
constexpr std::array<uint8_t, kEmbeddedIPv4Offset> kCompatiblePrefix{};
constexpr std::array<uint8_t, kEmbeddedIPv4Offset> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

using Groups = std::array<uint16_t, kGroupCount>;

char* CopyWhenItFits(const char* source, char* text, int32_t size) {
  const size_t bytes = std::strlen(source) + 1;
  if (std::cmp_greater(bytes, size)) return nullptr;
  std::memcpy(text, source, bytes);
  return text;
}

Groups GroupsOf(const uint8_t* address) {
  Groups groups{};
  for (uint16_t& group : groups) {
    group = address[0] << CHAR_BIT | address[1];
    address += kGroupBytes;
  }
  return groups;
}

struct GroupRun {
  size_t start = 0;
  size_t length = 0;
};

// The first of the longest runs of zero groups; empty when none is long enough to be left out.
GroupRun FindGap(const Groups& groups) {
  GroupRun longest;
  size_t length = 0;
  for (size_t i = 0; i < kGroupCount; ++i) {
    length = groups[i] == 0 ? length + 1 : 0;
    if (length >= kShortestGap && length > longest.length) longest = {i + 1 - length, length};
  }
  return longest;
}

char* FormatGroups(const Groups& groups, char* text, int32_t size) {
  char scratch[kIPv6ScratchSize]{};
  char* out = scratch;
  const auto writeGroups = [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
      if (i != first) *out++ = ':';
      out = std::to_chars(out, out + kGroupDigits, groups[i], kHexadecimal).ptr;
    }
  };

  const GroupRun gap = FindGap(groups);
  writeGroups(0, gap.start);
  if (gap.length != 0) out += kGap.copy(out, kGap.size());
  writeGroups(gap.start + gap.length, kGroupCount);
  return CopyWhenItFits(scratch, text, size);
}

char* FormatEmbeddedIPv4(const char* prefix, const uint8_t* address, char* text, int32_t size) {
  char dotted[kIPv4ScratchSize]{};
  FormatIPv4Text(address + kEmbeddedIPv4Offset, dotted, sizeof dotted);
  char scratch[kIPv6ScratchSize];
  std::snprintf(scratch, sizeof scratch, "::%s%s", prefix, dotted);
  return CopyWhenItFits(scratch, text, size);
}

// The Take functions move `text` past what they have recognised at its start.

bool Take(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

template <typename Number>
bool TakeNumber(std::string_view& text, Number& value, int base, size_t mostDigits = SIZE_MAX) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  const size_t digits = end - text.data();
  if (error != std::errc{} || digits > mostDigits) return false;
  text.remove_prefix(digits);
  return true;
}

bool ParseDotted(std::string_view text, uint8_t* address) {
  std::array<uint8_t, kIPv4Bytes> bytes{};
  for (size_t i = 0; i < kIPv4Bytes; ++i) {
    if (i != 0 && !Take(text, ".")) return false;
    if (!TakeNumber(text, bytes[i], kDecimal)) return false;
  }
  if (!text.empty()) return false;
  std::copy(bytes.begin(), bytes.end(), address);
  return true;
}

// The bytes of a text without a gap, or of one side of a gap.
struct AddressPiece {
  std::array<uint8_t, kIPv6Bytes> bytes{};
  size_t size = 0;
};

// Groups joined by single colons, or nothing at all. Only the end of an address may be dotted, and its first part
// stands where a group would, so it is no longer than one.
bool ParsePiece(std::string_view text, bool endsAddress, AddressPiece& piece) {
  if (text.empty()) return true;
  do {
    const size_t room = kIPv6Bytes - piece.size;
    if (endsAddress && room >= kIPv4Bytes && text.find('.') <= kGroupDigits &&
        ParseDotted(text, &piece.bytes[piece.size])) {
      piece.size += kIPv4Bytes;
      return true;
    }
    uint16_t group = 0;
    if (room < kGroupBytes || !TakeNumber(text, group, kHexadecimal, kGroupDigits)) return false;
    piece.bytes[piece.size++] = HIBYTE(group);
    piece.bytes[piece.size++] = LOBYTE(group);
  } while (Take(text, ":"));
  return text.empty();
}

}  // namespace

char* ShimInetNtop(int32_t family, const void* address, char* text, int32_t size) {
  if (!address || !text) {
    WSASetLastError(WSA_INVALID_PARAMETER);
    return nullptr;
  }
  if (family == AF_INET) return FormatIPv4Text(static_cast<const uint8_t*>(address), text, size);
  if (family == AF_INET6) return FormatIPv6Text(static_cast<const uint8_t*>(address), text, size);
  WSASetLastError(WSAEAFNOSUPPORT);
  return nullptr;
}

int32_t ShimInetPton(int32_t family, const char* text, void* address) {
  if (!text || !address) {
    WSASetLastError(WSAEFAULT);
    return kBadArgument;
  }
  if (family == AF_INET) return ParseIPv4Text(text, static_cast<uint8_t*>(address));
  if (family == AF_INET6) return ParseIPv6Text(text, static_cast<uint8_t*>(address));
  WSASetLastError(WSAEAFNOSUPPORT);
  return kBadArgument;
}

char* FormatIPv4Text(const uint8_t address[kIPv4Bytes], char* text, int32_t size) {
  char scratch[kIPv4ScratchSize];
  std::snprintf(scratch, sizeof scratch, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
  return CopyWhenItFits(scratch, text, size);
}

char* FormatIPv6Text(const uint8_t address[kIPv6Bytes], char* text, int32_t size) {
  if (std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), address)) {
    return FormatEmbeddedIPv4("FFFF:", address, text, size);
  }
  constexpr Groups kUnspecified{};
  constexpr Groups kLoopback = {0, 0, 0, 0, 0, 0, 0, 1};
  const Groups groups = GroupsOf(address);
  if (std::equal(kCompatiblePrefix.begin(), kCompatiblePrefix.end(), address) && groups != kUnspecified &&
      groups != kLoopback) {
    return FormatEmbeddedIPv4("", address, text, size);
  }
  return FormatGroups(groups, text, size);
}

int32_t ParseIPv4Text(const char* text, uint8_t address[kIPv4Bytes]) {
  return ParseDotted(text, address) ? kConverted : kNotAnAddress;
}

int32_t ParseIPv6Text(const char* text, uint8_t address[kIPv6Bytes]) {
  const std::string_view whole = text;
  const size_t gap = whole.find(kGap);
  const bool hasGap = gap != std::string_view::npos;

  AddressPiece front;
  AddressPiece back;
  if (hasGap && !ParsePiece(whole.substr(0, gap), /*endsAddress=*/false, front)) return kNotAnAddress;
  if (!ParsePiece(hasGap ? whole.substr(gap + kGap.size()) : whole, /*endsAddress=*/true, back)) return kNotAnAddress;

  // A gap stands for at least one group.
  const size_t given = front.size + back.size;
  if (hasGap ? given >= kIPv6Bytes : given != kIPv6Bytes) return kNotAnAddress;

  std::copy(front.bytes.begin(), front.bytes.end(), address);
  std::copy_n(back.bytes.begin(), back.size, address + kIPv6Bytes - back.size);
  return kConverted;
}
