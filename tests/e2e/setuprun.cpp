/*
 * Drives scripted runs of the installer and its uninstaller on a sandboxed machine and turns what
 * they leave behind into values a test can compare. A run goes one way: the script lines go to a
 * numbered file, the program starts with PLAT_SCRIPT naming it, and after its end the report and
 * output files are read back into a TRunResult. SetupRun owns the CD and work folders and the
 * counter that waited-for and started runs both draw on; MachineRun puts other owners' things in
 * place first. A snapshot flattens files and registry into one map, so Diff needs no knowledge of
 * either. The remaining functions decode pictures, sounds, ini files and launcher entries for the
 * tests' checks.
 */
#include "setuprun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/hostpath.h"
#include "platform/registry.h"
#include "support/loadclock.h"
#include "support/runprog.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

// A 64-bit FNV-1a hash as 16 hex digits: each byte is xored in, then the product wraps at 64 bits.
// It tells contents apart for a snapshot and is no cryptographic digest. A file that cannot be
// opened hashes like an empty one.
std::string Hash(const std::string& host)
{
    std::ifstream in(host, std::ios::binary);
    uint64_t h = 14695981039346656037ull;
    char buf[65536];
    // The last, short block makes read() fail yet leaves its length in gcount(), so the second
    // test keeps the tail of the file in the hash. The read after that leaves gcount() at 0 and
    // ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

void AddTree(const std::string& root, const std::string& label, TSnapshot* out)
{
    // The error_code overloads keep a missing or unreadable root from throwing: the walk then
    // simply adds nothing more. The root itself gets no entry, only what lies below it.
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const fs::path& p = it->path();
        struct stat st {};
        // lstat describes a link itself, not its target, so a dangling link is still recorded. An
        // entry that has vanished since the folder was listed is passed over.
        if (lstat(p.c_str(), &st) != 0)
            continue;
        TEntry e;
        e.mode = st.st_mode & 07777;
        if (S_ISLNK(st.st_mode)) {
            e.kind = 'l';
            e.content = fs::read_symlink(p, ec).string();
            // Only the target counts for a link, so its permission bits are cleared and can never
            // show up as a change.
            e.mode = 0;
        } else if (S_ISDIR(st.st_mode)) {
            // A folder's content stays empty: a change inside it shows through the entries of its
            // children, while the folder's own entry differs only by mode or kind.
            e.kind = 'd';
        } else {
            e.kind = 'f';
            e.content = Hash(p.string());
        }
        (*out)[label + "/" + fs::relative(p, root).string()] = e;
    }
}

// Walks the registry depth first from `key`, adding values as kind 'v' and keys as kind 'k', both
// with mode 0. A failure to list the values does not stop the walk into the subkeys.
void AddRegistry(const std::string& key, TSnapshot* out)
{
    TPlatRegValues values;
    if (PlatRegListValues(key.c_str(), &values) == PLATERR_NONE)
        for (const auto& [name, text] : values)
            (*out)["REG " + key + "|" + name] = TEntry{'v', text, 0};
    std::vector<std::string> subkeys;
    if (PlatRegListSubkeys(key.c_str(), &subkeys) != PLATERR_NONE)
        return;
    // A subkey gets an entry of its own besides its values, so a key left behind empty still shows
    // in a Diff. The starting key gets none.
    for (const std::string& sub : subkeys) {
        (*out)["REG " + key + "\\" + sub] = TEntry{'k', std::string(), 0};
        AddRegistry(key + "\\" + sub, out);
    }
}

// A quoted text of the report ("..." with \" \\ \n \r \t escapes) starting
// at `at`; moves `at` past it.
std::string Unquote(const std::string& line, size_t* at)
{
    std::string out;
    size_t i = *at;
    // Without an opening quote the result is empty and `at` stays where it was, so the caller's
    // next search goes on from the same place.
    if (i >= line.size() || line[i] != '"')
        return out;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char c = line[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
        } else {
            out += line[i];
        }
    }
    *at = i + 1;
    return out;
}

