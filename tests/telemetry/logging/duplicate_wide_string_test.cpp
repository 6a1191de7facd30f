#include "telemetry/logging/duplicate_wide_string.h"

#include <gtest/gtest.h>

#include "platform/handles.h"
#include "sim/import_replacement.h"

namespace {

TEST(DuplicateWideString, CopiesTheTextOrThrows) {
  for (const wchar_t* text : {L"", L"gr\u00FC\u00DFe"}) {
    const UniqueMallocPtr<wchar_t> copy(Telemetry::DuplicateWideString(text));
    EXPECT_STREQ(copy.get(), text);
  }

  // Only the first call fails: throwing may need the function too.
  const auto noMemory = REPLACE_IMPORT(sim::ThisProgram(), calloc, [calls = 0](auto original, auto... sizes) mutable {
    return calls++ == 0 ? nullptr : original(sizes...);
  });
  EXPECT_THROW(std::free(Telemetry::DuplicateWideString(L"text")), std::bad_alloc);
}

}  // namespace
