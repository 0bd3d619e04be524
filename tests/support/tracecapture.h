// Collects everything the library's trace writes while the object lives.
#pragma once

#include <string>

#include "srclib/core/debug.h"

namespace testsupport {

struct TTraceCapture {
    static inline std::string s_text;
    TDebugHook saved = g_pfnDebugHook;
    TTraceCapture()
    {
        s_text.clear();
        g_pfnDebugHook = [](const char* text) { s_text += text; };
    }
    ~TTraceCapture() { g_pfnDebugHook = saved; }
    TTraceCapture(const TTraceCapture&) = delete;
    TTraceCapture& operator=(const TTraceCapture&) = delete;
    const std::string& Text() const { return s_text; }
};

}  // namespace testsupport