// The script file of run number `run` in workDir, its report line first;
// the run's report and output files are named beside it.
std::string WriteRunScript(const std::vector<std::string>& script, const std::string& workDir, int run,
                           std::string* reportPath, std::string* outPath)
{
    const std::string n = std::to_string(run);
    const std::string scriptPath = workDir + "/script" + n + ".txt";
    *reportPath = workDir + "/report" + n + ".txt";
    *outPath = workDir + "/output" + n + ".txt";
    // The stream is closed when the function returns, so the script is complete on disk before a
    // caller starts the program that reads it.
    std::ofstream s(scriptPath);
    s << "report " << *reportPath << "\n";
    for (const std::string& line : script)
        s << line << "\n";
    return scriptPath;
}

// A finished run: its report, exit code and output.
TRunResult Finished(const std::string& reportPath, const std::string& outPath, int code)
{
    // The report is read first because ReadRunReport builds a fresh result, whose exit code is -1;
    // the real code and the output are then put into it.
    TRunResult r = ReadRunReport(reportPath);
    r.exitCode = code;
    r.output = testsupport::SandboxDrives::Get(outPath);
    return r;
}

}  // namespace

TRunResult ReadRunReport(const std::string& path)
{
    // Each line is told by its leading word, and lines with another word or a missing part are
    // skipped. A missing report gives the empty result, so a caller has to look at the exit code
    // too.
    TRunResult r;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("unused ", 0) == 0) {
            r.unused.push_back(line.substr(7));
        } else if (line.rfind("display ", 0) == 0) {
            r.displays.push_back(line.substr(8));
        } else if (line.rfind("change ", 0) == 0) {
            // "change N what path"
            const size_t what = line.find(' ', 7) + 1;
            // With no blank after the number, find gives npos and the + 1 wraps `what` to 0, hence
            // the test for 0 below. In "change 3 made C:\a b" `what` is 9 and `path` is 13, the
            // blank before the path; everything after it is kept, so paths may hold blanks.
            const size_t path = line.find(' ', what);
            if (what == 0 || path == std::string::npos)
                continue;
            r.changes.push_back({line.substr(what, path - what), line.substr(path + 1)});
        } else if (line.rfind("box ", 0) == 0) {
            TBox b;
            // A box line reads: box ANSWER caption "..." text "...". The 4, 9 and 6 here are the
            // lengths of "box ", " caption " and " text ", each leaving `at` on the first
            // character of what follows.
            size_t at = 4;
            b.answer = line.substr(at, line.find(' ', at) - at);
            at = line.find(" caption ", at);
            if (at == std::string::npos)
                continue;
            at += 9;
            b.caption = Unquote(line, &at);
            // The search starts behind the caption's closing quote, so the word text inside a
            // caption is not taken for the field. An unclosed caption leaves `at` past the end of
            // the line; find then gives npos and the box is dropped.
            at = line.find(" text ", at);
            if (at == std::string::npos)
                continue;
            at += 6;
            b.text = Unquote(line, &at);
            r.boxes.push_back(b);
        }
    }
    return r;
}

std::vector<std::string> AssembleSample(const std::string& workDir, const std::string& install)
{
    const std::string runtime = workDir + "/run";
    fs::create_directories(runtime);
    // The XDG base directory rules want the runtime folder open to its owner alone, whatever the
    // umask made of it.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + workDir + "/data", "XDG_RUNTIME_DIR=" + runtime,
                                          "HOME=" + workDir};
    const std::string repo = fs::canonical(fs::path(TEST_DATA_DIR) / ".." / "..").string();
    const std::string log = workDir + "/assemble.txt";
    const int code = testsupport::RunProgram({"bash", repo + "/scripts/play.sh", "assemble", TEST_BINARY_DIR, install},
                                             env, 600000, log, true);
    // The assembly's log goes into the failure message, since the work folder may be gone by the
    // time someone reads it. The empty list tells the caller not to go on.
    if (code != 0) {
        ADD_FAILURE() << "assembly failed: " << testsupport::SandboxDrives::Get(log);
        return {};
    }
    return env;
}

std::vector<std::string> ThroughTheIntro()
{
    return {"wait 5", "key Escape", "wait 5", "key Escape", "wait 5", "key Escape", "wait 5"};
}

