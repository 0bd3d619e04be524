/*
 * Checks CIniText, a reader and writer of ini text, by feeding it exact texts and comparing exact
 * bytes, values and error codes. Most texts go in through LoadText, which passes them to Load by
 * way of a CMemFile. They come back either through Get, which folds value and error into one
 * string, or through SavedText, which returns the bytes Save wrote. Two tests also read or set the
 * global handle memory counters, so what they measure depends on the memory in use when they
 * start. The last test has Python's configparser read a saved file and compares its view with the
 * one from the name lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "install/initext.h"
#include "srclib/files/memfile.h"
#include "support/runprog.h"
#include "support/testsupport.h"

namespace {

// Returns the whole file as a string that may hold NUL bytes. It reads from offset 0, so the
// position left behind by earlier writes does not matter.
std::string Bytes(CFile& f)
{
    std::string out(f.GetSize(), '\0');
    if (!out.empty())
        f.ReadAt(out.data(), 0, f.GetSize(), nullptr);
    return out;
}

// Returns void because the ASSERT macros of GoogleTest need that. A failed ASSERT leaves only this
// helper, and the calling test runs on with whatever the object holds.
void LoadText(CIniText& ini, const std::string& text)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    // An empty text skips the write but still goes through Load, so loading a file of no bytes is
    // covered too.
    if (!text.empty()) {
        ASSERT_EQ(f.Write(text.data(), static_cast<u32>(text.size()), nullptr), ERR_NOERR);
    }
    ASSERT_EQ(ini.Load(&f), ERR_NOERR);
}

// What Save writes, over a file that held something longer before.
std::string SavedText(CIniText& ini)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    // The filler makes a missing cut visible: if Save left the old length in place, the rest of
    // the 5000 x's would follow the text and break the comparison.
    const std::string old(5000, 'x');
    f.Write(old.data(), static_cast<u32>(old.size()), nullptr);
    EXPECT_EQ(ini.Save(&f), ERR_NOERR);
    // Save writes nothing for an empty object, so the file would still hold the filler; the marker
    // is returned in its place.
    return ini.IsEmpty() ? std::string("<empty>") : Bytes(f);
}

// An error comes back as its number in angle brackets, so one string comparison covers both
// outcomes: a missing key gives "<65317>", the value of NOTFOUND. Text left at "<untouched>" would
// mean that success was reported without a write.
std::string Get(CIniText& ini, const char* section, const char* key, ERR* pErr = nullptr)
{
    char buf[512] = "<untouched>";
    ERR err = ini.GetString(section, key, buf, sizeof buf);
    if (pErr)
        *pErr = err;
    return err == ERR_NOERR ? std::string(buf) : "<" + std::to_string(err) + ">";
}

// Splits a name list, in which each name ends with a NUL and an empty name closes the list:
// "One\0Two\0\0" gives One and Two. Without that closing NUL the loop would run on past the list.
std::vector<std::string> List(const char* buf)
{
    std::vector<std::string> names;
    for (const char* p = buf; *p; p += std::strlen(p) + 1)
        names.emplace_back(p);
    return names;
}

// Main and MAIN differ only in case and both hold "key", so a lookup that ignored case would give
// the wrong value. The last header lacks its bracket and must still open a section.
constexpr const char kSample[] =
    "; a comment line\r\n"
    "[Main]\r\n"
    "key = lower\r\n"
    "key2=second\r\n"
    "Key=upper\r\n"
    "  spaced  =  value with  blanks  \r\n"
    "; hidden = no\r\n"
    "  ;also = no\r\n"
    "semi = a;b ; c\r\n"
    "bare line\r\n"
    "empty =\r\n"
    "twice = first\r\n"
    "twice = second\r\n"
    "\r\n"
    "\t[MAIN]\r\n"
    "key = from MAIN\r\n"
    "[Tabs]\r\n"
    "\tt\t=\tx\t\r\n"
    "[Unclosed\r\n"
    "u = 1\r\n";

TEST(IniText, ReadsTheSyntax)
{
    CIniText ini;
    LoadText(ini, kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* want;  // "<65317>" for NOTFOUND
    };
    // Names match whole and with case: "ke" does not find "key", and "main" finds neither Main nor
    // MAIN. A semicolon starts a comment only as the first nonblank character, so "a;b ; c" stays
    // whole. A bare line is a key with an empty value, and the first of two equal keys wins.
    const Case cases[] = {
        {"Main", "key", "lower"},
        {"MAIN", "key", "from MAIN"},
        {"main", "key", "<65317>"},
        {"Main", "key2", "second"},
        {"Main", "Key", "upper"},
        {"Main", "KEY", "<65317>"},
        {"Main", "ke", "<65317>"},
        {"Main", "spaced", "value with  blanks"},
        {"Main", "; hidden", "<65317>"},
        {"Main", "hidden", "<65317>"},
        {"Main", ";also", "<65317>"},
        {"Main", "semi", "a;b ; c"},
        {"Main", "bare line", ""},
        {"Main", "empty", ""},
        {"Main", "twice", "first"},
        {"Tabs", "t", "x"},
        {"Unclosed", "u", "1"},
        {"Nowhere", "key", "<65317>"},
        {"", "key", "<65317>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Get(ini, c.section, c.key), c.want) << c.section << "/" << c.key;

    // An object that never loaded anything reports a missing key in the same way as a loaded one.
    CIniText empty;
    EXPECT_EQ(Get(empty, "Main", "key"), "<65317>");
}

TEST(IniText, GetStringCutsToTheBuffer)
{
    CIniText ini;
    LoadText(ini, "[S]\r\nsix = abcdef\r\n");
    struct Case {
        u32 size;
        ERR err;
        const char* got;
    };
    // The size counts the closing NUL, so the six characters of "abcdef" need 7. Size 6 gives
    // "abcde" and an error, and size 1 has room for the NUL alone. A cut value is still stored and
    // closed.
    const Case cases[] = {
        {4, BUFFERTOOSMALL, "abc"}, {6, BUFFERTOOSMALL, "abcde"}, {7, ERR_NOERR, "abcdef"},
        {1, BUFFERTOOSMALL, ""},    {INI_NOLIMIT, ERR_NOERR, "abcdef"},
    };
    for (const Case& c : cases) {
        char buf[16];
        // The filler makes a missing NUL show up as # characters behind the value.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(ini.GetString("S", "six", buf, c.size), c.err) << c.size;
        EXPECT_STREQ(buf, c.got) << c.size;
    }
    // A size of 0 has no room even for the NUL: nothing is written.
    char buf[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(ini.GetString("S", "six", buf, 0), BUFFERTOOSMALL);
    EXPECT_EQ(std::string(buf, 4), "####");
}

TEST(IniText, GetNumber)
{
    struct Case {
        const char* value;
        ERR err;
        i32 number;
    };
    // On INVALIDFORMAT the number read so far is still stored: "12a" gives 12, and "0X1F" gives 0
    // because only a small x starts a hex number. Overflow is no error; the low 32 bits are kept,
    // so 4294967296 becomes 0 and 0x123456789 becomes 0x23456789.
    const Case cases[] = {
        {"0x1F", ERR_NOERR, 31},       {"-12", ERR_NOERR, -12},         {"12a", INVALIDFORMAT, 12},
        {"0X1F", INVALIDFORMAT, 0},    {"", ERR_NOERR, 0},              {"+7", ERR_NOERR, 7},
        {"-0x10", ERR_NOERR, -16},     {"0xfFaA", ERR_NOERR, 0xFFAA},   {"0x", ERR_NOERR, 0},
        {"0x1g", INVALIDFORMAT, 1},    {"- 5", INVALIDFORMAT, 0},       {"-2147483648", ERR_NOERR, INT32_MIN},
        {"4294967295", ERR_NOERR, -1}, {"4294967296", ERR_NOERR, 0},    {"0xFFFFFFFF", ERR_NOERR, -1},
        {"99999999999999999999", ERR_NOERR, 1661992959},  // wraps at 32 bits
        {"0x123456789", ERR_NOERR, 0x23456789},
    };
    for (const Case& c : cases) {
        CIniText ini;
        ASSERT_EQ(ini.WriteString("N", "v", c.value), ERR_NOERR);
        // Starts from a value that no case expects, so a result that was never stored is noticed.
        i32 n = 12345;
        EXPECT_EQ(ini.GetNumber("N", "v", &n), c.err) << c.value;
        EXPECT_EQ(n, c.number) << c.value;
    }
    CIniText ini;
    ini.WriteString("N", "long", std::string(256, '1').c_str());
    // 254 zeros and a 7 make 255 characters, the longest text accepted here; the 256 ones above
    // are one too many.
    ini.WriteString("N", "fits", (std::string(254, '0') + "7").c_str());
    i32 n = 5;
    EXPECT_EQ(ini.GetNumber("N", "long", &n), BUFFERTOOSMALL);
    EXPECT_EQ(ini.GetNumber("N", "fits", &n), ERR_NOERR);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(ini.GetNumber("N", "none", &n), NOTFOUND);
    // Still the 7 from the call before: NOTFOUND leaves the caller's number alone.
    EXPECT_EQ(n, 7);
}

// The exact bytes of each write; each case starts from its own text.
TEST(IniText, WritesInPlace)
{
    struct Step {
        const char* section;
        const char* key;
        const char* value;
    };
    struct Case {
        const char* what;
        const char* before;  // null: a new, empty object
        std::vector<Step> steps;
        const char* after;
    };
    // Written lines take the form "key = value" and end in CR LF, even in text with other breaks,
    // while lines not next to the change keep theirs. An added key goes right behind the section's
    // last entry, ahead of blank lines and comments, and the blanks at the end of that entry go:
    // "a=1   " becomes "a=1". A new section drops the blank space at the end of the text and puts
    // one empty line before its header.
    const Case cases[] = {
        {"into an empty object", nullptr, {{"A", "k", "v"}}, "[A]\r\nk = v\r\n"},
        {"a second new section after one empty line", nullptr, {{"A", "k", "v"}, {"B", "x", "y"}},
         "[A]\r\nk = v\r\n\r\n[B]\r\nx = y\r\n"},
        {"behind the last entry, a section after it", "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n", {{"A", "c", "3"}},
         "[A]\r\na=1\r\nc = 3\r\n\r\n[B]\r\nb=2\r\n"},
        {"behind the last entry, before a comment", "[A]\r\na=1   \r\n; about B\r\n[B]\r\n", {{"A", "c", "3"}},
         "[A]\r\na=1\r\nc = 3\r\n; about B\r\n[B]\r\n"},
        {"a replaced key keeps its leading blanks", "[A]\r\n   key  =  old  \r\nz=1\r\n", {{"A", "key", "new"}},
         "[A]\r\n   key = new\r\nz=1\r\n"},
        {"LF-only text, replaced", "[A]\na=1\n[B]\nb=2\n", {{"A", "a", "9"}}, "[A]\na = 9\r\n[B]\nb=2\n"},
        {"LF-only text, added", "[A]\na=1\n[B]\nb=2\n", {{"A", "c", "3"}}, "[A]\na=1\r\nc = 3\r\n[B]\nb=2\n"},
        {"CR-only text", "[A]\ra=1\r[B]\rb=2", {{"B", "c", "3"}, {"A", "a", "0"}},
         "[A]\ra = 0\r\n[B]\rb=2\r\nc = 3\r\n"},
        {"last line without a break", "[A]\r\na=1", {{"A", "b", "2"}}, "[A]\r\na=1\r\nb = 2\r\n"},
        {"last line without a break, replaced", "[A]\r\na=1", {{"A", "a", "5"}}, "[A]\r\na = 5\r\n"},
        {"an empty section", "[A]\r\n[B]\r\n", {{"A", "k", "v"}}, "[A]\r\nk = v\r\n[B]\r\n"},
        {"a header at the very end", "[A]", {{"A", "k", "v"}}, "[A]\r\nk = v\r\n"},
        {"an unclosed header with blanks at the very end", "[A \t", {{"A", "k", "v"}}, "[A \t\r\nk = v\r\n"},
        {"a new section after trailing blank lines", "[A]\r\na=1\r\n\r\n\r\n \t", {{"B", "b", "2"}},
         "[A]\r\na=1\r\n\r\n[B]\r\nb = 2\r\n"},
        {"a shorter value gives bytes back", "[A]\r\nk = a long value\r\nz = 1\r\n", {{"A", "k", ""}},
         "[A]\r\nk = \r\nz = 1\r\n"},
        {"only the first of repeated keys", "[A]\r\nk=1\r\nk=2\r\n", {{"A", "k", "3"}}, "[A]\r\nk = 3\r\nk=2\r\n"},
        {"a key that is a bare line", "[A]\r\nflag\r\n", {{"A", "flag", "on"}}, "[A]\r\nflag = on\r\n"},
    };
    for (const Case& c : cases) {
        CIniText ini;
        if (c.before)
            LoadText(ini, c.before);
        for (const Step& s : c.steps)
            ASSERT_EQ(ini.WriteString(s.section, s.key, s.value), ERR_NOERR) << c.what;
        EXPECT_EQ(SavedText(ini), c.after) << c.what;
        // The data size is the length of the text, not of its memory block, so it must shrink when
        // a shorter value replaces a longer one.
        EXPECT_EQ(ini.GetDataSize(), std::strlen(c.after)) << c.what;
        // Read back only after all steps, which shows that a later write did not damage an earlier
        // one. This works because no case writes the same key twice.
        for (const Step& s : c.steps)
            EXPECT_EQ(Get(ini, s.section, s.key), s.value) << c.what;
    }
}

TEST(IniText, WriteNumberAndLength)
{
    CIniText ini;
    ASSERT_EQ(ini.WriteNumber("N", "neg", -5), ERR_NOERR);
    // The lowest i32 has no positive counterpart in 32 bits, so a writer that simply flipped the
    // sign would fail on this value.
    ASSERT_EQ(ini.WriteNumber("N", "min", INT32_MIN), ERR_NOERR);
    ASSERT_EQ(ini.WriteString("N", "cut", "abcdef", 3), ERR_NOERR);
    EXPECT_EQ(SavedText(ini), "[N]\r\nneg = -5\r\nmin = -2147483648\r\ncut = abc\r\n");
}

// A value (or name) with a line break would add lines or whole sections to
// the files the installer writes.
TEST(IniText, RefusesLineBreaksInWhatItWrites)
{
    const char* before = "[A]\r\nk = v\r\n";
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        i32 length;
    };
    // The first value would read back as a section Evil with a key "run". A key "k=x" would be
    // written as "k=x = v" and read back as "k", since the first equals sign ends the name.
    const Case cases[] = {
        {"A", "k", "x\r\n[Evil]\r\nrun = y", -1}, {"A", "k", "x\n", -1}, {"A", "k", "x\r", -1},
        {"A", "k\nz", "v", -1},                   {"A\r\n[B", "k", "v", -1}, {"New", "k", "ab\ncd", 5},
        // Names that would read back as a header, a comment or another key.
        {"A", "[Evil]", "v", -1}, {"A", ";k", "v", -1}, {"A", "k=x", "v", -1}, {"A", " k", "v", -1},
        {"A", "k\t", "v", -1},   {"A]x", "k", "v", -1},
    };
    for (const Case& c : cases) {
        CIniText ini;
        LoadText(ini, before);
        EXPECT_EQ(ini.WriteString(c.section, c.key, c.value, c.length), INVALIDFORMAT) << c.value;
        // Comparing the whole text shows that the refusal comes before any change: the case with
        // section New must not leave even a header behind.
        EXPECT_EQ(SavedText(ini), before);
    }
    // A break past the given length is not part of the value.
    CIniText ini;
    EXPECT_EQ(ini.WriteString("A", "k", "ab\ncd", 2), ERR_NOERR);
    EXPECT_EQ(Get(ini, "A", "k"), "ab");
}

TEST(IniText, LoadThenSaveKeepsEveryByte)
{
    // The third text needs its explicit length because it holds a NUL. The 16 bytes end at the z,
    // so that text also has no final line break.
    const std::string texts[] = {
        kSample,
        "; mixed breaks\n[A]\r\nx=1\r\r\n\n  y =  2 \t\r[B]\n\n\n;end",
        std::string("[Bin]\r\nv = \x01\x80\xff\0z\r\n", 16),
        "",
    };
    for (const std::string& t : texts) {
        CIniText ini;
        LoadText(ini, t);
        EXPECT_EQ(ini.GetDataSize(), t.size());
        if (t.empty()) {
            EXPECT_TRUE(ini.IsEmpty());
            CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
            f.Write("keep", 4, nullptr);
            EXPECT_EQ(ini.Save(&f), ERR_NOERR);
            EXPECT_EQ(Bytes(f), "keep");  // an empty object writes nothing
        } else {
            EXPECT_EQ(SavedText(ini), t);
        }
    }
}

TEST(IniText, NameLists)
{
    CIniText ini;
    // A line without a name before the equals sign and the header [] are left out of the lists. An
    // empty name would look like the end of the list to a reader and hide the names behind it.
    LoadText(ini, "[One]\r\nalpha=1\r\n;c=2\r\n=nokey\r\nbeta\r\n[Two]\r\n[]\r\n[Three]\r\ngamma=3\r\n");
    char buf[64];
    EXPECT_EQ(ini.GetSectionNames(buf, sizeof buf), ERR_NOERR);
    EXPECT_EQ(List(buf), (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(ini.GetEntryNames("One", buf, sizeof buf), ERR_NOERR);
    EXPECT_EQ(List(buf), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(ini.GetEntryNames("Two", buf, sizeof buf), ERR_NOERR);
    EXPECT_EQ(List(buf), std::vector<std::string>{});
    // The filler proves that a missing section still gets a closed, empty list along with
    // NOTFOUND.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(ini.GetEntryNames("Four", buf, sizeof buf), NOTFOUND);
    EXPECT_EQ(buf[0], 0);

    // Short buffers: the name that does not fit is cut to the room left and
    // the list is closed inside the buffer.
    struct Case {
        u32 size;
        std::vector<std::string> names;
        ERR err;
    };
    // The full list takes 4 + 4 + 6 bytes for the names with their NULs and 1 to close it, 15 in
    // all. Size 8 leaves room for "Tw": 4 + 3 + 1. Size 10 has only a NUL's room for the third
    // name, so that name is dropped and the result equals that of size 9.
    const Case cases[] = {
        {15, {"One", "Two", "Three"}, ERR_NOERR}, {14, {"One", "Two", "Thre"}, BUFFERTOOSMALL},
        {10, {"One", "Two"}, BUFFERTOOSMALL},    {9, {"One", "Two"}, BUFFERTOOSMALL},
        {8, {"One", "Tw"}, BUFFERTOOSMALL},
        {5, {"One"}, BUFFERTOOSMALL},            {2, {}, BUFFERTOOSMALL},
    };
    for (const Case& c : cases) {
        // Eight extra bytes stand behind the size that is passed on, so a write past the end is
        // seen at b[c.size].
        std::vector<char> b(c.size + 8, '#');
        EXPECT_EQ(ini.GetSectionNames(b.data(), c.size), c.err) << c.size;
        EXPECT_EQ(List(b.data()), c.names) << c.size;
        EXPECT_EQ(b[c.size], '#') << c.size;
    }
    CIniText empty;
    std::memset(buf, '#', sizeof buf);
    // An object without any text gives success and an empty list here, unlike a loaded text that
    // lacks the section, which gives NOTFOUND.
    EXPECT_EQ(empty.GetEntryNames("One", buf, sizeof buf), ERR_NOERR);
    EXPECT_EQ(empty.GetSectionNames(buf, sizeof buf), ERR_NOERR);
    EXPECT_EQ(buf[0], 0);
}

// A name with a NUL byte in it cannot be asked for: no list shows it (not
// even cut at the NUL), and the names that are listed are all found.
TEST(IniText, NamesHoldingANulAreNeitherListedNorFound)
{
    using namespace std::string_literals;
    CIniText ini;
    // The s suffix keeps the bytes behind each NUL; a plain literal would end at the first one.
    // The hidden key stands before the real "k", so a comparison that stopped at the NUL would
    // find the wrong line.
    LoadText(ini, "[S]\r\nk\0x = hidden\r\nk = shown\r\n\0 = nul\r\n[T\0U]\r\nt = 1\r\n[V]\r\n"s);
    char buf[64];
    EXPECT_EQ(ini.GetSectionNames(buf, sizeof buf), ERR_NOERR);
    EXPECT_EQ(List(buf), (std::vector<std::string>{"S", "V"}));
    EXPECT_EQ(ini.GetEntryNames("S", buf, sizeof buf), ERR_NOERR);
    EXPECT_EQ(List(buf), (std::vector<std::string>{"k"}));
    EXPECT_EQ(Get(ini, "S", "k"), "shown");
    // The index counts listed names only: "k" has index 0 although the hidden line comes first.
    EXPECT_EQ(ini.GetEntryByIndex("S", 0, buf, sizeof buf), ERR_NOERR);
    EXPECT_STREQ(buf, "k");
    EXPECT_EQ(ini.GetEntryByIndex("S", 1, buf, sizeof buf), NOTFOUND);
    EXPECT_EQ(ini.GetEntryNames("T", buf, sizeof buf), NOTFOUND);

    // A patch's such names are left out of the merge, not written cut.
    CIniText patch, target;
    // The section list is empty but has to be there, because Merge returns NOTFOUND for a patch
    // without one.
    LoadText(patch, "[New Sections]\r\n[S]\r\nk = shown\r\nk\0x = hidden\r\n[T\0U]\r\nt = 1\r\n"s);
    LoadText(target, "[S]\r\n"s);
    ASSERT_EQ(CIniText::Merge(patch, target), ERR_NOERR);
    EXPECT_EQ(SavedText(target), "[S]\r\nk = shown\r\n");
}

// A value ends at its first NUL, as the C string a reader gets does, and
// the blanks before that NUL are its outer blanks: what is read writes back
// and reads again the same (a list merged from a damaged one names nothing
// the damaged one did not).
TEST(IniText, ValuesEndAtTheirFirstNul)
{
    using namespace std::string_literals;
    CIniText ini;
    // The cut at the NUL must come before the trimming. For "x \0 y" the cut leaves "x " and the
    // trim then gives "x"; in the other order the blank would stay.
    LoadText(ini, "[S]\r\na=a\t\0\r\nb = x \0 y\r\nc = \0z\r\nd = p q\t \0\0\r\nn = 12 \0x"s);
    const struct {
        const char* key;
        const char* want;
    } cases[] = {{"a", "a"}, {"b", "x"}, {"c", ""}, {"d", "p q"}, {"n", "12"}};
    for (const auto& c : cases) {
        const std::string got = Get(ini, "S", c.key);
        EXPECT_EQ(got, c.want) << c.key;
        CIniText copy;
        ASSERT_EQ(copy.WriteString("S", c.key, got.c_str()), ERR_NOERR) << c.key;
        EXPECT_EQ(Get(copy, "S", c.key), got) << c.key;
    }
    i32 n = 0;
    EXPECT_EQ(ini.GetNumber("S", "n", &n), ERR_NOERR);
    EXPECT_EQ(n, 12);
}

TEST(IniText, TheOtherReaders)
{
    CIniText ini;
    LoadText(ini,
             "[R]\r\n"
             "colour = 255 , 128,0\r\n"
             "nocomma = 255 128 0\r\n"
             "point = -3, 40\r\n"
             "rect = 1, 2, 30, 40\r\n"
             "size = 10, 20, 5, 1\r\n"
             "bad = 1, x, 3, 4\r\n"
             "list =  first,  second , 3\r\n"
             "byname = Other\r\n"
             "direct = 0x10\r\n"
             "flags = BOLD, ITALICX,  UNDER\r\n"
             "unknown = BOLD, STRIKE\r\n"
             "named = Title, 12, ITALIC, BOLD\r\n"
             "named2 = Title, -1\r\n"
             "[Other]\r\n"
             "ID = 77\r\n");
    u8 rgb[4] = {9, 9, 9, 9};
    EXPECT_EQ(ini.GetColour("R", "colour", rgb), ERR_NOERR);
    // The three numbers are stored in reverse, as bytes 0, 128, 255, followed by a fourth byte set
    // to 0 in place of the 9.
    EXPECT_EQ(ReadU32LE(rgb), 0x00FF8000u);
    EXPECT_EQ(ini.GetColour("R", "nocomma", rgb), INVALIDFORMAT);
    EXPECT_EQ(ini.GetColour("R", "missing", rgb), NOTFOUND);

    i16 x = 0, y = 0;
    EXPECT_EQ(ini.GetPoint("R", "point", &x, &y), ERR_NOERR);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 40);
    TRect r{};
    EXPECT_EQ(ini.GetRect("R", "rect", &r), ERR_NOERR);
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{1, 2, 30, 40}));
    EXPECT_EQ(ini.GetRectSize("R", "size", &r), ERR_NOERR);
    // The last two numbers are a width and a height, and the edges are inclusive: right is 10 + 5
    // - 1 = 14 and bottom is 20 + 1 - 1 = 20.
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{10, 20, 14, 20}));
    EXPECT_EQ(ini.GetRect("R", "bad", &r), INVALIDFORMAT);
    EXPECT_EQ(ini.GetRect("R", "point", &r), INVALIDFORMAT);

    char buf[32];
    // Blanks before an item are dropped, but those before the next comma stay, hence "second "
    // with its blank.
    const std::pair<u32, const char*> items[] = {{0, "first"}, {1, "second "}, {2, "3"}};
    for (auto [i, want] : items) {
        EXPECT_EQ(ini.GetListItem("R", "list", i, buf, sizeof buf), ERR_NOERR);
        EXPECT_STREQ(buf, want);
    }
    EXPECT_EQ(ini.GetListItem("R", "list", 3, buf, sizeof buf), NOTFOUND);
    i32 n = 0;
    EXPECT_EQ(ini.GetListNumber("R", "list", 2, &n), ERR_NOERR);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ini.GetListNumber("R", "list", 0, &n), INVALIDFORMAT);

    // A value that is a number is the id itself; otherwise it names a section whose ID entry is
    // read, here 77 from [Other].
    EXPECT_EQ(ini.GetId("R", "byname", &n), ERR_NOERR);
    EXPECT_EQ(n, 77);
    EXPECT_EQ(ini.GetId("R", "direct", &n), ERR_NOERR);
    EXPECT_EQ(n, 16);
    EXPECT_EQ(ini.GetId("R", "list", &n), NOTFOUND);  // names a section that does not exist

    // The null name ends the table. A table name also matches as the beginning of a word, so
    // ITALICX counts as ITALIC and the sum is 1 + 2 + 8 = 11.
    const TIniFlag table[] = {{"BOLD", 1}, {"ITALIC", 2}, {"UNDER", 8}, {nullptr, 0}};
    u32 flags = 0;
    EXPECT_EQ(ini.GetFlags("R", "flags", table, &flags), ERR_NOERR);
    EXPECT_EQ(flags, 11u);
    EXPECT_EQ(ini.GetFlags("R", "unknown", table, &flags), INI_UNKNOWNFLAG);
    i16 size = 0;
    EXPECT_EQ(ini.GetNamedFlags("R", "named", buf, sizeof buf, &size, table, &flags), ERR_NOERR);
    EXPECT_STREQ(buf, "Title");
    EXPECT_EQ(size, 12);
    EXPECT_EQ(flags, 3u);
    EXPECT_EQ(ini.GetNamedFlags("R", "named2", buf, sizeof buf, &size, table, &flags), ERR_NOERR);
    EXPECT_EQ(size, -1);
    // Without flag words the result is set to 0, not left at the 3 from the call before.
    EXPECT_EQ(flags, 0u);

    EXPECT_EQ(ini.GetEntryByIndex("R", 2, buf, sizeof buf), ERR_NOERR);
    EXPECT_STREQ(buf, "point");
    EXPECT_EQ(ini.GetEntryByIndex("Other", 1, buf, sizeof buf), NOTFOUND);
    EXPECT_EQ(ini.Reserved1(0), ERR_NOTIMPLEMENTED);
    EXPECT_EQ(ini.Reserved2(1, 2), ERR_NOTIMPLEMENTED);
}

TEST(IniText, Merge)
{
    const std::string big(12000, 'v');  // longer than the original 10,240-byte buffer
    CIniText patch, target;
    // Each section takes another way through Merge. Fresh is listed as new and absent from the
    // target, so it is simply added. Old is listed but present: it is merged and marked PRB_SNE.
    // Kept is unlisted and present, so its keys are replaced or added. Lost is unlisted and
    // absent: it is created with the PRB_SE mark ahead of its entries. The list section itself is
    // not copied.
    LoadText(patch, "[New Sections]\r\nFresh=1\r\nOld=1\r\n"
                    "[Fresh]\r\nf = 1\r\n"
                    "[Old]\r\no = 2\r\n"
                    "[Kept]\r\nk = new\r\nadded = 3\r\n"
                    "[Lost]\r\nl = 4\r\n");
    ASSERT_EQ(patch.WriteString("Kept", "big", big.c_str()), ERR_NOERR);
    LoadText(target, "[Old]\r\no = 1\r\n\r\n[Kept]\r\nk = old\r\n");
    ASSERT_EQ(CIniText::Merge(patch, target), ERR_NOERR);
    EXPECT_EQ(SavedText(target), "[Old]\r\no = 2\r\nPRB_SNE = Should not exist\r\n\r\n"
                                 "[Kept]\r\nk = new\r\nadded = 3\r\nbig = " + big + "\r\n\r\n"
                                 "[Fresh]\r\nf = 1\r\n\r\n"
                                 "[Lost]\r\nPRB_SE = Should exist\r\nl = 4\r\n");

    CIniText noList;
    LoadText(noList, "[Kept]\r\nk = 1\r\n");
    EXPECT_EQ(CIniText::Merge(noList, target), NOTFOUND);
}

TEST(IniText, BlockFollowsTheCapacityRule)
{
    // The counter is global, so only the difference from this starting value belongs to the
    // object.
    const u32 start = g_dwHandleMemUsed;
    CIniText ini;
    // The capacity is the next multiple of 2048 above the size, never equal to it: 2047 fits in
    // 2048, but 2048 needs 4096, and 6000 needs 3 * 2048 = 6144. Going down to 100 gives memory
    // back.
    const std::pair<u32, u32> steps[] = {{1, 2048}, {2047, 2048}, {2048, 4096}, {6000, 6144}, {100, 2048}};
    for (auto [size, capacity] : steps) {
        ASSERT_EQ(ini.Resize(size), ERR_NOERR);
        EXPECT_EQ(g_dwHandleMemUsed - start, capacity) << size;
        EXPECT_EQ(ini.GetDataSize(), size);
    }
    ASSERT_EQ(ini.Resize(0), ERR_NOERR);
    EXPECT_TRUE(ini.IsEmpty());
    EXPECT_EQ(g_dwHandleMemUsed, start);
}

TEST(IniText, FailedAllocationsLeaveTheText)
{
    const u32 limit = g_dwHandleMemLimit;
    // 100 spare bytes are less than the smallest block of 2048, so the first allocation fails. The
    // checks made under the limit are EXPECTs, which do not leave the test, so the global limit is
    // put back even if one fails.
    g_dwHandleMemLimit = g_dwHandleMemUsed + 100;
    CIniText ini;
    EXPECT_EQ(ini.WriteString("A", "k", "v"), ALLOCFAIL);
    EXPECT_TRUE(ini.IsEmpty());
    g_dwHandleMemLimit = limit;

    LoadText(ini, "[A]\r\nk = v\r\n");
    g_dwHandleMemLimit = g_dwHandleMemUsed + 100;
    // The loaded text fits in 2048 bytes, while 3000 more characters need 4096. Growing fails, and
    // the old value must survive.
    EXPECT_EQ(ini.WriteString("A", "k", std::string(3000, 'x').c_str()), REALLOCFAIL);
    g_dwHandleMemLimit = limit;
    EXPECT_EQ(SavedText(ini), "[A]\r\nk = v\r\n");
}

// Python's configparser reads what our writer wrote where its rules agree.
TEST(IniText, ConfigparserReadsOurFiles)
{
    CIniText ini;
    LoadText(ini, "; made by hand\r\n[Paths]\r\nTarget=C:\\Games\r\n");
    // Volume in Main is written twice and must end as 80 in a single line, since configparser by
    // default rejects repeated keys. The section "main" must stay apart from "Main".
    const char* writes[][3] = {
        {"Paths", "Target", "D:\\Play Time\\"},
        {"Paths", "Cd", "E:\\"},
        {"Main", "Volume", "75"},
        {"Main", "Semi", "a;b ; c"},
        {"Main", "Mixed Case", "Value = with equals"},
        {"main", "Volume", "5"},
        {"Empty", "Nothing", ""},
        {"Main", "Volume", "80"},
    };
    for (auto& w : writes)
        ASSERT_EQ(ini.WriteString(w[0], w[1], w[2]), ERR_NOERR);

    testsupport::TempDir dir;
    const std::string file = dir.path + "/ours.ini", out = dir.path + "/peer.txt";
    {
        // Binary mode keeps the CR LF breaks as Save wrote them, and the inner block closes the
        // file before Python opens it.
        std::ofstream f(file, std::ios::binary);
        f << SavedText(ini);
    }
    const std::string script = std::string(TEST_DATA_DIR) + "/initext/configparser_dump.py";
    ASSERT_EQ(testsupport::RunProgram({"python3", script, file}, {}, 60000, out), 0)
        << "python3 is needed (scripts/test.sh installs it): " << script;
    std::ifstream in(out, std::ios::binary);
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Our own view in the same form.
    std::vector<std::string> lines;
    char sections[256], keys[256];
    ASSERT_EQ(ini.GetSectionNames(sections, sizeof sections), ERR_NOERR);
    for (const std::string& s : List(sections)) {
        ASSERT_EQ(ini.GetEntryNames(s.c_str(), keys, sizeof keys), ERR_NOERR);
        for (const std::string& k : List(keys))
            lines.push_back(s + "\t" + k + "\t" + Get(ini, s.c_str(), k.c_str()));
    }
    // Sorting makes the comparison independent of the order in the file, where "Paths" comes
    // before "Main".
    std::sort(lines.begin(), lines.end());
    std::string ours;
    for (const std::string& l : lines)
        ours += l + "\n";
    EXPECT_EQ(ours, theirs);
    // Equal dumps could share the same gap, so two lines are also looked for by themselves: one
    // with an equals sign in its value and one from the lower-case section.
    EXPECT_NE(theirs.find("Main\tMixed Case\tValue = with equals\n"), std::string::npos);
    EXPECT_NE(theirs.find("main\tVolume\t5\n"), std::string::npos);
}

}  // namespace
