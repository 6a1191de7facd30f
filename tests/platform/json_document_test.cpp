#include "platform/json_document.h"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "sim/import_replacement.h"

namespace {

TEST(JsonDocument, IsDestroyedWithoutAllocatingHoweverDeep) {
  constexpr size_t kDepth = 200'000;
  std::optional document = JsonDocument::Parse(R"({"a":[1,{"b":"text"},[]],"deep":)" + std::string(kDepth, '[') +
                                               std::string(kDepth, ']') + R"(,"z":{"y":null}})");
  int allocations = 0;
  {
    auto counter = REPLACE_IMPORT(sim::ThisProgram(), malloc, [&](auto original, size_t size) {
      ++allocations;
      return original(size);
    });
    document.reset();
  }
  EXPECT_EQ(allocations, 0);
}

TEST(JsonDocument, ParsesExactlyOneValue) {
  EXPECT_EQ(JsonDocument::Parse(R"( {"b": "Zürich", "a": [1, 2]} )").Serialize(), R"({"a":[1,2],"b":"Zürich"})");
  for (const char* text : {"", "{", "{} {}", "{} // comment", R"({"a":[1,}})"}) {
    EXPECT_THROW(JsonDocument::Parse(text), nlohmann::json::parse_error) << text;
  }
}

}  // namespace
