#pragma once

// The one seam between the product and the operating system: a module's import of a function is pointed elsewhere
// for the length of a scope.
//
//   auto noEvents = REPLACE_IMPORT(module, CreateEventW, [](auto /*original*/, auto...) { return HANDLE{}; });
//
// The callable receives what the import pointed to before, then the call's arguments. Replacements of one import nest,
// and must end in reverse order, after the last thread that may be calling them.

#include <windows.h>

#include <memory>
#include <stdexcept>
#include <utility>

#define REPLACE_IMPORT(module, function, ...) ::sim::ReplaceImport<decltype(function)>(module, #function, __VA_ARGS__)

namespace sim {

// The running program, for replacing its own imports.
inline HMODULE ThisProgram() { return GetModuleHandleW(nullptr); }

// The slot of `module`'s import table for the function `name`. Throws when there is none.
void** FindImport(HMODULE module, const char* name);

class ImportReplacement {
 public:
  ImportReplacement() = default;
  ImportReplacement(void** slot, void* replacement, std::shared_ptr<void> state = nullptr);

 private:
  // `state` is what the replacement needs, kept until the import has been put back.
  std::shared_ptr<void> state;
  std::shared_ptr<void> restorer;
};

// A plain function for each callable type, which is to say for each use of REPLACE_IMPORT.
template <typename Function, typename Callable>
struct ImportThunk {
  static inline Function* original;
  static inline Callable* callable;

  template <typename Result, typename... Arguments>
  static void* For(Result(__stdcall*)(Arguments...)) {
    return reinterpret_cast<void*>(&Stdcall<Result, Arguments...>);
  }
  template <typename Result, typename... Arguments>
  static void* For(Result(__cdecl*)(Arguments...)) {
    return reinterpret_cast<void*>(&Cdecl<Result, Arguments...>);
  }

  template <typename Result, typename... Arguments>
  static Result __stdcall Stdcall(Arguments... arguments) {
    return (*callable)(original, arguments...);
  }
  template <typename Result, typename... Arguments>
  static Result __cdecl Cdecl(Arguments... arguments) {
    return (*callable)(original, arguments...);
  }
};

template <typename Function, typename Callable>
[[nodiscard]] ImportReplacement ReplaceImport(HMODULE module, const char* name, Callable callable) {
  using Thunk = ImportThunk<Function, Callable>;
  static std::weak_ptr<Callable> inUse;
  if (!inUse.expired()) throw std::logic_error(std::string("this replacement is already in place: ") + name);

  auto state = std::make_shared<Callable>(std::move(callable));
  inUse = state;
  void** slot = FindImport(module, name);
  Thunk::original = reinterpret_cast<Function*>(*slot);
  Thunk::callable = state.get();
  return {slot, Thunk::For(Thunk::original), std::move(state)};
}

}  // namespace sim