size_t FindSound(const std::string& played, const std::string& wavFile, size_t from, double at)
{
    // Takes `count` little-endian samples from sample `start` on. The bound needs both bytes of a
    // sample, so an odd last byte is ignored and a short input gives fewer samples than asked for.
    auto samples = [](const std::string& b, size_t start, size_t count) {
        std::vector<int16_t> out;
        for (size_t i = start; i < start + count && 2 * i + 1 < b.size(); ++i)
            out.push_back(static_cast<int16_t>(static_cast<unsigned char>(b[2 * i]) |
                                               static_cast<unsigned char>(b[2 * i + 1]) << 8));
        return out;
    };
    const std::string wav = testsupport::SandboxDrives::Get(wavFile);
    // The first "data" in the file is taken as the chunk's name; 8 skips that name and the 4-byte
    // length after it.
    const size_t data = wav.find("data");
    if (data == std::string::npos)
        return std::string::npos;
    // Positions count single samples at 22050 a second, so the file is expected to be mono at that
    // rate. With `at` 0.5 the piece starts at sample 11025 and is 5512 samples long.
    std::vector<int16_t> sound = samples(wav.substr(data + 8), static_cast<size_t>(at * 22050), 22050 / 4);
    // Clears the low four bits as the mixer does, since the search compares for equality: 1234
    // becomes 1232, and -1 becomes -16.
    for (int16_t& v : sound)
        v = static_cast<int16_t>(v & ~15);
    const std::vector<int16_t> all = samples(played, 0, played.size() / 2);
    // A piece cut short by the end of the sound would match too easily, and an empty one
    // everywhere, so both count as not found. The test of `from` also keeps the start of the
    // search inside the samples.
    if (sound.size() < 22050 / 4 || from >= all.size())
        return std::string::npos;
    // The result counts from the start of `played`, not from `from`, so a caller can pass it back
    // plus one to look for the next occurrence.
    const auto found = std::search(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(), sound.begin(), sound.end());
    return found == all.end() ? std::string::npos : static_cast<size_t>(found - all.begin());
}

std::string Describe(const TRunResult& r)
{
    std::string s;
    for (const TBox& b : r.boxes)
        s += b.answer + " [" + b.caption + "] " + b.text + "\n";
    for (const std::string& u : r.unused)
        s += "unused " + u + "\n";
    return s + r.output;
}

std::string EntryValue(const std::string& file, const std::string& key)
{
    std::istringstream in(testsupport::SandboxDrives::Get(file));
    for (std::string line; std::getline(in, line);) {
        // The first line that begins with the key and '=' wins, in whatever group it stands. The
        // '=' is part of the match, so asking for Name does not find a line Name[de]=.
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string v = line.substr(key.size() + 1), out;
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size()) {
                const char c = v[++i];
                // An unknown escape gives the character itself, which also turns a doubled
                // backslash into one.
                out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
            } else {
                out += v[i];
            }
        }
        return out;
    }
    return std::string();
}

// Undoes the quoting of an Exec value, the layer beneath the one EntryValue undoes: four
// backslashes in the file are two after EntryValue and one here, inside quotes.
std::vector<std::string> ExecArgs(const std::string& exec)
{
    std::vector<std::string> args;
    size_t i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && exec[i] == ' ')
            ++i;
        // Blanks at the end of the line must not become an empty argument; a quoted "" still does.
        if (i == exec.size())
            break;
        std::string arg;
        if (exec[i] == '"') {
            // Inside quotes a backslash, or the first of two '%', is stepped over and the next
            // character taken as it is, so an escaped quote does not end the argument: "a\$b 50%%"
            // gives a$b 50%.
            for (++i; i < exec.size() && exec[i] != '"'; ++i) {
                if (exec[i] == '\\' && i + 1 < exec.size())
                    ++i;
                else if (exec[i] == '%' && i + 1 < exec.size() && exec[i + 1] == '%')
                    ++i;
                arg += exec[i];
            }
            ++i;
        } else {
            while (i < exec.size() && exec[i] != ' ')
                arg += exec[i++];
        }
        args.push_back(arg);
    }
    return args;
}

