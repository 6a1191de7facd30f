#pragma once

#include <windows.h>

#include <cstdlib>
#include <memory>
#include <utility>

// Owns a handle whose empty value is null.
template <typename Handle, typename Closer>
class UniqueResource {
 public:
  UniqueResource() = default;
  explicit UniqueResource(Handle owned) : handle(owned) {}
  UniqueResource(UniqueResource&& other) noexcept : handle(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueResource() { reset(); }

  explicit operator bool() const { return handle != nullptr; }
  Handle get() const { return handle; }
  Handle release() { return std::exchange(handle, nullptr); }
  void reset(Handle owned = nullptr) {
    if (Handle previous = std::exchange(handle, owned)) Closer{}(previous);
  }

  // The place for a function to write a new handle to.
  Handle* put() {
    reset();
    return &handle;
  }

 private:
  Handle handle = nullptr;
};

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = UniqueResource<HANDLE, HandleCloser>;

struct ModuleCloser {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};
using UniqueModule = UniqueResource<HMODULE, ModuleCloser>;

struct RegistryKeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using UniqueRegistryKey = UniqueResource<HKEY, RegistryKeyCloser>;

struct MallocDeleter {
  void operator()(void* block) const { std::free(block); }
};
template <typename T>
using UniqueMallocPtr = std::unique_ptr<T, MallocDeleter>;
