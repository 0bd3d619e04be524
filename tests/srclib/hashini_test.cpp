/*
 * Checks CHashIni through its public calls. Most tests pass text in through a memory file with
 * ReadText, query or change the table, and compare the exact bytes that Written gets back. The
 * HashIniFiles tests go through the file layer to a RAM disk whose rename behaviour and quota they
 * set, or to a file object that fails on purpose. The HashIniHostFiles tests save real files in a
 * temporary directory, kill a child process during its saves, and let a Python script parse the
 * result. Both fixtures start the file layer before a test loads or saves by path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "ramdisk.h"
#include "srclib/core/primitives.h"
#include "srclib/data/hashini.h"
#include "srclib/files/memfile.h"
#include "srclib/files/winfile.h"
#include "support/filelayer.h"
#include "support/runprog.h"
#include "support/testsupport.h"

namespace {

using ramdisk::CRamDisk;

// Opens in binary so that CR and LF bytes arrive unchanged, which the line-end rules depend on. A
// missing fixture fails the test but does not stop it, because a function that returns a value
// cannot use ASSERT; the caller then goes on with an empty string.
std::string ReadFixture(const char* name)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/hashini/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name << " (tests/data/hashini/make_fixtures.py makes it)";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A memory file holding the text, for Read.
CMemFile* TextFile(const std::string& text)
{
    auto* f = new CMemFile(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    // An empty text leaves the file at size zero without a write, so the empty-file cases do not
    // depend on how Write treats a count of zero.
    if (!text.empty()) {
        EXPECT_EQ(f->Write(text.data(), static_cast<u32>(text.size()), nullptr), ERR_NOERR);
    }
    // The write moved the file position to the end. Without going back to the start, Read would
    // find no text.
    f->Seek(0, 0);
    return f;
}

void ReadText(CHashIni& ini, const std::string& text)
{
    // TextFile passes ownership to its caller, so the file is deleted here. Tests query the table
    // after that, so it must not point into the file.
    CMemFile* f = TextFile(text);
    EXPECT_EQ(ini.Read(f), ERR_NOERR);
    delete f;
}

// Returns exactly what Write produces. ReadAt takes an absolute offset, so the position that Write
// leaves behind does not matter, and the string keeps its length even if it holds zero bytes.
std::string Written(CHashIni& ini)
{
    CMemFile f(0, 0, 0xFFFFFFFF, 0x400, TRUE);
    EXPECT_EQ(ini.Write(&f), ERR_NOERR);
    std::string out(f.GetSize(), '\0');
    if (!out.empty()) {
        EXPECT_EQ(f.ReadAt(out.data(), 0, f.GetSize(), nullptr), ERR_NOERR);
    }
    return out;
}

TEST(HashIni, HandWrittenFileIsReadAndWrittenBackByTheRules)
{
    CHashIni ini(10, 100);
    ReadText(ini, ReadFixture("handwritten.ini"));
    std::string expected = ReadFixture("handwritten.expected");
    EXPECT_EQ(Written(ini), expected);

    struct Case {
        const char* section;
        const char* key;
        const char* value;  // null: not found
    } cases[] = {
        {"main", "TITLE", "My Game"},
        {"Main", "volume", "90"},  // the one read last
        {"Main", "Speed", "fast"},
        {"Main", "NoValue", ""},
        {"Main", "Path", "C:\\Games\\Product\\"},
        {"Main", "orphan", nullptr},  // before the first section: dropped
        {"Main", "", nullptr},        // comment lines are not keys
        {" Spaced Name ", "Last", "no line end"},
        {"Spaced Name", "Last", nullptr},  // section names keep their blanks
        {"Long", "Key", "value with = sign"},
        {"Empty", "x", nullptr},
        {"Nowhere", "x", nullptr},
    };
    // A null value in a case means that GetString must return null, while an empty string means
    // that the key exists without text. The two results must stay apart, as NoValue and orphan
    // show.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const char* v = ini.GetString(c.section, c.key);
        if (c.value)
            EXPECT_STREQ(v, c.value);
        else
            EXPECT_EQ(v, nullptr);
    }
    const char* text = ini.GetString("Long", "Text");
    ASSERT_NE(text, nullptr);
    // One line gives at most 1023 characters to an entry. The key Text and its equals sign take 5
    // of them, which leaves 1018 for the value.
    EXPECT_EQ(std::string(text).size(), 1023u - 5);

    // What we write reads back to the same text.
    CHashIni again(10, 100);
    ReadText(again, expected);
    EXPECT_EQ(Written(again), expected);
}

TEST(HashIni, LineEndsAndTheLastLine)
{
    // The expected outputs show the writer's layout: each line ends in CR LF and each section is
    // followed by one blank line, so an entry k=v at the end gives "k=v\r\n\r\n". Blank input
    // lines vanish, and CR alone ends a line too. A first header on an unterminated last line
    // yields nothing, while a later header there still opens its section. In the limit case 1021
    // letters plus "=v" make 1023 characters, the longest line that stays in one piece.
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"last line without end", "[A]\nk=v", "[A]\r\nk=v\r\n\r\n"},
        {"cr only", "[A]\rk=1\r\r\rj=2\r", "[A]\r\nk=1\r\nj=2\r\n\r\n"},
        {"header as unterminated last line", "x=1\r\n[A]", ""},
        {"later header as last line", "[A]\n[B]", "[A]\r\n\r\n[B]\r\n\r\n"},
        {"empty file", "", ""},
        {"only blank lines", "\r\n\r\n\n", ""},
        {"comment only header", "[A];c\n", "[A] ;c\r\n\r\n"},
        {"empty comment is no comment", "[A] ;\nk=v ;\n", "[A]\r\nk=v\r\n\r\n"},
        {"value on a header line", "[A]=ignored ;kept\n", "[A] ;kept\r\n\r\n"},
        {"key without equals", "[A]\n  bare key  ;c\n", "[A]\r\nbare key= ;c\r\n\r\n"},
        {"not a header", "[A]\n[x]y=1\n", "[A]\r\n[x]y=1\r\n\r\n"},
        {"empty key, no comment", "[A]\n = v\n", "[A]\r\n\r\n"},
        {"line of exactly the limit", "[A]\n" + std::string(1021, 'k') + "=v\n",
         "[A]\r\n" + std::string(1021, 'k') + "=v\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new table, so nothing read in one case can show up in the output of the
        // next.
        CHashIni ini(5, 5);
        ReadText(ini, c.in);
        EXPECT_EQ(Written(ini), c.out);
    }
}

// Pins what happens beyond 1023 characters: the line becomes two entries, and the character at the
// split belongs to neither. Neither piece contains an equals sign, so each is a key without a
// value.
TEST(HashIni, LongLinesSplitAndLoseOneCharacter)
{
    std::string line;
    // Neighbouring characters differ, so a piece that starts one place too early or too late
    // cannot compare equal.
    for (int i = 0; i < 1100; ++i)
        line += static_cast<char>('a' + i % 26);
    CHashIni ini(5, 5);
    ReadText(ini, "[A]\n" + line + "\n");
    THashIniEntry* e = ini.GetFirstEntryOf("A");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(ini.GetEntryName(e)), line.substr(0, 1023));
    e = ini.GetNextEntry(e);
    ASSERT_NE(e, nullptr);
    // Characters 0 to 1022 went to the first entry and number 1023 is lost. The second entry
    // starts at 1024 and holds the remaining 76 of the 1100.
    EXPECT_EQ(std::string(ini.GetEntryName(e)), line.substr(1024));
    EXPECT_EQ(ini.GetNextEntry(e), nullptr);
}

// The pairs 0xC4 and 0xE4, and '[' and '{', differ by 0x20 just as 'A' and 'a' do. Case folding
// that only flips that bit, without checking for the range A to Z, would wrongly treat them as
// equal.
TEST(HashIni, NamesIgnoreTheCaseOfAsciiLettersOnly)
{
    CHashIni ini(3, 3);
    ASSERT_EQ(ini.SetString("Sect", "Key", "1"), ERR_NOERR);
    ASSERT_EQ(ini.SetString("S", "\xC4", "upper a-umlaut"), ERR_NOERR);
    ASSERT_EQ(ini.SetString("S", "[", "bracket"), ERR_NOERR);
    EXPECT_STREQ(ini.GetString("SECT", "kEY"), "1");
    EXPECT_STREQ(ini.GetString("sect", "key"), "1");
    EXPECT_STREQ(ini.GetString("s", "\xC4"), "upper a-umlaut");
    EXPECT_EQ(ini.GetString("S", "\xE4"), nullptr);
    EXPECT_EQ(ini.GetString("S", "{"), nullptr);
    // An equal key in another section is another entry.
    EXPECT_EQ(ini.GetString("S", "Key"), nullptr);
}

TEST(HashIni, GetIntReadsSignsHexAndStopsAtTheFirstStranger)
{
    // Leading blanks are skipped, then come an optional sign and an optional lower-case 0x.
    // Reading stops at the first character that is no digit of the base, and INVALIDFORMAT reports
    // it, but the value read so far is still stored. So "0xfg" gives 15, "0X1F" gives 0 because it
    // stops at the X, and the blank after "42 " counts as a stranger too. No digits at all, as in
    // "+" or an empty text, give 0 without an error.
    struct Case {
        const char* text;
        i32 value;
        ERR err;
    } cases[] = {
        {"0x1F", 31, ERR_NOERR},
        {"0X1F", 0, INVALIDFORMAT},
        {"-12abc", -12, INVALIDFORMAT},
        {"+", 0, ERR_NOERR},
        {"", 0, ERR_NOERR},
        {"  \t42", 42, ERR_NOERR},
        {"42 ", 42, INVALIDFORMAT},
        {"-0x10", -16, ERR_NOERR},
        {"0xfg", 15, INVALIDFORMAT},
        {"0xABCDEF01", static_cast<i32>(0xABCDEF01), ERR_NOERR},
        {"4294967295", -1, ERR_NOERR},  // wraps like a 32-bit register
        {"2147483648", INT32_MIN, ERR_NOERR},
    };
    CHashIni ini(3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(ini.SetString("N", "v", c.text), ERR_NOERR);
        // No case expects 777, so the check below proves that GetInt stores a value even when it
        // returns INVALIDFORMAT.
        i32 v = 777;
        EXPECT_EQ(ini.GetInt("N", "v", &v), c.err);
        EXPECT_EQ(v, c.value);
    }
    // For a key that is not there the caller's variable stays as it was, so a default can be put
    // into it before the call.
    i32 v = 5;
    EXPECT_EQ(ini.GetInt("N", "missing", &v), NOTFOUND);
    EXPECT_EQ(v, 5);

    // The smallest i32 has no positive counterpart in 32 bits, so code that negates before it
    // prints the digits would overflow here.
    ASSERT_EQ(ini.SetInt("N", "neg", INT32_MIN), ERR_NOERR);
    EXPECT_STREQ(ini.GetString("N", "neg"), "-2147483648");
}

TEST(HashIni, GetStringCopyIsBoundedAndAlwaysTerminated)
{
    CHashIni ini(3, 3);
    ASSERT_EQ(ini.SetString("S", "k", "abcdef"), ERR_NOERR);
    // The size counts the terminator, so 4 bytes hold "abc" and a zero. Text shorter than the size
    // is filled up with zeros to the full size, as the case of 10 shows, and bytes beyond the size
    // are not touched. Size 0 has no room even for the terminator, so the call fails and writes
    // nothing.
    struct Case {
        i32 size;
        ERR err;
        std::string buf;  // the whole buffer of 10 bytes after the call
    } cases[] = {
        {4, ERR_NOERR, std::string("abc\0XXXXXX", 10)},
        {10, ERR_NOERR, std::string("abcdef\0\0\0\0", 10)},
        {7, ERR_NOERR, std::string("abcdef\0XXX", 10)},
        {1, ERR_NOERR, std::string("\0XXXXXXXXX", 10)},
        {0, ERR_UNKNOWN, std::string(10, 'X')},
        {-1, BADPARAMS, std::string(10, 'X')},  // never a copy without bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buf[10];
        std::fill(buf, buf + 10, 'X');
        EXPECT_EQ(ini.GetStringCopy("S", "k", buf, c.size), c.err);
        // Both strings are built with an explicit length of 10, so the comparison covers the bytes
        // after the first zero as well.
        EXPECT_EQ(std::string(buf, 10), c.buf);
    }
    char buf[4] = "XX";
    EXPECT_EQ(ini.GetStringCopy("S", "missing", buf, 4), NOTFOUND);
    EXPECT_EQ(ini.GetStringCopy("S", "k", nullptr, 4), ERR_UNKNOWN);
}

// Runs one table through replacing, appending, inserting and deleting, and compares the whole text
// after each group, so a change in the wrong place shows as well as a missing one.
TEST(HashIni, ChangesKeepPlacesAndComments)
{
    CHashIni ini(3, 3);
    ReadText(ini, "[A] ;sa\na=1 ;ca\nb=2\n;note\nc=3\n[B]\nx=1\n");

    ASSERT_EQ(ini.SetString("a", "A", "one"), ERR_NOERR);  // in place, comment kept
    ASSERT_EQ(ini.SetInt("A", "c", -3), ERR_NOERR);
    ASSERT_EQ(ini.SetString("A", "d", "new"), ERR_NOERR);  // appended to its section
    // This pointer is used again after further changes to the table, so entries must stay where
    // they are in memory while others are added.
    THashIniEntry* before = ini.FindEntry("A", "b");
    // The last argument names the entry to insert in front of; null appends to the section. Unlike
    // SetString, SetEntry adds an entry even if the key exists, which is how the second b comes
    // about in the next call.
    ASSERT_EQ(ini.SetEntry("A", "ins", "v", "ci", before), ERR_NOERR);
    ASSERT_EQ(ini.SetEntry("A", "b", "dup", nullptr, nullptr), ERR_NOERR);  // the old b stays
    ASSERT_EQ(ini.SetString("C", "k", "v"), ERR_NOERR);  // new section at the end
    EXPECT_EQ(ini.SetEntry("B", "k", "v", nullptr, before), BADPARAMS);  // before is in A
    // The replaced entry takes the key's spelling from the call, so a=1 becomes A=one, while the
    // section header keeps its own spelling although the call named it in lower case. The refused
    // call left nothing behind in section B.
    EXPECT_EQ(Written(ini), "[A] ;sa\r\n"
                            "A=one ;ca\r\n"
                            "ins=v ;ci\r\n"
                            "b=2\r\n"
                            ";note\r\n"
                            "c=-3\r\n"
                            "d=new\r\n"
                            "b=dup\r\n"
                            "\r\n"
                            "[B]\r\nx=1\r\n\r\n"
                            "[C]\r\nk=v\r\n\r\n");
    // With two equal keys a lookup finds the one added last, the same rule as for keys repeated in
    // a file.
    EXPECT_STREQ(ini.GetString("A", "b"), "dup");

    // Deleting the newer of two equal keys uncovers the older one.
    ASSERT_EQ(ini.DeleteEntry("A", "B"), ERR_NOERR);
    EXPECT_STREQ(ini.GetString("A", "b"), "2");
    EXPECT_EQ(ini.DeleteEntry("A", "nothing"), NOTFOUND);
    ASSERT_EQ(ini.DeleteSection("b"), ERR_NOERR);
    EXPECT_EQ(ini.DeleteSection("b"), NOTFOUND);
    EXPECT_EQ(ini.GetString("B", "x"), nullptr);
    // Only the newer b is gone and the older one keeps its place. Section B has left with its
    // entry, and C follows A directly.
    EXPECT_EQ(Written(ini), "[A] ;sa\r\nA=one ;ca\r\nins=v ;ci\r\nb=2\r\n;note\r\nc=-3\r\nd=new\r\n\r\n"
                            "[C]\r\nk=v\r\n\r\n");
}

// The hard case for unlinking from a hash chain is a node with equal keys on both sides.
// RemoveEntry must take out the node it was given, not the first one whose name matches.
TEST(HashIni, RemovingOneOfManyEqualKeysTakesExactlyThatOne)
{
    CHashIni ini(1, 1);  // one bucket: every node shares one chain
    // The values count up from 0 to 39, so the value of k tells which of the equal keys a lookup
    // found. The other keys stand between them in the same chain.
    std::string text = "[S]\n";
    for (int i = 0; i < 40; ++i)
        text += "k=" + std::to_string(i) + "\nother" + std::to_string(i) + "=x\n";
    ReadText(ini, text);
    // Remove the even ones, oldest first; the newest left is always found.
    std::vector<THashIniEntry*> ks;
    // Enumeration follows the order of the text, so ks[i] is the entry with value i. The removals
    // below depend on that.
    for (THashIniEntry* e = ini.GetFirstEntryOf("S"); e; e = ini.GetNextEntry(e))
        if (std::string(ini.GetEntryName(e)) == "k")
            ks.push_back(e);
    ASSERT_EQ(ks.size(), 40u);
    // The stored pointers are used one after another, so removing an entry must not move or free
    // those that remain.
    for (int i = 0; i < 40; i += 2)
        ini.RemoveEntry(ks[i]);
    EXPECT_STREQ(ini.GetString("S", "k"), "39");
    // With 39 gone the newest left is 37, because 38 was among the even ones removed before.
    ini.RemoveEntry(ks[39]);
    EXPECT_STREQ(ini.GetString("S", "k"), "37");
    // This key lies in the same chain as all the removed nodes and must still be reachable.
    EXPECT_STREQ(ini.GetString("S", "other0"), "x");
    ini.RemoveSection(ini.FindSection("S"));  // entries and all
    EXPECT_EQ(ini.GetFirstSection(), nullptr);
    EXPECT_EQ(ini.GetString("S", "k"), nullptr);
}

TEST(HashIni, EnumerationAcceptsNull)
{
    // On a new table each enumeration call takes null and gives null back. A caller can therefore
    // pass one result straight to the next call, and a loop over an unknown section simply does
    // not run.
    CHashIni ini(3, 3);
    EXPECT_EQ(ini.GetNextSection(nullptr), nullptr);
    EXPECT_EQ(ini.GetFirstEntry(nullptr), nullptr);
    EXPECT_EQ(ini.GetFirstEntryOf("none"), nullptr);
    EXPECT_EQ(ini.GetNextEntry(nullptr), nullptr);
    EXPECT_EQ(ini.GetSectionName(nullptr), nullptr);
    EXPECT_EQ(ini.GetEntryName(nullptr), nullptr);
    EXPECT_EQ(ini.GetEntryValue(nullptr), nullptr);
    EXPECT_EQ(ini.Read(nullptr), BADPARAMS);
    EXPECT_EQ(ini.Write(nullptr), BADPARAMS);

    // A comment line is an entry of its own with an empty name, so code that wants only keys must
    // skip those, as OurView does.
    ReadText(ini, "[One]\n;c\nk=v\n[Two]\n");
    THashIniSection* s = ini.GetFirstSection();
    EXPECT_STREQ(ini.GetSectionName(s), "One");
    THashIniEntry* e = ini.GetFirstEntry(s);
    EXPECT_STREQ(ini.GetEntryName(e), "");  // the comment line
    e = ini.GetNextEntry(e);
    EXPECT_STREQ(ini.GetEntryName(e), "k");
    EXPECT_STREQ(ini.GetEntryValue(e), "v");
    s = ini.GetNextSection(s);
    EXPECT_STREQ(ini.GetSectionName(s), "Two");
    EXPECT_EQ(ini.GetNextSection(s), nullptr);
}

// These readers all split one value at commas and allow blanks around the items. They differ in
// how many items they take and in how they report a wrong one.
TEST(HashIni, CommaLists)
{
    CHashIni ini(3, 3);
    ReadText(ini, "[L]\n"
                  "colour=255, 128,0\n"
                  "badcolour=1,2\n"
                  "bigcolour=256,0,0\n"
                  "point=-4, 5\n"
                  "rect=0x10,2,30,40\n"
                  "rectwh=10,20,5,6\n"
                  "badrect=1,2,3,4,5\n"
                  "flags=A, C\n"
                  "noflags=\n"
                  "badflags=A,Z\n"
                  "holeflags=A,,C\n"
                  "named=Button, 7, B,C\n"
                  "list=alpha, -2 ,x3\n"
                  "id=12\n"
                  "idref=Other\n"
                  "[Other]\nID=0x20\n");
    // The nines show that all four bytes are written, the last one with 0. The order is turned
    // round: the text 255, 128, 0 ends up as 0, 128, 255, 0.
    u8 colour[4] = {9, 9, 9, 9};
    EXPECT_EQ(ini.GetColor("L", "colour", colour), ERR_NOERR);
    EXPECT_EQ(std::vector<u8>(colour, colour + 4), (std::vector<u8>{0, 128, 255, 0}));
    EXPECT_EQ(ini.GetColor("L", "badcolour", colour), INVALIDFORMAT);
    EXPECT_EQ(ini.GetColor("L", "bigcolour", colour), INVALIDFORMAT);
    // A key that is missing gives NOTFOUND, while a wrong count of numbers or a number above 255
    // gives INVALIDFORMAT.
    EXPECT_EQ(ini.GetColor("L", "none", colour), NOTFOUND);

    i16 point[2] = {};
    EXPECT_EQ(ini.GetPoint("L", "point", point), ERR_NOERR);
    EXPECT_EQ(point[0], -4);
    EXPECT_EQ(point[1], 5);

    u16 rect[4] = {};
    EXPECT_EQ(ini.GetRect("L", "rect", rect), ERR_NOERR);
    EXPECT_EQ(std::vector<u16>(rect, rect + 4), (std::vector<u16>{16, 2, 30, 40}));
    // The text holds a corner and a size, the result two corners with the last one inside: 10 + 5
    // - 1 = 14 and 20 + 6 - 1 = 25.
    EXPECT_EQ(ini.GetRectWH("L", "rectwh", rect), ERR_NOERR);
    EXPECT_EQ(std::vector<u16>(rect, rect + 4), (std::vector<u16>{10, 20, 14, 25}));
    EXPECT_EQ(ini.GetRect("L", "badrect", rect), INVALIDFORMAT);

    // The entry with a null name ends the table; the readers get no count.
    static const TIniFlag table[] = {{"A", 1}, {"B", 2}, {"C", 4}, {nullptr, 0}};
    u32 flags = 99;
    EXPECT_EQ(ini.GetFlags("L", "flags", table, &flags), ERR_NOERR);
    // A and C together are 1 | 4 = 5.
    EXPECT_EQ(flags, 5u);
    // An empty value is a valid list without flags, so the 5 from the call before must be
    // overwritten with 0.
    EXPECT_EQ(ini.GetFlags("L", "noflags", table, &flags), ERR_NOERR);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(ini.GetFlags("L", "badflags", table, &flags), NOTINLIST);
    // An empty item between two commas is an error of form, unlike the unknown name Z above, which
    // is well formed but not in the table.
    EXPECT_EQ(ini.GetFlags("L", "holeflags", table, &flags), INVALIDFORMAT);

    char name[4];
    i32 number = 0;
    // The first item is the name, the second the number, and the rest are flags. B and C give 2 |
    // 4 = 6.
    EXPECT_EQ(ini.GetNameAndFlags("L", "named", name, sizeof name, &number, table, &flags), ERR_NOERR);
    EXPECT_STREQ(name, "But");  // cut to the buffer
    EXPECT_EQ(number, 7);
    EXPECT_EQ(flags, 6u);

    i32 n = 0;
    // Items are counted from 0, so index 1 is the "-2" with its blanks stripped. Index 2 exists
    // but is no number, and index 3 lies behind the end, hence the two different errors below.
    EXPECT_EQ(ini.GetListNumber("L", "list", 1, &n), ERR_NOERR);
    EXPECT_EQ(n, -2);
    EXPECT_EQ(ini.GetListNumber("L", "list", 2, &n), INVALIDFORMAT);
    EXPECT_EQ(ini.GetListNumber("L", "list", 3, &n), NOTFOUND);
    char text[8];
    EXPECT_EQ(ini.GetListText("L", "list", 0, text, sizeof text), ERR_NOERR);
    EXPECT_STREQ(text, "alpha");
    EXPECT_EQ(ini.GetListText("L", "list", 2, text, sizeof text), ERR_NOERR);
    EXPECT_STREQ(text, "x3");

    EXPECT_EQ(ini.GetId("L", "id", &n), ERR_NOERR);
    EXPECT_EQ(n, 12);
    // The value Other is no number, so it is taken as a section name, and the ID entry of that
    // section supplies the result: 0x20 is 32.
    EXPECT_EQ(ini.GetId("L", "idref", &n), ERR_NOERR);
    EXPECT_EQ(n, 32);
    EXPECT_EQ(ini.GetId("L", "list", &n), NOTFOUND);  // names no section
}

// ---- files ------------------------------------------------------------------

class HashIniFiles : public ::testing::Test {
protected:
    // The layer must be started before anything can be mounted. The empty prefix makes the RAM
    // disk answer for plain names such as Tool.ini.
    void SetUp() override
    {
        FSInit(4);
        ASSERT_EQ(FSMount("", disk, 0), ERR_NOERR);
    }
    // Closing the layer also deletes the mounted disk, so the fixture must not delete it itself.
    void TearDown() override { FSDone(); }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (auto& f : disk->files)
            names.push_back(f.first);
        return names;
    }
    // After the mount the file layer owns the disk. The tests keep this pointer to set quota and
    // rename mode and to see the files directly, and must not use it after FSDone.
    CRamDisk* disk = new CRamDisk;
};

TEST_F(HashIniFiles, LoadAndSaveThroughTheFileLayer)
{
    disk->Put("Tool.ini", "[main]\nSlow=1\n");
    CHashIni ini(10, 10);
    ASSERT_EQ(ini.Load("Tool.ini"), ERR_NOERR);
    EXPECT_STREQ(ini.GetString("MAIN", "slow"), "1");
    ASSERT_EQ(ini.SetString("main", "Slow", "0"), ERR_NOERR);

    // Saving must end in the same result whether a rename refuses an existing target, replaces it,
    // or is not offered at all.
    for (auto mode : {CRamDisk::RenameMode::RefuseExisting, CRamDisk::RenameMode::Replace,
                      CRamDisk::RenameMode::Missing}) {
        SCOPED_TRACE(static_cast<int>(mode));
        disk->renameMode = mode;
        // Puts an old file back in each round, so that every mode meets an existing target.
        disk->Put("Tool.ini", "old");
        EXPECT_EQ(ini.Save("Tool.ini"), ERR_NOERR);
        EXPECT_EQ(disk->Text("Tool.ini"), "[main]\r\nSlow=0\r\n\r\n");
        EXPECT_EQ(Names(), std::vector<std::string>{"Tool.ini"});  // nothing left beside it
    }
    // Here the target does not exist yet, so a save must not depend on an old file being there.
    disk->renameMode = CRamDisk::RenameMode::RefuseExisting;
    EXPECT_EQ(ini.Save("fresh.ini"), ERR_NOERR);
    EXPECT_EQ(disk->Text("fresh.ini"), "[main]\r\nSlow=0\r\n\r\n");

    // A load that finds no file must not empty the table: the entry set before it is still there.
    CHashIni missing(3, 3);
    missing.SetString("keep", "k", "v");
    EXPECT_EQ(missing.Load("nothing.ini"), FILENOTFOUND);
    EXPECT_STREQ(missing.GetString("keep", "k"), "v");
}

TEST_F(HashIniFiles, AFullDiskLeavesTheOldFileWholeAndSaysSo)
{
    std::string old = "[main]\r\nSlow=1\r\nLanguage=English\r\n\r\n";
    CHashIni ini(10, 10);
    ReadText(ini, old);
    // The new text needs more than 3000 bytes while the quota below leaves 1000, so writing it
    // must fail part way.
    std::string big(3000, 'x');
    ASSERT_EQ(ini.SetString("main", "Notes", big.c_str()), ERR_NOERR);
    for (auto mode : {CRamDisk::RenameMode::RefuseExisting, CRamDisk::RenameMode::Replace}) {
        disk->renameMode = mode;
        disk->Put("Tool.ini", old);
        // Taken after the old file was put back, so the 1000 free bytes come on top of what that
        // file uses.
        disk->quota = disk->Used() + 1000;
        EXPECT_EQ(ini.Save("Tool.ini"), DISKFULL);
        EXPECT_EQ(disk->Text("Tool.ini"), old);
        EXPECT_EQ(Names(), std::vector<std::string>{"Tool.ini"});
    }
    // A file system that cannot rename is written in place; the error still
    // reaches the caller.
    disk->renameMode = CRamDisk::RenameMode::Missing;
    // The quota from the loop still holds. Only the error is checked, because writing in place may
    // already have touched the old content.
    EXPECT_EQ(ini.Save("Tool.ini"), DISKFULL);
}

TEST_F(HashIniFiles, AReadErrorIsNoEndOfFile)
{
    // Delivers eight bytes of good text on the first call and a hard error on the second. A reader
    // that treats every failed read as the end of the file would report success with half the
    // data.
    class CFailingFile : public CFile {
    public:
        ERR Read(void* pBuf, u32 dwCount, u32* pRead) override
        {
            if (calls++ == 0) {
                std::string text = "[A]\nk=1\n";
                std::copy(text.begin(), text.end(), static_cast<char*>(pBuf));
                *pRead = static_cast<u32>(text.size());
                // When the caller asked for more than the eight bytes, no end is reported, so it
                // has to come back and then meets the error.
                return dwCount > text.size() ? ERR_NOERR : ERR_EOF;
            }
            *pRead = 0;
            return READFAIL;
        }
        int calls = 0;
    } file;
    CHashIni ini(3, 3);
    EXPECT_EQ(ini.Read(&file), READFAIL);
    // The section that was already delivered must not stay in the table after the failure.
    EXPECT_EQ(ini.GetFirstSection(), nullptr);
}

TEST_F(HashIniFiles, NoFileSystemForThePath)
{
    FSDone();  // deletes the disk
    // Starting the layer again also gives the FSDone in TearDown something to close.
    FSInit(4);  // nothing mounted
    CHashIni ini(3, 3);
    ini.SetString("a", "b", "c");
    // The error differs from FILENOTFOUND, which needs a file system that was asked and had no
    // such file.
    EXPECT_EQ(ini.Load("x.ini"), ERR_FILE);
    EXPECT_EQ(ini.Save("x.ini"), ERR_FILE);
}

// ---- a peer reads what we write -------------------------------------------

// Sorted "section<TAB>key<TAB>value" lines with the peer's view of repeated
// names: keys in lower case, the last one winning.
std::string OurView(CHashIni& ini)
{
    std::vector<std::string> lines;
    for (THashIniSection* s = ini.GetFirstSection(); s; s = ini.GetNextSection(s)) {
        for (THashIniEntry* e = ini.GetFirstEntry(s); e; e = ini.GetNextEntry(e)) {
            std::string key = ini.GetEntryName(e);
            // Comment lines have an empty name and are no keys to the peer.
            if (key.empty())
                continue;
            for (char& c : key)
                c = static_cast<char>(AsciiToLower(static_cast<u8>(c)));
            std::string prefix = std::string(ini.GetSectionName(s)) + "\t" + key + "\t";
            // Drops an earlier line for the same section and key, so the last value wins. The
            // prefix ends in a tab, so key "a" does not also remove "ab".
            std::erase_if(lines, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
            lines.push_back(prefix + ini.GetEntryValue(e));
        }
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (auto& l : lines)
        out += l + "\n";
    return out;
}

// Reads past the file layer, straight from the host. A missing file gives an empty string, which
// the kill test then counts as a broken save because it equals neither version.
std::string ReadHost(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Real files through the host's file service, which never replaces a file by
// a rename but has an atomic replace.
class HashIniHostFiles : public testsupport::FileLayerTest {
protected:
    HashIniHostFiles() : FileLayerTest(8) {}
    void SetUp() override
    {
        // A failed ASSERT returns at once, so the file layer is not started without a directory to
        // work in.
        ASSERT_FALSE(dir.path.empty());
        FileLayerTest::SetUp();
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir.path))
            names.push_back(e.path().filename().string());
        // The directory iterator promises no order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    // As a member it is set up before SetUp runs and goes away only after TearDown, so the
    // directory object outlives the file layer's use of it.
    testsupport::TempDir dir{"hashini"};
};

TEST_F(HashIniHostFiles, SavingOverAnOldFileLeavesOnlyTheNewOne)
{
    std::string path = dir.path + "/Tool.ini";
    {
        // The inner block closes the stream, so the bytes are in the file before Load opens it.
        std::ofstream f(path, std::ios::binary);
        f << "[main]\r\nSlow=1\r\n";
    }
    CHashIni ini(10, 10);
    ASSERT_EQ(ini.Load(PlatHostToZ(path).c_str()), ERR_NOERR);
    ASSERT_EQ(ini.SetString("main", "Slow", "0"), ERR_NOERR);
    ASSERT_EQ(ini.Save(PlatHostToZ(path).c_str()), ERR_NOERR);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "[main]\r\nSlow=0\r\n\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"Tool.ini"});
}

TEST_F(HashIniHostFiles, AKillWhileSavingLeavesTheOldOrTheNewFileWhole)
{
    // Two versions of one file, big enough that a save takes a while.
    CHashIni versions[2] = {CHashIni(10, 100), CHashIni(10, 100)};
    std::string bytes[2];
    for (int v = 0; v < 2; ++v) {
        for (int k = 0; k < 300; ++k) {
            std::string key = "Key" + std::to_string(k);
            // Version 0 fills each value with 50 letters a, version 1 with 50 letters b. Both
            // files have the same length but differ in every key line, so a mixture cannot pass
            // for either of them.
            ASSERT_EQ(versions[v].SetString("Main", key.c_str(), std::string(50, "ab"[v]).c_str()), ERR_NOERR);
        }
        std::string host = dir.path + "/v" + std::to_string(v) + ".ini";
        // Each version is saved once in peace to learn its exact bytes. The file is removed again
        // because the last check expects Game.ini alone in the directory.
        ASSERT_EQ(versions[v].Save(PlatHostToZ(host).c_str()), ERR_NOERR);
        bytes[v] = ReadHost(host);
        std::filesystem::remove(host);
    }
    const std::string host = dir.path + "/Game.ini", path = PlatHostToZ(host);
    auto start = std::chrono::steady_clock::now();
    // Puts version 0 in place, so that a whole file exists before the first kill, and measures how
    // long one save takes on this machine.
    ASSERT_EQ(versions[0].Save(path.c_str()), ERR_NOERR);
    auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    // A child saves the two versions by turns until it is killed, at a moment
    // spread over a few saves.
    std::mt19937 rng(20261214);
    // Delays run from nothing to about three saves, so kills fall at different stages. The added
    // 200 microseconds keep a spread even when one save is very quick.
    std::uniform_int_distribution<long> delay(0, 3 * oneSave.count() + 200);
    int changes = 0;
    std::string before = bytes[0];
    for (int round = 0; round < 200; ++round) {
        // The child says when its first save is whole: a loaded machine may
        // start it late, and a kill before any save proves nothing.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            // Counting starts at 1, so the child first saves version 1 over the version 0 written
            // by the parent, and then alternates.
            for (int i = 1;; ++i) {
                versions[i & 1].Save(path.c_str());
                if (i == 1 && write(ready[1], "x", 1) != 1)
                    _exit(1);
            }
        }
        // The parent gives up its copy of the write end. Otherwise the read below would wait for
        // ever if the child died before it wrote its byte.
        close(ready[1]);
        // Even rounds wait for one whole save, so a later kill hits a repeated save. Odd rounds do
        // not wait, so the kill can also come before or during the child's first save.
        if (round % 2 == 0) {
            char c;
            ASSERT_EQ(read(ready[0], &c, 1), 1);
        }
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        // SIGKILL cannot be caught, so the child gets no chance to tidy up or finish its write.
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting makes sure the child is really gone and writes nothing more while the file is
        // read.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::string now = ReadHost(host);
        ASSERT_TRUE(now == bytes[0] || now == bytes[1]) << "round " << round << ": " << now.size() << " bytes";
        // Counts the rounds in which the content changed. If the children never completed a save,
        // the check above would pass each time without proving anything.
        changes += now != before;
        before = now;
    }
    EXPECT_GT(changes, 0) << "no kill came after a save was done";
    // What a killed save left beside it is taken over by the next save.
    ASSERT_EQ(versions[1].Save(path.c_str()), ERR_NOERR);
    EXPECT_EQ(Names(), std::vector<std::string>{"Game.ini"});
}

TEST_F(HashIniHostFiles, PythonConfigparserReadsWhatWeWrite)
{
    CHashIni ini(10, 100);
    ReadText(ini, ReadFixture("handwritten.ini"));
    ASSERT_EQ(ini.SetString("Main", "Volume", "75"), ERR_NOERR);
    ASSERT_EQ(ini.SetEntry("Main", "Added", "with = sign", "and a comment", nullptr), ERR_NOERR);
    // Written as a subtraction because 2147483648 does not fit an int, so putting a minus in front
    // of it would not give an int constant.
    ASSERT_EQ(ini.SetInt("Numbers", "Negative", -2147483647 - 1), ERR_NOERR);
    ASSERT_EQ(ini.SetString("Numbers", "Hex", "0x1F"), ERR_NOERR);
    ASSERT_EQ(ini.SetString("Numbers", "HEX", "0x20"), ERR_NOERR);  // same key
    // Bytes above 0x7F must pass through both readers unchanged.
    ASSERT_EQ(ini.SetString("Bytes", "High", "caf\xE9 \xFF"), ERR_NOERR);
    std::string file = dir.path + "/peer.ini", out = dir.path + "/peer.txt";
    ASSERT_EQ(ini.Save(PlatHostToZ(file).c_str()), ERR_NOERR);

    const std::string script = std::string(TEST_DATA_DIR) + "/hashini/configparser_dump.py";
    ASSERT_EQ(testsupport::RunProgram({"python3", script, file}, {}, 60000, out), 0)
        << "python3 is needed (scripts/test.sh installs it): " << script;
    std::ifstream in(out, std::ios::binary);
    std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Loads the saved file into a new table instead of using ini, so both views come from the same
    // bytes.
    CHashIni back(10, 100);
    ASSERT_EQ(back.Load(PlatHostToZ(file).c_str()), ERR_NOERR);
    EXPECT_EQ(OurView(back), theirs);
    // Two fixed lines guard against both sides dropping the same entry, which a comparison of the
    // two views alone would not show. The key is in lower case as the peer reports it.
    EXPECT_NE(theirs.find("Main\tvolume\t75\n"), std::string::npos);
    EXPECT_NE(theirs.find("Numbers\thex\t0x20\n"), std::string::npos);
}

}  // namespace