TPixels ReadPng(const std::string& path)
{
    TPixels out;
    const auto [w, h] = PngSize(path);
    const std::string raw = path + ".rgb";
    // PngSize is asked first, so ImageMagick is not started on a file that is no PNG. The rgb:
    // output is bare bytes, three a pixel without a header, which is why the size has to come from
    // the PNG itself.
    if (w <= 0 || h <= 0 || testsupport::RunProgram({"convert", path, "-depth", "8", "rgb:" + raw}) != 0)
        return out;
    const std::string bytes = testsupport::SandboxDrives::Get(raw);
    fs::remove(raw);
    // The length must agree exactly with the header's size; otherwise the pixels would shift
    // against their rows. Width and height are set only after this, so a failed read stays 0 by 0.
    if (bytes.size() != static_cast<size_t>(w) * h * 3)
        return out;
    out.width = w;
    out.height = h;
    for (size_t i = 0; i < bytes.size(); i += 3)
        out.px.push_back(static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                               static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                               static_cast<unsigned char>(bytes[i + 2])));
    return out;
}

TPixels ReadBmp8(const std::string& path)
{
    TPixels out;
    const std::string b = testsupport::SandboxDrives::Get(path);
    // Reads a little-endian 32-bit number and checks no bounds itself, so the test for 54 bytes,
    // the two BMP headers, has to come before its first use.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(b[at + i]);
        return v;
    };
    // The bit depth is the 16-bit field at 28; the mask drops the compression field that shares
    // the four bytes read.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || (u32(28) & 0xFFFF) != 8)
        return out;
    const int w = static_cast<int>(u32(18)), h = static_cast<int>(u32(22));
    // The palette follows the 14-byte file header and the info header, whose own length stands at
    // 14. A colour count of 0 means the full 256.
    const uint32_t offset = u32(10), table = 14 + u32(14), colours = u32(46) ? u32(46) : 256;
    // Rows are padded to a multiple of four bytes: a width of 5 gives a pitch of 8, a width of 8
    // stays 8.
    const size_t pitch = (static_cast<size_t>(w) + 3) & ~size_t{3};
    // Pixel data and palette have to lie within bounds before the loop below indexes them
    // unchecked. A negative height, which marks a BMP stored top down, is refused here as well.
    if (w <= 0 || h <= 0 || colours > 256 || offset + pitch * h > b.size() || table + 4 * colours > offset)
        return out;
    out.width = w;
    out.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stored from the bottom up, so y = 0 reads the last one, and the result runs
            // from the top as ReadPng's does.
            const uint32_t i = static_cast<unsigned char>(b[offset + (h - 1 - y) * pitch + x]);
            // An index beyond a short palette takes colour 0 rather than reading pixel data as a
            // colour. Palette entries are four bytes in the order blue, green, red, unused.
            const size_t c = table + 4 * static_cast<size_t>(i < colours ? i : 0);
            out.px.push_back(static_cast<uint32_t>(static_cast<unsigned char>(b[c + 2]) << 16 |
                                                   static_cast<unsigned char>(b[c + 1]) << 8 |
                                                   static_cast<unsigned char>(b[c])));
        }
    return out;
}

std::vector<std::string> Diff(const TSnapshot& before, const TSnapshot& after)
{
    // Gone and changed paths come first, then the added ones, each part in the map's sorted order,
    // so equal inputs give equal lists.
    std::vector<std::string> out;
    for (const auto& [path, e] : before) {
        auto it = after.find(path);
        if (it == after.end())
            out.push_back("- " + path);
        else if (!(it->second == e))
            out.push_back("~ " + path);
    }
    for (const auto& [path, e] : after)
        if (!before.count(path))
            out.push_back("+ " + path);
    return out;
}

