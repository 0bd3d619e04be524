/*
 * Carries diagnostic text to a sink if one is set, else to stderr when the environment asks for
 * it. The sink is loaded once per call, so the pointer tested is the one called.
 */
#include "platform/debugout.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<PlatDebugSink> g_sink{nullptr};

bool Wanted()
{
    const char* v = std::getenv("PLAT_DEBUG");
    return v && *v && std::strcmp(v, "0") != 0;
}
}  // namespace

void PlatDebugOutput(const char* text)
{
    if (!text)
        return;
    if (PlatDebugSink sink = g_sink.load()) {
        sink(text);
        return;
    }
    if (!Wanted())
        return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

PlatDebugSink PlatSetDebugSink(PlatDebugSink sink)
{
    return g_sink.exchange(sink);
}
