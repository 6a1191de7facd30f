#include "drivers/vd/vdoxel/dll/exception_boundary.h"

#include <exception>

#include "drivers/vd/vdoxel/dll/engine/result_codes.h"
#include "platform/trace.h"

uint32_t ResultOfCaughtException() noexcept {
  try {
    throw;
  } catch (const std::exception& error) {
    TRACE_ERROR(10, "an exception was stopped short of the engine: {}", error.what());
  } catch (...) {
    TRACE_ERROR(11, "an exception of an unknown kind was stopped short of the engine");
  }
  return kGeneralFailure;
}