// sb's drive map names cd.path, so cd has to stay declared before sb in the class: members are
// built in the order of their declaration.
SetupRun::SetupRun() : sb("D=" + cd.path + ":cdrom", false)
{
    probeOut_ = work.path + "/probe.txt";
    const std::string setup = testsupport::BuiltProgram("apps/setup");
    // A constructor cannot use googletest's ASSERT macros, so trouble here is recorded as a
    // failure and the construction goes on.
    if (access(setup.c_str(), X_OK) != 0)
        ADD_FAILURE() << "the setup program was not built: " << setup;
    // The machine's own folders exist before any product comes.
    fs::create_directories(sb.Host("Users/Start Menu/Programs"));
    fs::create_directories(sb.Host("Users/Desktop"));
    EXPECT_EQ(testsupport::RunProgram({"python3", TEST_DATA_DIR "/make_setup_cd.py", cd.path,
                                       testsupport::BuiltProgram("apps/uninstaller"),
                                       testsupport::BuiltProgram("tests/lockprobe")}),
              0);
}

std::string SetupRun::CdHost(const std::string& rel) const { return rel.empty() ? cd.path : cd.path + "/" + rel; }

std::string SetupRun::InstallHost(const std::string& rel) const
{
    return sb.Host(rel.empty() ? std::string(kInstallRel) : std::string(kInstallRel) + "/" + rel);
}

std::pair<int, int> PngSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The first 24 bytes reach through the width at 16 and the height at 20, both big-endian, in
    // the header chunk a PNG starts with. Bytes 0 0 2 128 make 640. A shorter file fails the read
    // and gives 0, 0.
    unsigned char b[24] = {};
    if (!in.read(reinterpret_cast<char*>(b), sizeof b) || b[1] != 'P' || b[2] != 'N' || b[3] != 'G')
        return {0, 0};
    auto be = [&](int at) { return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3]; };
    return {be(16), be(20)};
}

TRunResult RunUnderScript(const std::vector<std::string>& argv, const std::vector<std::string>& script,
                          const std::string& workDir, int run, const std::vector<std::string>& extraEnv,
                          const std::string& cwd)
{
    std::string reportPath, outPath;
    const std::string scriptPath = WriteRunScript(script, workDir, run, &reportPath, &outPath);
    std::vector<std::string> env = extraEnv;
    env.push_back("PLAT_SCRIPT=" + scriptPath);
    // The child inherits the working folder, so this process itself moves there and back around
    // the run. Paths in argv and workDir therefore have to be absolute when cwd is given, because
    // they are used after the move.
    const std::string oldCwd = fs::current_path().string();
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << cwd;
    const int code = testsupport::RunProgram(argv, env, 240000, outPath, true);
    if (!cwd.empty() && chdir(oldCwd.c_str()) != 0)
        ADD_FAILURE() << "cannot go back to " << oldCwd;
    return Finished(reportPath, outPath, code);
}

std::string SetupRun::WriteScript(const std::vector<std::string>& script, std::string* reportPath,
                                  std::string* outPath)
{
    // Counting up before use makes the first run number 1. RunScripted shares the counter, so a
    // started run and others made meanwhile keep separate script, report and output files.
    return WriteRunScript(script, work.path, ++runs_, reportPath, outPath);
}

TRunResult SetupRun::RunScripted(const std::vector<std::string>& argv, const std::vector<std::string>& script,
                                 const std::string& cwd)
{
    return RunUnderScript(argv, script, work.path, ++runs_, RunEnv(), cwd);
}

