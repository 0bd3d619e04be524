/*
 * Keeps a queue of scripted dialog answers, a log of ended dialogs and a beep count behind one
 * mutex. Automation appends answers; a dialog takes them from the front in the order given, and
 * when it ends, its request and outcome are copied to the log. Readers get copies, so nothing
 * outside holds a reference into the shared state.
 */
#include "platform/filedlg.h"

#include <unistd.h>

#include <deque>
#include <mutex>

#include "platform/automation.h"

namespace {

struct Answer {
    bool cancel;
    std::string name;
};

struct State {
    std::mutex lock;
    std::deque<Answer> answers;
    std::vector<AutoFileDialogShown> shown;
    uint64_t beeps = 0;
};

State& S()
{
    // Allocated once and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static State* state = new State;
    return *state;
}

}  // namespace

void AutoFileDialogAnswer(const std::string& name)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.answers.push_back({false, name});
}

void AutoFileDialogCancel()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.answers.push_back({true, std::string()});
}

size_t AutoFileDialogAnswersLeft()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.answers.size();
}

std::vector<AutoFileDialogShown> AutoFileDialogsShown()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.shown;
}

uint64_t AutoBeeps()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return s.beeps;
}

namespace autoimpl {

void FileDialogReset()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.answers.clear();
    s.shown.clear();
    s.beeps = 0;
}

}  // namespace autoimpl

bool PlatFileDialogScripted(std::string* name, bool* cancel)
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    // With no answer queued, *name and *cancel are left untouched.
    if (s.answers.empty())
        return false;
    *cancel = s.answers.front().cancel;
    *name = s.answers.front().name;
    s.answers.pop_front();
    return true;
}

bool PlatFileDialogAnswerWaiting()
{
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    return !s.answers.empty();
}

void PlatFileDialogEnded(const PlatFileDialogRequest& request, bool ok, const std::string& result)
{
    AutoFileDialogShown shown;
    shown.title = request.title;
    shown.fileName = request.fileName;
    // Each pair becomes two consecutive entries, so two filters give four strings: description,
    // pattern, description, pattern.
    for (const auto& f : request.filters) {
        shown.filters.push_back(f.first);
        shown.filters.push_back(f.second);
    }
    shown.flags = request.flags;
    shown.save = request.save;
    shown.ok = ok;
    shown.result = result;
    State& s = S();
    std::lock_guard<std::mutex> g(s.lock);
    s.shown.push_back(shown);
}

void PlatBeep()
{
    {
        // The lock ends with this block, so a slow terminal write does not hold up other callers.
        State& s = S();
        std::lock_guard<std::mutex> g(s.lock);
        ++s.beeps;
    }
    // SDL has no bell of its own; a terminal rings one.
    if (isatty(STDERR_FILENO)) {
        const char bell = '\a';
        [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, &bell, 1);
    }
}
