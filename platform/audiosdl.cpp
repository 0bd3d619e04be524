// SDL's audio subsystem, shared by wave output and wave input: brought up on
// first use, with the dummy driver where no real one starts or the one that
// starts cannot open its default output; and the failures that tests inject
// into the audio services.
#include <SDL.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/automation.h"

namespace {

struct State {
    std::mutex lock;
    bool up = false;
    std::string driver;  // asked for by automation; empty: SDL's own choice
    int open = 0;        // SDL devices open, output and input
    std::map<AutoAudioOp, int> failures;
};

State& S()
{
    static State* state = new State;
    return *state;
}

}  // namespace

bool autoimpl::AudioUp()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.up)
        return true;
    if (!s.driver.empty())
        SDL_setenv("SDL_AUDIODRIVER", s.driver.c_str(), 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        // No sound server, no card: play into nothing rather than not at all.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
    }
    s.up = true;
    return true;
}

void autoimpl::AudioDevicesOpen(int delta)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.open += delta;
}

bool autoimpl::AudioFallBack()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    // A driver a test chose stays, and devices of the driver that is up
    // would go with it.
    if (!s.up || !s.driver.empty() || s.open > 0)
        return false;
    const char* current = SDL_GetCurrentAudioDriver();
    if (current && SDL_strcmp(current, "dummy") == 0)
        return false;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    s.up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return s.up;
}

bool autoimpl::AudioFails(AutoAudioOp op)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.failures.find(op);
    if (it == s.failures.end() || it->second <= 0)
        return false;
    --it->second;
    return true;
}

void AutoAudioDriver(const std::string& name)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.driver = name;
    if (s.up) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s.up = false;
        s.open = 0;
    }
}

void AutoAudioFail(AutoAudioOp op, int count)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.failures[op] += count;
}

void autoimpl::AudioReset()
{
    {
        State& s = S();
        std::lock_guard<std::mutex> g(s.lock);
        s.failures.clear();
    }
    AudioOutReset();
    AudioInReset();
}
