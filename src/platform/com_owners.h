#pragma once

#include <windows.h>

#include <oleauto.h>
#include <wrl/client.h>

#include <new>
#include <string_view>

#include "platform/handles.h"

// Fill it through GetAddressOf: MinGW's Attach adds a reference of its own, which nobody would release.
using Microsoft::WRL::ComPtr;

struct BstrCloser {
  void operator()(BSTR text) const { SysFreeString(text); }
};
using UniqueBstr = UniqueResource<BSTR, BstrCloser>;

inline UniqueBstr MakeBstr(std::wstring_view text) {
  UniqueBstr copy(SysAllocStringLen(text.data(), text.size()));
  if (!copy) throw std::bad_alloc();
  return copy;
}

// A null BSTR is an empty text.
inline std::wstring_view ViewOf(BSTR text) { return {text, SysStringLen(text)}; }

class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&value); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  ~UniqueVariant() { VariantClear(&value); }

  // The place for a function to write a new value to.
  VARIANT* put() {
    VariantClear(&value);
    return &value;
  }

  // Null unless the value is a text: any other type keeps something else, or nothing, in the same bytes.
  BSTR Text() const { return value.vt == VT_BSTR ? value.bstrVal : nullptr; }

 private:
  VARIANT value;
};
