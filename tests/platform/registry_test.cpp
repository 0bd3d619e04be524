/*
 * Checks the registry's calls against a store file that PlatRegistryStore names. A SandboxDrives
 * comes first in each test, before the first registry call, and the tests count on finding no keys
 * there. Expected results are mostly read back through Value, which folds an error and a value
 * into one string, or through the listing calls. Two tests go behind the calls: one removes the
 * store file to leave its lock file alone, the other has WriteStore put damaged text in its place.
 * Writing from several processes at once is tried with children that run the reg_writer role.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sandbox.h"
#include "support/testsupport.h"

using testsupport::SandboxDrives;

namespace {

constexpr char kUninst[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string Key(const std::string& sub) { return std::string(kUninst) + "\\" + sub; }

// An error comes back as its number in angle brackets, so one comparison covers both outcomes: a
// missing key gives "<2>", while an empty value gives "".
std::string Value(const std::string& key, const char* name)
{
    std::string v;
    uint32_t err = PlatRegGetValue(key.c_str(), name, &v);
    return err ? "<" + std::to_string(err) + ">" : v;
}

// Replaces the whole file, so a shorter text leaves no tail of the one before. It returns void
// because ASSERT_NE needs that; a failed open ends this helper, not the test that called it.
void WriteStore(const std::string& text)
{
    std::string path = PlatRegistryStore();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace

TEST(Registry, ValuesRoundTripWithCaseBlindNamesAndAnyBytes)
{
    SandboxDrives sb;
    // A missing store is an empty registry.
    EXPECT_EQ(Value(Key("Prod"), "DisplayName"), "<2>");
    // The line break followed later by "K3:" would mislead a reader that looked for records by
    // their marks, and the last byte is not valid UTF-8 by itself. Lengths in front of the data
    // let such bytes through.
    const std::string odd = "line\nbreak \"q\" ; $x %s \\ K3:\xE9";
    ASSERT_EQ(PlatRegSetValues(Key("Prod").c_str(), {{"DisplayName", "Product"}, {"UninstallString", odd}}), 0u);
    EXPECT_EQ(Value(Key("prod"), "displayname"), "Product");
    EXPECT_EQ(Value("hkey_local_machine\\SOFTWARE\\microsoft\\windows\\currentversion\\uninstall\\PROD",
                    "UninstallString"),
              odd);
    // Replacing keeps one value of the name, spelled as first made.
    ASSERT_EQ(PlatRegSetValues(Key("PROD").c_str(), {{"DISPLAYNAME", "Other"}}), 0u);
    TPlatRegValues values;
    ASSERT_EQ(PlatRegListValues(Key("Prod").c_str(), &values), 0u);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"DisplayName", "Other"}));
    // Writes through "Prod" and "PROD" have to end in one subkey, spelled as first made.
    std::vector<std::string> subs;
    ASSERT_EQ(PlatRegListSubkeys(kUninst, &subs), 0u);
    EXPECT_EQ(subs, std::vector<std::string>{"Prod"});
}

TEST(Registry, MalformedKeyPathsAreRefused)
{
    SandboxDrives sb;
    // One character over the limit for a single key name.
    const std::string longName(PLAT_REG_KEYNAME_MAX + 1, 'k');
    for (const std::string& key : {std::string(), std::string("Software\\X"), std::string("HKEY_NOWHERE\\X"),
                                   std::string(kUninst) + "\\\\X", std::string(kUninst) + "\\", Key(longName)}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(PlatRegCreateKey(key.c_str()), PLATERR_INVALID_NAME);
        EXPECT_EQ(PlatRegDeleteKey(key.c_str()), PLATERR_INVALID_NAME);
    }
    // A root alone is a well-formed path, so the refusal is a different one: a root can't be
    // deleted.
    EXPECT_EQ(PlatRegDeleteKey("HKEY_LOCAL_MACHINE"), PLATERR_ACCESS_DENIED);
}

TEST(Registry, DeletingAKeyTakesItsSubkeysAndKeepsItsSiblings)
{
    SandboxDrives sb;
    // "AB" and "A B" begin with "A" but are not below it, so a match by prefix has to include the
    // backslash. In plain byte order both also sort between "A" and "A\Sub", so the subkeys need
    // not come right after their key.
    for (const char* k : {"A", "A\\Sub", "A\\Sub\\Deeper", "AB", "A B", "C"})
        ASSERT_EQ(PlatRegSetValues(Key(k).c_str(), {{"v", k}}), 0u);
    ASSERT_EQ(PlatRegDeleteKey(Key("a").c_str()), 0u);
    for (const char* gone : {"A", "A\\Sub", "A\\Sub\\Deeper"})
        EXPECT_EQ(Value(Key(gone), "v"), "<2>") << gone;
    for (const char* kept : {"AB", "A B", "C"})
        EXPECT_EQ(Value(Key(kept), "v"), kept);
    EXPECT_EQ(PlatRegDeleteKey(Key("A").c_str()), PLATERR_FILE_NOT_FOUND);
    // A key made again after its parent's siblings still lists under it.
    ASSERT_EQ(PlatRegCreateKey(Key("A\\New").c_str()), 0u);
    std::vector<std::string> subs;
    ASSERT_EQ(PlatRegListSubkeys(Key("A").c_str(), &subs), 0u);
    EXPECT_EQ(subs, std::vector<std::string>{"New"});
}

// A removal takes the keys above it that it leaves empty (a key with a value
// or another subkey stays with all above it), and a registry left without
// keys is no store: its file and its lock file go.
TEST(Registry, EmptyParentsGoWithTheKeyAndAnEmptyStoreGoesWhole)
{
    SandboxDrives sb;
    ASSERT_EQ(PlatRegSetValues(Key("A").c_str(), {{"v", "a"}}), 0u);
    ASSERT_EQ(PlatRegSetValues("HKEY_LOCAL_MACHINE\\Software\\Other", {{"v", "o"}}), 0u);
    ASSERT_EQ(PlatRegSetValues("HKEY_CURRENT_USER\\Software\\Microsoft", {{"v", "m"}}), 0u);
    ASSERT_EQ(PlatRegCreateKey("HKEY_CURRENT_USER\\Software\\Microsoft\\Empty\\Deeper"), 0u);
    // With true, the emptied parents go too: Uninstall, CurrentVersion, Windows and Microsoft.
    // Software stays because it still holds Other.
    ASSERT_EQ(PlatRegDeleteKey(Key("A").c_str(), true), 0u);
    ASSERT_EQ(PlatRegDeleteKey("HKEY_CURRENT_USER\\Software\\Microsoft\\Empty\\Deeper", true), 0u);
    std::vector<std::string> subs;
    ASSERT_EQ(PlatRegListSubkeys("HKEY_LOCAL_MACHINE\\Software", &subs), 0u);
    EXPECT_EQ(subs, std::vector<std::string>{"Other"});
    ASSERT_EQ(PlatRegListSubkeys("HKEY_CURRENT_USER\\Software\\Microsoft", &subs), 0u);
    // The list still held "Other" from the call before, so this also shows that a listing replaces
    // what it is given.
    EXPECT_EQ(subs, std::vector<std::string>{});
    EXPECT_EQ(Value("HKEY_CURRENT_USER\\Software\\Microsoft", "v"), "m");

    const std::string store = PlatRegistryStore();
    // This empties the local machine side, but the keys under HKEY_CURRENT_USER still keep the
    // store.
    ASSERT_EQ(PlatRegDeleteKey("HKEY_LOCAL_MACHINE\\Software\\Other", true), 0u);
    EXPECT_TRUE(std::filesystem::exists(store));
    ASSERT_EQ(PlatRegDeleteKey("HKEY_CURRENT_USER\\Software"), 0u);
    EXPECT_FALSE(std::filesystem::exists(store));
    EXPECT_FALSE(std::filesystem::exists(store + ".lock"));
    // And it is an empty registry, which reading leaves without trace and
    // which takes keys again.
    EXPECT_EQ(Value(Key("A"), "v"), "<2>");
    EXPECT_FALSE(std::filesystem::exists(store + ".lock"));
    ASSERT_EQ(PlatRegSetValues(Key("A").c_str(), {{"v", "again"}}), 0u);
    EXPECT_EQ(Value(Key("A"), "v"), "again");
}

// A writer killed after it removed the store, before its lock went, leaves
// the lock file alone; a removal run again over that (nothing to remove)
// takes the lock file with it. A lock file beside a store stays.
TEST(Registry, ARemovalOverNoStoreLeavesNoLockFile)
{
    SandboxDrives sb;
    const std::string store = PlatRegistryStore();
    ASSERT_EQ(PlatRegSetValues(Key("A").c_str(), {{"v", "a"}}), 0u);
    ASSERT_TRUE(std::filesystem::exists(store + ".lock"));
    std::filesystem::remove(store);  // what the killed writer got to
    ASSERT_TRUE(std::filesystem::exists(store + ".lock"));
    // The key is not found, and that answer has to stand although the call also cleans up the lock
    // file.
    EXPECT_EQ(PlatRegDeleteKey(Key("A").c_str(), true), 2u);
    EXPECT_FALSE(std::filesystem::exists(store + ".lock"));
    EXPECT_FALSE(std::filesystem::exists(store));

    ASSERT_EQ(PlatRegSetValues(Key("B").c_str(), {{"v", "b"}}), 0u);
    EXPECT_EQ(PlatRegDeleteKey(Key("A").c_str(), true), 2u);
    EXPECT_TRUE(std::filesystem::exists(store + ".lock"));
    EXPECT_EQ(Value(Key("B"), "v"), "b");
}

// The argument is a prefix that keeps each writer's value names apart, as in a0 to a39. The first
// failed write ends the child with 1, which the parent sees in Wait.
CHILD_ROLE(reg_writer)
{
    for (int i = 0; i < 40; ++i)
        if (PlatRegSetValues(Key("W").c_str(), {{arg + std::to_string(i), "x"}}) != 0)
            return 1;
    return 0;
}

TEST(Registry, TwoWritersLoseNothing)
{
    SandboxDrives sb;
    testsupport::ChildProcess a("reg_writer", "a"), b("reg_writer", "b");
    ASSERT_TRUE(a.Started() && b.Started());
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(PlatRegSetValues(Key("W").c_str(), {{"t" + std::to_string(i), "x"}}), 0u);
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    TPlatRegValues values;
    ASSERT_EQ(PlatRegListValues(Key("W").c_str(), &values), 0u);
    // Three writers with 40 names each make 120. A writer that saved over another's change from an
    // older copy would leave fewer.
    EXPECT_EQ(values.size(), 120u);
}

TEST(Registry, ADamagedStoreIsAnErrorNeverReadAsEmptyNorOverwritten)
{
    SandboxDrives sb;
    ASSERT_EQ(PlatRegSetValues(Key("P").c_str(), {{"DisplayName", "Product"}}), 0u);
    const std::string good = SandboxDrives::Get(PlatRegistryStore());
    ASSERT_NE(good.find("E"), std::string::npos);
    const std::string cut = good.substr(0, good.size() - 4);  // the end record lost
    // K and V records carry lengths before their texts, and E carries the number of records: one
    // key and two values make E3. The handwritten stores have a correct count, so the count alone
    // can't be why they are refused.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"other header", "MBREG 2\n" + good.substr(8)},
        {"cut short", cut},
        {"cut inside a record", good.substr(0, good.size() / 2)},
        {"wrong count", good.substr(0, good.rfind('E')) + "E99\n"},
        {"bytes after the end", good + "K1:x\n"},
        {"value before any key", "MBREG 1\nV1:a1:b\nE1\n"},
        {"key without its parent", "MBREG 1\nK14:HKEY_USERS\\a\\b\nE1\n"},
        {"length past the end", "MBREG 1\nK999:HKEY_USERS\nE1\n"},
        {"a key twice", "MBREG 1\nK10:HKEY_USERS\nK10:hkey_users\nE2\n"},
        {"a value twice", "MBREG 1\nK10:HKEY_USERS\nV1:a1:b\nV1:A1:c\nE3\n"},
        {"root spelled otherwise", "MBREG 1\nK10:hkey_users\nE1\n"},
        {"unknown record", "MBREG 1\nX1:a\nE1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteStore(c.text);
        std::string v;
        EXPECT_EQ(PlatRegGetValue(Key("P").c_str(), "DisplayName", &v), PLATERR_BADDB);
        // A missing key must report the damage too, since "not found" would pass the store off as
        // readable.
        EXPECT_EQ(PlatRegGetValue(Key("Missing").c_str(), "DisplayName", &v), PLATERR_BADDB);
        EXPECT_EQ(PlatRegSetValues(Key("Q").c_str(), {{"a", "b"}}), PLATERR_BADDB);
        EXPECT_EQ(PlatRegDeleteKey(Key("P").c_str()), PLATERR_BADDB);
        // Compared after the write and the delete, so neither may have changed a byte.
        EXPECT_EQ(SandboxDrives::Get(PlatRegistryStore()), c.text);
    }
    // With the good text back the value reads again, so the earlier errors left nothing behind.
    WriteStore(good);
    EXPECT_EQ(Value(Key("P"), "DisplayName"), "Product");
}
