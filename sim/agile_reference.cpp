#include "sim/agile_reference.h"

#include <objidl.h>

#include <atomic>
#include <new>

namespace sim {
namespace {

using RoGetAgileReferenceFunction = HRESULT WINAPI(DWORD options, REFIID, IUnknown*, IAgileReference**);

class AgileReference final : public IAgileReference {
 public:
  // Takes over one reference to `object`.
  explicit AgileReference(IUnknown* object) : object(object) {}

  HRESULT WINAPI Resolve(REFIID id, void** result) override { return object->QueryInterface(id, result); }

  HRESULT WINAPI QueryInterface(REFIID id, void** result) override {
    *result = nullptr;
    if (id != __uuidof(IUnknown) && id != __uuidof(IAgileReference)) return E_NOINTERFACE;
    AddRef();
    *result = this;
    return S_OK;
  }
  ULONG WINAPI AddRef() override { return ++references; }
  ULONG WINAPI Release() override {
    const ULONG left = --references;
    if (left == 0) {
      object->Release();
      delete this;
    }
    return left;
  }

 private:
  IUnknown* const object;
  std::atomic<ULONG> references = 1;
};

HRESULT MakeAgileReference(REFIID id, IUnknown* object, IAgileReference** reference) {
  *reference = nullptr;
  IUnknown* kept = nullptr;
  if (const HRESULT result = object->QueryInterface(id, reinterpret_cast<void**>(&kept)); FAILED(result)) return result;

  *reference = new (std::nothrow) AgileReference(kept);
  if (*reference) return S_OK;
  kept->Release();
  return E_OUTOFMEMORY;
}

}  // namespace

ImportReplacement ReplaceAgileReference(HMODULE module) {
  return ReplaceImport<RoGetAgileReferenceFunction>(
      module, "RoGetAgileReference", [](auto, DWORD, REFIID id, IUnknown* object, IAgileReference** reference) {
        return MakeAgileReference(id, object, reference);
      });
}

}  // namespace sim
