// The automation script of whole-program runs: the parser on its own, and the
// probe program run under PLAT_SCRIPT as a child with SDL's dummy driver.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/autoscript.h"
#include "platform/msgbox.h"
#include "platform/remover.h"
#include "support/runprog.h"
#include "support/sandbox.h"

namespace {

TEST(AutoScript, ParsesEveryRequest)
{
    // Line ends of both kinds, a blank line, a comment and leading blanks are mixed in on purpose.
    // Requests of different kinds may come in any order, since they are sorted into separate lists
    // and single values.
    const std::string text =
        "# comment\r\n"
        "\n"
        "box yes\n"
        "  box 2\n"
        "clock 1500 step 20\n"
        "cpu 233\n"
        "disk d: 1000000 2048\n"
        "mode 800 600 16 60\n"
        "mode 640 480 8\n"
        "click 5 6 right\n"
        "key Left Ctrl  \n"
        "text two  words\n"
        "wait 12\n"
        "picture /tmp/a b.png\n"
        "close\n"
        "report /tmp/r t.txt\n"
        "audio /tmp/played.raw\n"
        "busy 12\n"
        "click 7 8\n"
        "kill 40\n"
        "move 9 10\n";
    TAutoScript s;
    std::string error;
    ASSERT_TRUE(AutoScriptParse(text, &s, &error)) << error;
    ASSERT_EQ(s.boxes.size(), 2u);
    EXPECT_EQ(s.boxes[0].answer, IDYES);
    EXPECT_EQ(s.boxes[0].line, 3);
    // An answer may be given as a plain number as well as by name.
    EXPECT_EQ(s.boxes[1].answer, 2);
    EXPECT_TRUE(s.clockSet);
    EXPECT_EQ(s.clockMs, 1500u);
    EXPECT_EQ(s.clockStepMs, 20u);
    EXPECT_EQ(s.cpuMHz, 233u);
    ASSERT_EQ(s.disks.size(), 1u);
    // The letter is stored in upper case and without its colon, so d: and D name the same drive.
    EXPECT_EQ(s.disks[0].letter, 'D');
    EXPECT_EQ(s.disks[0].freeBytes, 1000000u);
    EXPECT_EQ(s.disks[0].clusterBytes, 2048u);
    ASSERT_EQ(s.modes.size(), 2u);
    EXPECT_EQ(s.modes[0].refresh, 60);
    EXPECT_EQ(s.modes[1].bits, 8);
    // Only click, key, text, wait, picture, close and move lines land here, in script order. The
    // busy, kill, report and audio lines between them take no place in the list.
    ASSERT_EQ(s.inputs.size(), 8u);
    // A busy line is no input of its own: its number is stored in the input that follows it, here
    // the click at 7 8, and the inputs before it keep 0.
    EXPECT_EQ(s.inputs[5].busy, 0);
    EXPECT_EQ(s.inputs[6].busy, 12);
    EXPECT_EQ(s.killAt, 40u);
    // The word right becomes 3, SDL's number for that button.
    EXPECT_EQ(s.inputs[0].button, 3);
    EXPECT_EQ(s.inputs[0].line, 10);
    // Blanks after a key name are dropped, but those inside it stay, since SDL's key names contain
    // them.
    EXPECT_EQ(s.inputs[1].word, "Left Ctrl");
    EXPECT_EQ(s.inputs[2].word, "two  words");
    EXPECT_EQ(s.inputs[3].kind, TAutoScriptLine::Kind::Wait);
    EXPECT_EQ(s.inputs[3].passes, 12);
    EXPECT_EQ(s.inputs[4].kind, TAutoScriptLine::Kind::Picture);
    EXPECT_EQ(s.inputs[4].word, "/tmp/a b.png");
    EXPECT_EQ(s.inputs[5].kind, TAutoScriptLine::Kind::Close);
    EXPECT_EQ(s.inputs[7].kind, TAutoScriptLine::Kind::Move);
    EXPECT_EQ(s.inputs[7].x, 9);
    EXPECT_EQ(s.inputs[7].y, 10);
    EXPECT_EQ(s.reportPath, "/tmp/r t.txt");
    EXPECT_EQ(s.audioPath, "/tmp/played.raw");
}

TEST(AutoScript, FileDialogAnswersAndPicturesOfAWindowAreInput)
{
    TAutoScript s;
    std::string error;
    // The first and last lines differ only in what follows the #: digits and a blank name a
    // window, anything else begins the file name.
    ASSERT_TRUE(AutoScriptParse("picture #2 /tmp/dlg 1.png\nfile  new one.qpj\nfilecancel\npicture #x.png\n", &s,
                                &error))
        << error;
    ASSERT_EQ(s.inputs.size(), 4u);
    EXPECT_EQ(s.inputs[0].kind, TAutoScriptLine::Kind::Picture);
    EXPECT_EQ(s.inputs[0].window, 2);
    EXPECT_EQ(s.inputs[0].word, "/tmp/dlg 1.png");
    EXPECT_EQ(s.inputs[1].kind, TAutoScriptLine::Kind::File);
    // Just one blank separates the request from its text; the second one belongs to the file name.
    EXPECT_EQ(s.inputs[1].word, " new one.qpj") << "the rest of the line, as text takes it";
    EXPECT_FALSE(s.inputs[1].cancel);
    EXPECT_TRUE(s.inputs[2].cancel);
    EXPECT_EQ(s.inputs[3].window, 0) << "#x.png is a file name";
    EXPECT_EQ(s.inputs[3].word, "#x.png");
    // In turn: no file name, a word too many after filecancel, window 0, which stands for no
    // window named, and a window without a path.
    for (const char* bad : {"file\n", "filecancel now\n", "picture #0 a.png\n", "picture #3\n"})
        EXPECT_FALSE(AutoScriptParse(bad, &s, &error)) << bad;
}

TEST(AutoScript, InputMayNameTheWindowItGoesTo)
{
    TAutoScript s;
    std::string error;
    // The window number comes straight after the request word and before its own arguments, so the
    // click still reads 5 and 6 as its position.
    ASSERT_TRUE(AutoScriptParse("click #3 5 6 right\nkey #2 Left Ctrl+O\ntext #4 two  words\ntext #x y\nclick 1 2\n",
                                &s, &error))
        << error;
    ASSERT_EQ(s.inputs.size(), 5u);
    EXPECT_EQ(s.inputs[0].window, 3);
    EXPECT_EQ(s.inputs[0].x, 5);
    EXPECT_EQ(s.inputs[0].button, 3);
    EXPECT_EQ(s.inputs[1].window, 2);
    EXPECT_EQ(s.inputs[1].word, "Left Ctrl+O");
    EXPECT_EQ(s.inputs[2].window, 4);
    EXPECT_EQ(s.inputs[2].word, "two  words");
    EXPECT_EQ(s.inputs[3].window, 0) << "#x is text";
    EXPECT_EQ(s.inputs[3].word, "#x y");
    EXPECT_EQ(s.inputs[4].window, 0);
    // Naming a window does not replace the arguments: a key still needs its name and a click both
    // coordinates. The last case has a well-formed number that is too large, and it is refused
    // rather than typed as text.
    for (const char* bad : {"click #0 1 2\n", "key #3\n", "click #2 1\n", "text #99999999 a\n"})
        EXPECT_FALSE(AutoScriptParse(bad, &s, &error)) << bad;
}

TEST(AutoScript, LineEndsLoseEveryCarriageReturn)
{
    // The third case has no line feed at all, so the end of the script must be handled like the
    // end of a line.
    const struct {
        std::string text;
        const char* word;  // the text typed
    } cases[] = {
        {"text x\r\n", "x"},
        {"text x\r\r\n", "x"},
        {"text x\r\r", "x"},
        {"text x\ry\r\n", "x\ry"},  // inside the text a CR is typed
    };
    for (const auto& c : cases) {
        TAutoScript s;
        std::string error;
        ASSERT_TRUE(AutoScriptParse(c.text, &s, &error)) << error;
        ASSERT_EQ(s.inputs.size(), 1u);
        EXPECT_EQ(s.inputs[0].word, c.word);
        // The source line, which the report quotes for unused input, is stripped in the same way.
        EXPECT_EQ(s.inputs[0].source, std::string("text ") + c.word);
    }
    TAutoScript s;
    std::string error;
    // Once the carriage returns are gone nothing is left to type, so this counts as text without
    // an argument.
    EXPECT_FALSE(AutoScriptParse("text \r\r\n", &s, &error));
}

TEST(AutoScript, RefusesMalformedLinesNamingThem)
{
    // The values sit just outside what is allowed. 18446744073709551616 is 2 to the 64th, one more
    // than 64 bits hold; 1000 is no power of two, and 256 is one but is still refused, while 512
    // passes.
    const struct {
        // A std::string is needed for the last case: built from a plain literal it would end at
        // the NUL after box, so that case passes its length.
        std::string text;
        // Only the beginning is compared, since a message may go on to quote the offending word.
        const char* error;  // the start of the message
    } cases[] = {
        {"box maybe\n", "line 1: unknown box answer"},
        {"box\n", "line 1: box takes"},
        {"box 0\n", "line 1: unknown box answer"},
        {"box ok\nclock 12x\n", "line 2: bad clock time"},
        {"clock 5 step\n", "line 1: clock takes"},
        {"clock 5\nclock 6\n", "line 2: the clock is set twice"},
        {"clock 99999999999999999999999\n", "line 1: bad clock time"},
        {"cpu 0\n", "line 1: cpu takes"},
        {"cpu -5\n", "line 1: cpu takes"},
        {"disk C: 100\n", "line 1: disk takes"},
        {"disk CC 100 512\n", "line 1: bad drive letter"},
        {"disk C 100 1000\n", "line 1: bad cluster size"},
        {"disk C 100 256\n", "line 1: bad cluster size"},
        {"disk C 1 512\ndisk c: 2 512\n", "line 2: drive C: is given twice"},
        {"disk C 18446744073709551616 512\n", "line 1: bad free space"},
        {"mode 800 600 12\n", "line 1: bad mode bits"},
        {"mode 0 600 8\n", "line 1: bad mode size"},
        {"click 1\n", "line 1: click takes"},
        {"click 1 2 thumb\n", "line 1: unknown button"},
        {"key\n", "line 1: key takes"},
        {"key NoSuchKey\n", "line 1: unknown key"},
        {"key Left Ctrl+NoSuchKey\n", "line 1: unknown key"},
        {"key Left Ctrl+\n", "line 1: unknown key"},
        {"text\n", "line 1: text takes"},
        {"report a\nreport b\n", "line 2: the report file is named twice"},
        {"audio\n", "line 1: audio takes"},
        {"audio a\naudio b\n", "line 2: the audio file is named twice"},
        {"\n\n# fine\nsleep 5\n", "line 4: unknown request"},
        {"wait\n", "line 1: wait takes"},
        {"wait 0\n", "line 1: wait takes"},
        {"wait 5x\n", "line 1: wait takes"},
        {"close now\n", "line 1: close takes"},
        {"move 1\n", "line 1: move takes"},
        {"move 1 y\n", "line 1: bad move position"},
        {"picture\n", "line 1: picture takes"},
        {"busy 0\nclick 1 2\n", "line 1: busy takes"},
        {"busy 2\nbox ok\n", "line 2: busy must be followed"},
        {"click 1 2\nbusy 2\n", "line 2: busy must be followed"},
        {"kill 0\n", "line 1: kill takes"},
        {"kill 3\nkill 4\n", "line 2: the kill point is set twice"},
        {std::string("box ok\nbox\0 ok\n", 14), "line 2: holds a NUL byte"},
    };
    for (const auto& c : cases) {
        // Both are new for each case, so a message left from the case before cannot satisfy the
        // check.
        TAutoScript s;
        std::string error;
        EXPECT_FALSE(AutoScriptParse(c.text, &s, &error)) << c.text;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    }
}

// Tells an empty file from an absent one. With an empty file the failed insertion marks only the
// string stream, so f stays good and the result is an empty string; f is in a failed state only
// when it could not be opened.
std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return f ? s.str() : std::string("<missing>");
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before a child reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// Here out is the log the probe writes itself, while output is what it printed, stderr included.
struct ProbeRun {
    int code = -1;
    std::string out, output;
};

// The script, log and printed output have fixed names in the sandbox folder. A test that runs the
// probe twice therefore uses a second sandbox, so that files of the first run cannot pass for
// those of the second.
ProbeRun RunProbe(const testsupport::SandboxDrives& sb, const std::string& script,
                  const std::vector<std::string>& args = {})
{
    const std::string dir = sb.dir.path;
    WriteFile(dir + "/script.txt", script);
    std::vector<std::string> argv{testsupport::BuiltProgram("tests/scriptprobe")};
    argv.insert(argv.end(), args.begin(), args.end());
    ProbeRun r;
    r.code = testsupport::RunProgram(argv,
                                     {"PLAT_SCRIPT=" + dir + "/script.txt", "SCRIPTPROBE_OUT=" + dir + "/out.txt",
                                      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                                     60000, dir + "/output.txt", true);
    // RunProgram has returned the exit code by now, so the child has ended and both files are
    // final.
    r.out = ReadFile(dir + "/out.txt");
    r.output = ReadFile(dir + "/output.txt");
    return r;
}

// Boxes answered in order, the clock, processor, free space and display mode
// as scripted, and each input delivered at its own idle pass, after what the
// program had queued itself.
TEST(AutoScriptRun, ProbeGetsWhatTheScriptSays)
{
    testsupport::SandboxDrives sb;
    const std::string report = sb.dir.path + "/report.txt";
    ProbeRun r = RunProbe(sb,
                          "# a scripted run\n"
                          "box yes\n"
                          "box 2\n"
                          "box no\n"
                          "clock 1000 step 10\n"
                          "cpu 233\n"
                          "disk C: 5000000 4096\n"
                          "mode 800 600 16 60\n"
                          "click 10 20\n"
                          "key Return\n"
                          "text h\xC3\xA9\n"
                          "report " + report + "\n");
    ASSERT_EQ(r.code, 0) << r.output;
    // Free space is rounded down to whole clusters: 5000000 / 4096 gives 1220, and 1220 x 4096 is
    // 4997120. The clock moves 10 per idle pass, so the program's own event comes at 1000 and the
    // three inputs at 1010, 1020 and 1030. The two UTF-8 bytes of the accented letter arrive as
    // the one character 233.
    EXPECT_EQ(r.out,
              "tick 1000\n"
              "mhz 233\n"
              "disk 4997120 4096\n"
              "mode 800 600 16\n"
              "box 6\n"
              "box 2\n"
              "user @1000\n"
              "click 10 20 @1010\n"
              "key 13 @1020\n"
              "char 13 @1020\n"
              "char 104 @1030\n"
              "char 233 @1030\n"
              "idle 1040\n");
    const std::string rep = ReadFile(report);
    // The answer given as 2 is reported by its name, CANCEL, and a line break inside a box text is
    // written as a backslash and n, so that each box keeps to one line.
    EXPECT_EQ(rep.rfind("box YES caption \"Probe\" text \"Go on?\"\n"
                        "box CANCEL caption \"Probe\" text \"Line one\\nline two\"\n"
                        "frames ",
                        0),
              0u)
        << rep;
    // The exact number of frames is left open, but a program with a window must have shown at
    // least one.
    EXPECT_EQ(rep.find("frames 0\n"), std::string::npos) << rep;
    EXPECT_NE(rep.find("\nunused 4 box no\n"), std::string::npos) << rep;
    // The search starts behind the first entry, so it proves that this is the only one.
    EXPECT_EQ(rep.find("unused", rep.find("unused 4") + 1), std::string::npos) << rep;
}

// A chord holds the keys before the last while it is pressed: Ctrl goes
// down, then O, as a user's fingers would.
TEST(AutoScriptRun, AKeyChordPressesItsKeysInOrder)
{
    testsupport::SandboxDrives sb;
    // The second key checks that a + ending a key name is not taken for the sign that joins a
    // chord.
    ProbeRun r = RunProbe(sb, "clock 1000 step 10\nkey Left Ctrl+O\nkey Keypad +\n");
    ASSERT_EQ(r.code, 0) << r.output;
    const size_t ctrl = r.out.find("key 17 @");
    ASSERT_NE(ctrl, std::string::npos) << r.out;
    // 17 and 79 are the Windows virtual key codes of Ctrl and O. The second must begin right after
    // the line end of the first, so nothing may come between them.
    EXPECT_EQ(r.out.find("key 79 @", ctrl), r.out.find('\n', ctrl) + 1) << r.out;
    EXPECT_NE(r.out.find("key 107 @"), std::string::npos) << "a key whose name holds '+'\n" << r.out;
}

// With no window the input has nowhere to go: it stays, and the report (on
// stderr without a report line) lists it.
TEST(AutoScriptRun, UndeliveredInputIsReportedOnStderr)
{
    testsupport::SandboxDrives sb;
    ProbeRun r = RunProbe(sb, "box ok\nbox ok\nkey Escape\ntext x\n", {"nowindow"});
    ASSERT_EQ(r.code, 0) << r.output;
    // The idle time is left out of the comparison because only the boxes and their order matter
    // here.
    EXPECT_NE(r.out.find("box 1\nbox 1\nidle "), std::string::npos) << r.out;
    EXPECT_NE(r.output.find("frames 0\nunused 3 key Escape\nunused 4 text x\n"), std::string::npos) << r.output;
}

// A report that cannot take its place (a folder is there) goes to stderr
// instead, and no part of it is left beside.
TEST(AutoScriptRun, AReportThatCannotBeWrittenGoesToStderr)
{
    testsupport::SandboxDrives sb;
    const std::string report = sb.dir.path + "/report";
    std::filesystem::create_directory(report);
    ProbeRun r = RunProbe(sb, "key Escape\nreport " + report + "\n", {"nowindow"});
    // A report that cannot be written does not change the program's exit code.
    ASSERT_EQ(r.code, 0) << r.output;
    const size_t said = r.output.find("PLAT_SCRIPT: cannot write the report to " + report + "\n");
    ASSERT_NE(said, std::string::npos) << r.output;
    // The search starts at the message, so the report has to follow it.
    EXPECT_NE(r.output.find("\nframes 0\nunused 1 key Escape\n", said), std::string::npos) << r.output;
    EXPECT_TRUE(std::filesystem::is_directory(report));
    EXPECT_FALSE(std::filesystem::exists(report + PLAT_TEMP_SUFFIX));
}

// A program that waits for input meets its input there, one item per wait
// once it has settled: the first wait after input only moves the clock, for
// the program may act on that input when the wait returns. The script is the
// program's own: what it starts does not inherit it.
TEST(AutoScriptRun, WaitingProgramTakesInputOnceSettled)
{
    testsupport::SandboxDrives sb;
    ProbeRun r = RunProbe(sb, "clock 1000 step 10\nclick 10 20\nclick 30 40\n", {"waits"});
    ASSERT_EQ(r.code, 0) << r.output;
    // The first wait, at 1000, only moves the clock to 1010; the second delivers the click at
    // 1020. The same pair follows for the second click, at 1020 and 1030. After that no input is
    // left, and each wait just adds 10.
    EXPECT_NE(r.out.find("script env unset\n"
                         "user @1000\n"
                         "wait @1000\n"
                         "wait @1010\n"
                         "click 10 20 @1020\n"
                         "wait @1020\n"
                         "wait @1030\n"
                         "click 30 40 @1040\n"
                         "wait @1040\n"
                         "wait @1050\n"
                         "wait @1060\n"
                         "wait @1070\n"),
              std::string::npos)
        << r.out;
}

// Input after a busy line comes at its step of work, while the program
// works; the next comes when it is idle again. Every change to the machine
// is in the report, and a kill point ends the program just before its change.
TEST(AutoScriptRun, InputComesWhileTheProgramWorksAndAKillStopsItBetweenChanges)
{
    testsupport::SandboxDrives sb;
    const std::string report = sb.dir.path + "/report.txt";
    ProbeRun r = RunProbe(sb, "clock 1000 step 10\nbusy 3\nclick 10 20\nclick 30 40\nreport " + report + "\n",
                          {"works"});
    ASSERT_EQ(r.code, 0) << r.output;
    // The click arrives with step 3, as busy 3 asks, and still at 1000, since work does not move
    // the clock. The second click has no busy line, so it waits for the idle pass at 1010.
    EXPECT_NE(r.out.find("step 2\nstep 3\nclick 10 20 @1000\nstep 4\nstep 5\nstep 6\nclick 30 40 @1010\n"),
              std::string::npos)
        << r.out;
    const std::string rep = ReadFile(report);
    const std::string probe = sb.Host("probe.txt");
    // Changes are numbered from 1, and these are the numbers a kill line refers to. The create is
    // logged with its drive path, the write and the delete with the host path.
    EXPECT_NE(rep.find("change 1 create C:\\probe.txt\nchange 2 write " + probe + "\nchange 3 delete " + probe + "\n"),
              std::string::npos)
        << rep;

    // Killed before its second change: the file is made but empty, and
    // nothing after that happened (no output, no report).
    testsupport::SandboxDrives sb2;
    const std::string report2 = sb2.dir.path + "/report.txt";
    r = RunProbe(sb2, "kill 2\nreport " + report2 + "\n", {"works"});
    // 128 + 9 is the usual way to report an end by SIGKILL, a signal that gives the program no
    // chance to clean up or write its report.
    EXPECT_EQ(r.code, 128 + 9);
    // An empty string, not <missing>, proves that change 1, the create, took place and change 2,
    // the write, did not.
    EXPECT_EQ(ReadFile(sb2.Host("probe.txt")), "");
    EXPECT_EQ(r.out, "<missing>");
    EXPECT_EQ(ReadFile(report2), "<missing>");
}

TEST(AutoScriptRun, MalformedScriptStopsTheProgramBeforeItRuns)
{
    testsupport::SandboxDrives sb;
    ProbeRun r = RunProbe(sb, "box ok\nclock soon\n");
    // Exit code 2 stands for a script that cannot be used, whether it is malformed or, as further
    // down, cannot be read.
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.output.find("line 2: bad clock time \"soon\""), std::string::npos) << r.output;
    // Without a log the probe never got as far as its own work, although the first line of the
    // script was fine.
    EXPECT_EQ(r.out, "<missing>");

    testsupport::SandboxDrives sb2;
    const std::string dir = sb2.dir.path;
    // RunProgram is called directly because RunProbe would write a script first, and this case
    // needs a path where there is none.
    int code = testsupport::RunProgram({testsupport::BuiltProgram("tests/scriptprobe")},
                                       {"PLAT_SCRIPT=" + dir + "/none.txt", "SCRIPTPROBE_OUT=" + dir + "/out.txt"},
                                       60000, dir + "/output.txt", true);
    EXPECT_EQ(code, 2);
    EXPECT_NE(ReadFile(dir + "/output.txt").find("cannot read"), std::string::npos);
}

}  // namespace
