#include "platform/json_document.h"

#include <iterator>
#include <utility>

using nlohmann::json;

namespace {

bool HasChildren(const json& value) { return value.is_structured() && !value.empty(); }

void RemoveLastChild(json& container) { container.erase(std::prev(container.end())); }

// Destroys a tree leaf by leaf. A server decides how deep a parsed tree is, so there is no recursion either: the way
// back up is kept in the slot that the child being visited has left.
void Dismantle(json current) noexcept {
  json parent;
  while (HasChildren(current) || !parent.is_null()) {
    if (!HasChildren(current)) {
      current = std::move(parent);
      parent = std::move(current.back());
      RemoveLastChild(current);
    } else if (HasChildren(current.back())) {
      json child = std::exchange(current.back(), std::move(parent));
      parent = std::exchange(current, std::move(child));
    } else {
      RemoveLastChild(current);
    }
  }
}

}  // namespace

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
  Dismantle(std::exchange(value, std::move(other.value)));
  return *this;
}

JsonDocument::~JsonDocument() { Dismantle(std::move(value)); }

JsonDocument JsonDocument::Parse(std::string_view text) {
  // json::parse would destroy a half-built tree itself; this is the same parser, building in place.
  JsonDocument document;
  nlohmann::detail::json_sax_dom_parser<json> builder(document.value);
  json::sax_parse(text, &builder);
  return document;
}

json& JsonDocument::operator[](const std::string& key) {
  if (value.is_null()) value = json::object();
  return value[key];
}

std::string JsonDocument::Serialize() const { return value.dump(-1, ' ', false, json::error_handler_t::strict); }