bool AwaitFile(const std::string& host)
{
    for (testsupport::LoadDeadline deadline(60000); !deadline.Passed();) {
        // Existence alone ends the wait; a caller that needs the content must know the file is
        // complete once it appears.
        if (std::filesystem::exists(host))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

std::vector<std::string> SetupRun::RunEnv() const
{
    std::vector<std::string> env = {"LOCKPROBE_OUT=" + probeOut_};
    env.insert(env.end(), environment.begin(), environment.end());
    return env;
}

std::vector<std::string> SetupRun::SetupArgv() const
{
    // The wrapper's words go first, so with one set it is the wrapper that is started, and setup's
    // path and its argument become arguments of the wrapper.
    std::vector<std::string> argv = wrapper;
    argv.push_back(testsupport::BuiltProgram("apps/setup"));
    argv.push_back("D:\\");
    return argv;
}

std::vector<std::string> SetupRun::SetupLines(const std::vector<std::string>& script) const
{
    // The display the fixture is laid out for; a clock that moves on
    // whenever setup waits, so waits end, and by more than the double-click
    // time, so that two clicks at one place on successive screens stay two
    // clicks, as a user's are; a known processor and a roomy C: with 4 KB
    // clusters.
    std::vector<std::string> lines = {"mode 640 480 32", "clock 1000000 step 600", "cpu 300",
                                      "disk C 1000000000 4096"};
    lines.insert(lines.end(), script.begin(), script.end());
    return lines;
}

TRunResult SetupRun::RunSetup(const std::vector<std::string>& script, const std::string& cwd)
{
    return RunScripted(SetupArgv(), SetupLines(script), cwd.empty() ? cd.path : cwd);
}

SetupRun::TStarted SetupRun::StartSetup(const std::vector<std::string>& script)
{
    TStarted started;
    const std::string scriptPath = WriteScript(SetupLines(script), &started.reportPath, &started.outPath);
    // The child takes its working folder from this process at its start, so the move to the CD has
    // to come before the ChildProcess is made.
    if (chdir(cd.path.c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << cd.path;
    std::vector<std::string> env = RunEnv();
    env.push_back("PLAT_SCRIPT=" + scriptPath);
    started.child = std::make_unique<testsupport::ChildProcess>(SetupArgv(), env, started.outPath, true);
    sb.ChangeDir("");
    return started;
}

TRunResult SetupRun::Finish(TStarted* started)
{
    // The report and output are read only after the wait, when the program no longer writes to
    // them.
    const int code = started->child->Wait(240000);
    return Finished(started->reportPath, started->outPath, code);
}

void SetupRun::PatchInstallIni(const std::string& from, const std::string& to)
{
    // Works on the host file, past the drive that setup sees as a CD. Only the first occurrence of
    // `from` is replaced, and binary output keeps the line ends as they were.
    std::string text = testsupport::SandboxDrives::Get(CdHost("install.ini"));
    const size_t at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "install.ini has no " << from;
        return;
    }
    text.replace(at, from.size(), to);
    std::ofstream(CdHost("install.ini"), std::ios::binary) << text;
}

std::vector<std::string> SetupRun::InstallClicks(TPoint2 answer) const
{
    auto click = [](TPoint2 p) { return "click " + std::to_string(p.x) + " " + std::to_string(p.y); };
    std::vector<std::string> lines(4, click(kNext));
    lines.push_back(click(answer));
    return lines;
}

std::vector<std::string> SetupRun::StopClicks() const
{
    // The pause button of the fixture's progress window (make_setup_cd.py:
    // the window at 170, 190, its button at 10, 80 within it, 20 x 10).
    constexpr TPoint2 pause{190, 275};
    // The centre of the pause button is 170 + 10 + 20 / 2 = 190 across and 190 + 80 + 10 / 2 = 275
    // down. The answer passed here does not matter: its click, the last line, is overwritten by
    // the busy line, which leaves the four Next clicks before it.
    std::vector<std::string> lines = InstallClicks(kNext);
    lines.back() = "busy 40";
    for (const TPoint2 p : {pause, kExit})
        lines.push_back(Click(p.x, p.y));
    lines.push_back("box OK");
    return lines;
}

TRunResult SetupRun::RunCommandLine(const std::string& commandLine, const std::vector<std::string>& script)
{
    std::string program;
    size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        // Without a closing quote the whole rest is the program and no arguments remain.
        const size_t close = commandLine.find('"', 1);
        program = commandLine.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        at = close == std::string::npos ? commandLine.size() : close + 1;
    } else {
        // `at` may be npos here, which substr takes as the whole line; only then is it turned into
        // the line's length, because substr below throws for a start beyond the end.
        at = commandLine.find(' ');
        program = commandLine.substr(0, at);
        at = at == std::string::npos ? commandLine.size() : at;
    }
    TResolved resolved;
    if (PlatResolve(program.c_str(), PlatFind::Existing, &resolved) != PLATERR_NONE) {
        ADD_FAILURE() << "the command line's program is not there: " << program;
        return TRunResult{};
    }
    std::vector<std::string> argv = {resolved.host};
    // Quotes among the arguments mean nothing here: -x "a b" becomes the three words -x, "a and
    // b".
    std::istringstream rest(commandLine.substr(at));
    for (std::string word; rest >> word;)
        argv.push_back(word);
    return RunScripted(argv, script, sb.c);
}

TSnapshot SetupRun::Snapshot() const
{
    TSnapshot s;
    // File entries begin with C/ or D/ and registry entries with REG, so the two kinds cannot
    // overwrite each other in the one map.
    AddTree(sb.c, "C", &s);
    AddTree(cd.path, "D", &s);
    for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS"})
        AddRegistry(root, &s);
    return s;
}

std::string SetupRun::ProbeReport(int timeoutMs) const
{
    for (testsupport::LoadDeadline deadline(timeoutMs); !deadline.Passed();) {
        if (fs::exists(probeOut_))
            return testsupport::SandboxDrives::Get(probeOut_);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "<missing>";
}

SetupRun::TIniSections SetupRun::ReadIni(const std::string& host)
{
    TIniSections out;
    std::istringstream in(testsupport::SandboxDrives::Get(host));
    // getline leaves the \r of a CRLF line in place, so it is trimmed along with blanks and tabs.
    // A line of nothing but blanks becomes empty and is skipped below.
    auto trim = [](std::string s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t'))
            s.pop_back();
        size_t b = s.find_first_not_of(" \t");
        return b == std::string::npos ? std::string() : s.substr(b);
    };
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // In [Other] the bracket is found at 6, giving the 5 characters from 1 on. Sections
            // are appended, not merged, so a repeated name appears twice and the file's order is
            // kept.
            out.push_back({line.substr(1, line.find(']') - 1), {}});
            continue;
        }
        // The split is at the first '=', so a value may hold more of them. Lines before the first
        // section have nowhere to go and are dropped.
        const size_t eq = line.find('=');
        if (out.empty() || eq == std::string::npos)
            continue;
        out.back().second.push_back({trim(line.substr(0, eq)), trim(line.substr(eq + 1))});
    }
    return out;
}

// Runs after the constructor has made the CD and the drives. A derived fixture with a SetUp of its
// own has to call this one, or the other product's things are missing from its first snapshot.
void MachineRun::SetUp()
{
    fs::create_directories(sb.Host("Windows/SYSTEM"));
    sb.Put("Games/keep.txt", "the user's");
    sb.Put("Games/Other/keep.txt", "another product");
    sb.Put("Windows/other.ini", "[Other]\r\nPath = C:\\Games\\Other\\other.exe\r\n");
    sb.Put("Users/Desktop/user.txt", "the user's note");
    sb.Put("Users/Start Menu/Programs/Other/Other.desktop", "[Desktop Entry]\nName=Other\n");
    ASSERT_EQ(PlatRegSetValues("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other",
                               {{"DisplayName", "Other"}, {"UninstallString", "C:\\Games\\Other\\remove.exe"}}),
              PLATERR_NONE);
}

std::set<std::string> MachineRun::Left(const TSnapshot& before, const std::set<std::string>& allowed) const
{
    // `allowed` holds whole Diff lines, sign included, such as "~ C/Windows/other.ini". An allowed
    // line that does not occur is not reported, so a change that must happen needs a check of its
    // own.
    std::set<std::string> left;
    for (std::string& d : Diff(before, Snapshot()))
        if (!allowed.count(d))
            left.insert(std::move(d));
    return left;
}

TRunResult MachineRun::RunEntry(const std::vector<std::string>& answers)
{
    // The command comes from the registry at the moment of the call, so the installation's entry
    // must still be there. Going through it also checks that what setup registered can really be
    // run.
    std::string command;
    EXPECT_EQ(PlatRegGetValue(kUninstallKey, "UninstallString", &command), PLATERR_NONE);
    return RunCommandLine(command, answers);
}

}  // namespace e2e
