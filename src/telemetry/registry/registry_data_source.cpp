/*
 * Packs the values of one registry key into a flat JSON object. The reader calls back for each
 * value and AddMember converts it. Reader errors are rethrown as std::runtime_error, whereas the
 * check for an empty path stands outside the try block, so its std::invalid_argument reaches the
 * caller unchanged.
 */
#include "telemetry/registry/registry_data_source.h"

#include <stdexcept>

#include "platform/result_exception.h"
#include "telemetry/text_conversion.h"

namespace Registry {

namespace {

void AddMember(JsonDocument& document, const RegistryValue& value) {
  const std::string name = try_string_convert_to(value.Name(), kStrictUtf8);
  // The default value of a key has no name, and is left out.
  if (name.empty()) return;

  // A kind other than String is taken as a number, and 0xFFFFFFFF comes out as -1.
  if (value.Kind() == RegistryValueKind::String) {
    document[name] = try_string_convert_to(value.Text(), kStrictUtf8);
  } else {
    // The HGM takes the 32 bits as a signed number.
    document[name] = static_cast<int32_t>(value.Number());
  }
}

}  // namespace

JsonDocument RegistryDataSource::PackValuesAsJson(const PackAsJsonArguments& arguments) {
  if (arguments.path.empty()) throw std::invalid_argument("Path cannot be empty!");

  JsonDocument document;
  try {
    reader->EnumerateValues(arguments.root, arguments.path,
                            [&document](const RegistryValue& value) { AddMember(document, value); });
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error(std::string("Failed to read registry key. Invalid argument: ") + error.what());
  } catch (const wil::ResultException& error) {
    throw std::runtime_error(std::string("Failed to read registry key: ") + error.what());
  }
  return document;
}

}  // namespace Registry
