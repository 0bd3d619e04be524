// SDL's audio subsystem, shared by wave output and wave input: brought up on
// first use, with the dummy driver where no real one starts; and the
// failures that tests inject into the audio services.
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
