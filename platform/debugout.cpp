#include "platform/debugout.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<PlatDebugSink> g_sink{nullptr};
}

void PlatDebugOutput(const char* text)
{
    if (!text)
        return;
    if (PlatDebugSink sink = g_sink.load()) {
        sink(text);
        return;
    }
    std::fputs(text, stderr);
    std::fflush(stderr);
}

PlatDebugSink PlatSetDebugSink(PlatDebugSink sink)
{
    return g_sink.exchange(sink);
}
