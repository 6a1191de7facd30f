#pragma once

// MinGW declares IAgileReference but not the function that makes one; ole32_agile.def supplies its import.

#include <windows.h>

#include <objidl.h>

enum AgileReferenceOptions { AGILEREFERENCE_DEFAULT = 0 };

extern "C" DECLSPEC_IMPORT HRESULT WINAPI RoGetAgileReference(AgileReferenceOptions options, REFIID interfaceId,
                                                              IUnknown* object, IAgileReference** reference);
