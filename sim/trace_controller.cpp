/*
 * Acts as the trace session for one module by replacing its tracing imports. Registration stores
 * the module's control callback and enables tracing at once. Each message then passes through
 * OnTraceMessage to Record, which looks up its text in the catalogue, fills in the arguments and
 * stores the result under the lock. The static callback finds its object through a global pointer,
 * hence one controller at a time.
 */
#include "sim/trace_controller.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>

#include "sim/paths.h"

namespace sim {
namespace {

constexpr GUID kDriverControl = {0x699001c8, 0xab8d, 0x42c2, {0xb2, 0xfd, 0x5f, 0x9f, 0x15, 0x5d, 0x5a, 0x9c}};
constexpr TRACEHANDLE kRegistration = 0x1234;
constexpr TRACEHANDLE kLogger = 0x5678;

TraceController* g_controller = nullptr;

// The placeholder is the character after the opening brace; a closing brace there means text. The
// four bytes FF FF FF FF give -1 for 'd', 0xffffffff for 'x' and 4294967295 for other letters.
std::string FormatArgument(char placeholder, const char* bytes, size_t length) {
  // The length includes the terminator, which must be the first null: "abc" comes with length 4.
  if (placeholder == '}') return length != 0 && strnlen(bytes, length) == length - 1 ? bytes : "<malformed text>";
  uint32_t number = 0;
  if (length != sizeof number) return "<malformed number>";
  std::memcpy(&number, bytes, sizeof number);
  if (placeholder == 'x') return fmt::format("{:#x}", number);
  return placeholder == 'd' ? std::to_string(static_cast<int32_t>(number)) : std::to_string(number);
}

}  // namespace

TraceController::TraceController(HMODULE module, uint32_t flags, uint8_t level) {
  std::ifstream table(ProgramFolder() / "vdoxel.traces");
  std::string guid;
  // A row is the GUID's first part in hex, the number, the kind and the file; one separator is
  // skipped and the rest of the line is the text.
  for (TraceRecord row; table >> guid >> row.number >> row.kind >> row.file && getline(table.ignore(), row.text);) {
    catalog[{std::stoul(guid, nullptr, 16), row.number}] = row;
  }
  // A clean end sets eof. A file that did not open, or a row that breaks off in the middle of a
  // line, does not.
  if (!table.eof()) throw std::runtime_error("cannot read vdoxel.traces");

  g_controller = this;
  imports = {
      REPLACE_IMPORT(module, RegisterTraceGuidsW,
                     [this](auto, WMIDPREQUEST callback, void* context, const GUID* guid, auto, auto, auto, auto,
                            TRACEHANDLE* registration) -> ULONG {
                       if (*guid != kDriverControl) return ERROR_INVALID_PARAMETER;
                       *registration = kRegistration;
                       control = callback;
                       ULONG replySize = 0;
                       // The callback gets this object as its buffer. The replaced GetTrace
                       // functions ignore their arguments, so nothing in them reads it as one.
                       return control(WMI_ENABLE_EVENTS, context, &replySize, this);
                     }),
      REPLACE_IMPORT(module, UnregisterTraceGuids,
                     [this](auto, TRACEHANDLE registration) -> ULONG {
                       if (registration == kRegistration) control = nullptr;
                       return ERROR_SUCCESS;
                     }),
      REPLACE_IMPORT(module, GetTraceLoggerHandle, [](auto...) { return kLogger; }),
      REPLACE_IMPORT(module, GetTraceEnableFlags, [flags](auto...) { return flags; }),
      REPLACE_IMPORT(module, GetTraceEnableLevel, [level](auto...) { return level; }),
      ImportReplacement(FindImport(module, "TraceMessage"), reinterpret_cast<void*>(&OnTraceMessage)),
  };
}

// The number is a plain unsigned because va_start needs a last named parameter that default
// promotion leaves alone; Record gets its low 16 bits.
ULONG TraceController::OnTraceMessage(TRACEHANDLE logger, ULONG, const GUID* file, unsigned number, ...) {
  if (logger != kLogger) return ERROR_INVALID_HANDLE;
  va_list arguments;
  va_start(arguments, number);
  g_controller->Record(*file, static_cast<uint16_t>(number), arguments);
  va_end(arguments);
  return ERROR_SUCCESS;
}

void TraceController::Record(const GUID& file, uint16_t number, va_list arguments) {
  // Works on a copy, so the catalogue keeps its placeholders. An unknown message throws.
  TraceRecord record = catalog.at({file.Data1, number});
  size_t position = 0;
  // The arguments are pairs of pointer and length, ended by a null pointer.
  while (const char* bytes = va_arg(arguments, const char*)) {
    position = record.text.find('{', position);
    const std::string argument = FormatArgument(record.text.at(position + 1), bytes, va_arg(arguments, size_t));
    record.text.replace(position, record.text.find('}', position) + 1 - position, argument);
    // Continues behind the inserted text, so that a brace within an argument is not taken for a
    // placeholder.
    position += argument.size();
  }

  std::lock_guard guard(lock);
  // Runs under the lock, so the handler must not call Records, Texts or Clear, which would lock it
  // again.
  if (onMessage) onMessage(record);
  records.push_back(std::move(record));
}

std::vector<TraceRecord> TraceController::Records() const {
  std::lock_guard guard(lock);
  return records;
}

std::vector<std::string> TraceController::Texts(const std::string& kind) const {
  std::vector<std::string> texts;
  // Records takes the lock and returns a copy, so the loop runs without holding it.
  for (const TraceRecord& record : Records()) {
    if (record.kind == kind) texts.push_back(record.text);
  }
  return texts;
}

void TraceController::Clear() {
  std::lock_guard guard(lock);
  records.clear();
}

}  // namespace sim
