// The value base's ini text form: the exact text of an export, scripts and
// other values through their sections, numbers as the text gives them, and
// what the import and the export refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/vbini.h"
#include "vbfixture.h"

using testsupport::CVecFile;
using vbtest::VBTest;

namespace {

// Returns the written bytes unchanged, so comparisons see the CR LF line ends as well.
std::string Text(CHashIni& ini)
{
    CVecFile f;
    EXPECT_EQ(ini.Write(&f), ERR_NOERR);
    return std::string(f.data.begin(), f.data.end());
}

void Parse(CHashIni& ini, const std::string& text)
{
    CVecFile f(std::vector<u8>(text.begin(), text.end()));
    ASSERT_EQ(ini.Read(&f), ERR_NOERR);
}

// Takes a value base through Export to text and through Import into a new one. Import replaces vb,
// so a Held from before it must be out of scope by then: its destructor would call
// ReleaseContainer on a deleted value base.
class VBIniTest : public VBTest {
protected:
    // A script value whose source block holds the text.
    void PutScript(const char* path, const char* name, const std::string& text)
    {
        // One byte more than the text, for the closing zero: ScriptText reads the block as a C
        // string.
        const u32 h = Pool()->Alloc(static_cast<u32>(text.size() + 1));
        ASSERT_EQ(Pool()->Write(h, text.c_str(), 0, static_cast<u32>(text.size() + 1)), ERR_NOERR);
        auto c = At(path);
        ASSERT_EQ(c->SetByName(name, TVBRecordBuf::Script(h, 0)), ERR_NOERR);
    }
    std::string ScriptText(const char* path, const char* name)
    {
        auto c = At(path);
        const TVBRecord* r = c->FindByName(name, VBT_SCRIPT);
        if (!r)
            return "<none>";
        const char* text = static_cast<const char*>(vb->LockBlock(r->Handle()));
        std::string out = text ? text : "<no block>";
        vb->ReleaseBlock(text);
        return out;
    }
    // Starts from an empty ini, so nothing of an earlier export gets in. The container at the path
    // becomes the section "/", whatever its own path is.
    std::string Export(const char* path = "/")
    {
        CHashIni ini(16, 64);
        auto c = At(path);
        EXPECT_EQ(ExportVBIni(c.c, &ini), ERR_NOERR);
        return Text(ini);
    }
    // The text imported into the root of a new value base.
    ERR Import(const std::string& text)
    {
        // The result holds only what this text brings. The import's error is returned unchecked,
        // as the refusal tests expect one, and what came in before it can still be looked up in
        // vb.
        New();
        CHashIni ini(16, 64);
        Parse(ini, text);
        auto root = At("/");
        return ImportVBIni(root.c, &ini);
    }
};

TEST_F(VBIniTest, ExportOfAContainerTreeAndItsImport)
{
    AddContainer("/", "C");
    {
        auto root = At("/");
        ASSERT_EQ(root->SetByName("n", TVBRecordBuf::Long(7)), ERR_NOERR);
        ASSERT_EQ(root->SetTypedByName("n", VBT_LONG, "\x07\0\0\0"), ERR_NOERR);
        ASSERT_EQ(root->SetByName("s", TVBRecordBuf(VBT_STRING, 3)), ERR_NOERR);
        ASSERT_EQ(root->SetTypedByName("s", VBT_STRING, "hi"), ERR_NOERR);
        auto c = At("/C/");
        ASSERT_EQ(c->SetByName("p", TVBRecordBuf::Point(3, -4)), ERR_NOERR);
    }
    const std::string text = Export();
    // A container is a section named by its path with a slash at the end, and also a line
    // "C=container" in its parent's section. A value's type stands before the colon.
    EXPECT_EQ(text,
              "[/]\r\nC=container\r\nn=long:7\r\ns=str:hi\r\n\r\n"
              "[/C/]\r\np=point:3, -4\r\n\r\n");

    ASSERT_EQ(Import(text), ERR_NOERR);
    auto root = At("/");
    EXPECT_EQ(root->GetLong("n"), 7);
    EXPECT_STREQ(root->GetString("s"), "hi");
    auto c = At("/C/");
    ASSERT_TRUE(c.c);
    EXPECT_EQ(c->GetRefCount(), 1u);
    EXPECT_EQ(c->GetPoint("p").y, -4);
    EXPECT_EQ(Export(), text);
}

// A script's text goes into a section of its own as numbered entries. An entry starts with a dot;
// a semicolon becomes "\s" and a backslash is doubled, so "a;b\" is written ".a\sb\\". A single
// backslash at the end means that the line goes on in the next entry.
TEST_F(VBIniTest, ScriptTextsThroughTheirSections)
{
    // The long cases turn on the split after 252 characters: 300 letters give 252 and a backslash,
    // then 48. With 251 letters and two semicolons the first "\s" reaches 253 and is kept whole
    // before the mark. A line end right after 252 letters needs no mark, as the line is finished
    // there.
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;  // the section's lines
        // Differs from text only in the CR LF case: 8 characters go out and 7 come back, as CR LF,
        // LF CR and a lone CR each return as one line feed and one more follows at the end.
        std::string back;                // the text read back
    } cases[] = {
        {"escapes", "a;b\\", {".a\\sb\\\\"}, "a;b\\"},
        {"empty", "", {"."}, ""},
        {"line ends, CR LF read back as LF", "x\r\ny\n\rz\r", {".x", ".y", ".z", "."}, "x\ny\nz\n\n"},
        {"trailing line end", "a\n", {".a", "."}, "a\n"},
        {"long line split and joined", std::string(300, 'q'),
         {"." + std::string(252, 'q') + "\\", "." + std::string(48, 'q')}, std::string(300, 'q')},
        {"split after an escape", std::string(251, 'q') + ";;" + std::string(5, 'r'),
         {"." + std::string(251, 'q') + "\\s\\", ".\\s" + std::string(5, 'r')},
         std::string(251, 'q') + ";;" + std::string(5, 'r')},
        {"line end at the split point", std::string(252, 'q') + "\nz",
         {"." + std::string(252, 'q'), ".z"}, std::string(252, 'q') + "\nz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        New();
        PutScript("/", "OnClick", c.text);
        const std::string text = Export();
        CHashIni ini(16, 64);
        Parse(ini, text);
        EXPECT_STREQ(ini.GetString("/", "OnClick"), "script");
        std::vector<std::string> lines;
        for (int i = 1; const char* l = ini.GetString("/OnClick", std::to_string(i).c_str()); ++i)
            lines.push_back(l);
        EXPECT_EQ(lines, c.lines);
        i32 size = 0;
        EXPECT_EQ(ini.GetInt("/OnClick", "TextSize", &size), ERR_NOERR);
        // The size counts the closing zero and the text as it was stored, not as it reads back:
        // the CR LF case gives 9.
        EXPECT_EQ(size, static_cast<i32>(c.text.size() + 1));
        ASSERT_EQ(Import(text), ERR_NOERR);
        EXPECT_EQ(ScriptText("/", "OnClick"), c.back);
        auto root = At("/");
        EXPECT_EQ(ReadU32LE(root->FindByName("OnClick", 0)->Payload() + 4), 0u);  // not compiled
    }
}

// A record of a type without a text form of its own is written as hex, 16 bytes to a line, so 17
// bytes give a full line and a line with one byte.
TEST_F(VBIniTest, OtherValuesThroughTheirSections)
{
    struct Case {
        const char* what;
        std::vector<u8> payload;
        std::vector<std::string> lines;
    } cases[] = {
        {"size 4: no lines", {}, {}},
        {"one line", {0x0A, 0x1F, 0x00}, {"0A 1F 00"}},
        {"17 bytes: two lines",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFF},
         {"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", "FF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        New();
        // Builds the raw record by hand: a 4-byte header with the size and then the type as 16-bit
        // little-endian numbers, followed by the payload. The size counts the header, so a payload
        // of 3 bytes gives 7.
        std::vector<u8> rec(4 + c.payload.size());
        WriteU16LE(rec.data(), static_cast<u16>(rec.size()));
        WriteU16LE(rec.data() + 2, 0x40);
        std::copy(c.payload.begin(), c.payload.end(), rec.begin() + 4);
        {
            auto root = At("/");
            ASSERT_EQ(root->SetByName("Blob", reinterpret_cast<const TVBRecord*>(rec.data())), ERR_NOERR);
        }
        const std::string text = Export();
        CHashIni ini(16, 64);
        Parse(ini, text);
        std::vector<std::string> lines;
        for (int i = 1; const char* l = ini.GetString("/Blob", std::to_string(i).c_str()); ++i)
            lines.push_back(l);
        EXPECT_EQ(lines, c.lines);
        EXPECT_STREQ(ini.GetString("/Blob", "Type"), "64");
        ASSERT_EQ(Import(text), ERR_NOERR);
        auto root = At("/");
        const TVBRecord* r = root->FindByName("Blob", 0);
        ASSERT_TRUE(r);
        EXPECT_EQ(std::vector<u8>(r->raw, r->raw + r->Size()), rec);
    }
    // Hex digits in either case, any blanks before each byte, the rest of
    // a line ignored.
    ASSERT_EQ(Import("[/]\nB=other\n[/B]\nSize=7\nType=9\n1=  aB\t0c ff 99 tail\n"), ERR_NOERR);
    auto root = At("/");
    const TVBRecord* r = root->FindByName("B", 9);
    ASSERT_TRUE(r);
    // Size=7 less the 4-byte header leaves 3 bytes to read, so ff is the last one taken and 99 is
    // left out.
    EXPECT_EQ(std::vector<u8>(r->Payload(), r->Payload() + 3), (std::vector<u8>{0xAB, 0x0C, 0xFF}));
}

TEST_F(VBIniTest, NumbersAsTheTextGivesThem)
{
    ASSERT_EQ(Import("[/]\n"
                     "big=long:99999999999\nsmall=LONG:-99999999999\nword=long:abc\nplus=long: +12x\n"
                     "p=point:70000, -5\nq=Point:1 ,2\n"
                     "r=rect:1,2, 3,   4\nhalf=rect:1, 2\n"),
              ERR_NOERR);
    auto root = At("/");
    // A long past the 32-bit range stops at its end, while a point's coordinate keeps its low 16
    // bits, as p shows below.
    EXPECT_EQ(root->GetLong("big"), 2147483647);
    EXPECT_EQ(root->GetLong("small"), -2147483647 - 1);
    EXPECT_EQ(root->GetLong("word"), 0);
    EXPECT_EQ(root->GetLong("plus"), 12);
    EXPECT_EQ(root->GetPoint("p").x, 4464);  // the low 16 bits of 70000
    EXPECT_EQ(root->GetPoint("p").y, -5);
    EXPECT_EQ(root->GetPoint("q").x, 1);
    EXPECT_EQ(root->GetPoint("q").y, 0);  // "%hd, %hd" stops at the blank before the comma
    const TRect r = root->GetRect("r");
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 10);
    // Only two numbers were given; those that were not read are 0.
    EXPECT_EQ(root->GetRect("half").right, 0);
}

TEST_F(VBIniTest, ImportRefusesWhatTheExportNeverWrites)
{
    // With a slash on both sides the child's section name comes to 128 characters, one more than
    // fits.
    const std::string longSection(126, 's');
    struct Case {
        const char* what;
        std::string text;
        ERR expect;
    } cases[] = {
        {"script with TextSize 0", "[/]\nS=script\n[/S]\nType=34\nTextSize=0\n", ERR_BADFORMAT},
        {"script without TextSize", "[/]\nS=script\n[/S]\nType=34\n", NOTFOUND},
        {"script with a bad Type", "[/]\nS=script\n[/S]\nType=3x\nTextSize=4\n", INVALIDFORMAT},
        {"other of Size 3", "[/]\nO=other\n[/O]\nType=9\nSize=3\n", ERR_BADFORMAT},
        {"other of Size 1025", "[/]\nO=other\n[/O]\nType=9\nSize=1025\n", ERR_BADFORMAT},
        {"other forging a container", "[/]\nO=other\n[/O]\nType=1\nSize=8\n1=01 00 00 00\n", ERR_BADFORMAT},
        {"other forging a rect", "[/]\nO=other\n[/O]\nType=5\nSize=12\n", ERR_BADFORMAT},
        {"other forging a script", "[/]\nO=other\n[/O]\nType=34\nSize=12\n", ERR_BADFORMAT},
        {"other of type 0x10009", "[/]\nO=other\n[/O]\nType=65545\nSize=4\n", ERR_BADFORMAT},
        {"other with a line missing",
         "[/]\nO=other\n[/O]\nType=9\nSize=21\n1=00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n",
         ERR_BADFORMAT},
        {"other with a bad digit", "[/]\nO=other\n[/O]\nType=9\nSize=6\n1=0g 00\n", ERR_BADFORMAT},
        {"unknown prefix", "[/]\nF=float:1.5\n", NOTFOUND},
        {"child section past 127 characters", "[/]\n" + longSection + "=container\n", BUFFERTOOSMALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Import(c.text), c.expect);
    }
    // What came before the error stays; a script section of another Type is
    // passed over.
    EXPECT_EQ(Import("[/]\na=long:1\nS=script\nb=str:x\nF=float:1\nc=long:3\n[/S]\nType=33\n"), NOTFOUND);
    {
        // Entries are taken in the order of the text: a and b are in, F stops the import, and c
        // after it is not reached. S is missing, without an error, because its section gives Type
        // 33 where a script has 34.
        auto root = At("/");
        EXPECT_EQ(root->GetLong("a"), 1);
        EXPECT_STREQ(root->GetString("b"), "x");
        EXPECT_EQ(root->FindByName("S", 0), nullptr);
        EXPECT_EQ(root->FindByName("c", 0), nullptr);
    }
    // Comment lines and empty values are passed over.
    EXPECT_EQ(Import("[/]\n; a comment\nempty=\nz=long:4\n"), ERR_NOERR);
    // A string of 1023 characters reads in, one more is refused (such lines
    // come from an ini built in memory: the reader cuts longer lines).
    for (u32 n : {1023u, 1024u}) {
        New();
        CHashIni ini(16, 64);
        // The limit counts only the text after the "str:" prefix: 1023 characters and the closing
        // zero make 1024.
        ASSERT_EQ(ini.SetString("/", "T", ("str:" + std::string(n, 't')).c_str()), ERR_NOERR);
        auto c = At("/");
        EXPECT_EQ(ValueBaseFromIni(&ini, "/", c.c), n == 1023 ? ERR_NOERR : BADPARAMS);
        const char* t = c->GetString("T");
        EXPECT_EQ(t ? std::strlen(t) : 0u, n == 1023 ? 1023u : 0u);
    }
    EXPECT_EQ(ValueBaseFromIni(nullptr, "/", nullptr), BADPARAMS);
}

// A str value has no escapes, so a line end inside it would cut the entry in two when read. The
// length limit is for the whole line, key and prefix included.
TEST_F(VBIniTest, ExportRefusesLinesTheReaderWouldNotReadBack)
{
    struct Case {
        const char* what;
        std::string text;
        ERR expect;
    } cases[] = {
        {"line of 1023 characters", std::string(1023 - 6, 'x'), ERR_NOERR},  // "T=str:" + text
        {"line of 1024 characters", std::string(1024 - 6, 'x'), BADPARAMS},
        {"a line feed", "a\nb", BADPARAMS},
        {"a carriage return", "a\rb", BADPARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        New();
        {
            auto root = At("/");
            ASSERT_EQ(root->SetByName("T", TVBRecordBuf(VBT_STRING, 1)), ERR_NOERR);
            ASSERT_EQ(root->SetTypedByName("T", VBT_STRING, c.text.c_str()), ERR_NOERR);
        }
        CHashIni ini(16, 64);
        auto root = At("/");
        EXPECT_EQ(ExportVBIni(root.c, &ini), c.expect);
        if (c.expect == ERR_NOERR) {
            // A second ini, so that the string compared comes from the written text and not from
            // the first ini's memory.
            CHashIni back(16, 64);
            Parse(back, Text(ini));
            EXPECT_EQ(back.GetString("/", "T"), "str:" + c.text);
        }
    }
}

// A whole tree goes out as text and comes back the same: the second export
// is the first, letter for letter.
TEST_F(VBIniTest, WholeTreeRoundTrip)
{
    AddContainer("/", "World");
    AddContainer("/World/", "Hall");
    AddContainer("/World/Hall/", "Door");
    PutScript("/World/Hall/", "OnEntry", "PlaySoundCh(1, \"door.wav\");\nx = a \\ b;");
    {
        auto hall = At("/World/Hall/");
        ASSERT_EQ(hall->SetByName("Box", TVBRecordBuf::Rect(-32768, 0, 32767, -1)), ERR_NOERR);
        ASSERT_EQ(hall->SetByName("Title", TVBRecordBuf(VBT_STRING, 1)), ERR_NOERR);
        // A byte above 127, brackets and an equals sign must pass unchanged inside a value. The
        // blank after \xE9 also ends the hex escape, which would run on over hex digits.
        ASSERT_EQ(hall->SetTypedByName("Title", VBT_STRING, "Caf\xE9 [1] = x"), ERR_NOERR);
        auto door = At("/World/Hall/Door/");
        ASSERT_EQ(door->SetByName("Open", TVBRecordBuf::Long(0)), ERR_NOERR);
        auto root = At("/");
        ASSERT_EQ(root->SetByName("Min", TVBRecordBuf::Long(-2147483647 - 1)), ERR_NOERR);
    }
    const std::string first = Export();
    ASSERT_EQ(Import(first), ERR_NOERR);
    EXPECT_EQ(Export(), first);
    EXPECT_EQ(ScriptText("/World/Hall/", "OnEntry"), "PlaySoundCh(1, \"door.wav\");\nx = a \\ b;");
    // A sub-tree exports relative to itself.
    const std::string hall = Export("/World/Hall/");
    EXPECT_EQ(hall.rfind("[/]\r\n", 0), 0u);
    EXPECT_NE(hall.find("[/Door/]"), std::string::npos);
    EXPECT_NE(hall.find("[/OnEntry]"), std::string::npos);
}

// What the text cannot carry: names that differ only in case are one key,
// and the ini reader trims the blanks that end a string and takes ';' as a comment.
TEST_F(VBIniTest, WhatTheTextCannotCarry)
{
    {
        // The base tells Door from door and holds two values, but the ini has one key for both, so
        // one is lost in the export already.
        auto root = At("/");
        ASSERT_EQ(root->SetByName("Door", TVBRecordBuf::Long(1)), ERR_NOERR);
        ASSERT_EQ(root->SetByName("door", TVBRecordBuf::Long(2)), ERR_NOERR);
        ASSERT_EQ(root->SetByName("s", TVBRecordBuf(VBT_STRING, 1)), ERR_NOERR);
        ASSERT_EQ(root->SetTypedByName("s", VBT_STRING, "trailing  ; and a comment"), ERR_NOERR);
    }
    const std::string text = Export();
    // The later value takes the one key, spelled as its own name.
    EXPECT_EQ(text, "[/]\r\ndoor=long:2\r\ns=str:trailing  ; and a comment\r\n\r\n");
    ASSERT_EQ(Import(text), ERR_NOERR);
    auto root = At("/");
    EXPECT_EQ(root->GetLong("door"), 2);
    EXPECT_EQ(root->FindByName("Door", 0), nullptr);
    // The text from the semicolon on and the two blanks before it are gone. Script entries avoid
    // this by writing "\s" for a semicolon.
    EXPECT_STREQ(root->GetString("s"), "trailing");
}
}  // namespace
