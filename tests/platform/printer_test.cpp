// The file printer's documents in the user's folder: each under the first
// free name, whole before it has that name, never over anything there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/hostpath.h"
#include "platform/printer.h"
#include "platform/remover.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.insert(e.path().filename().string());
    return out;
}

bool PrintOnePage()
{
    return PlatPrinterStartDoc() && PlatPrinterStartPage() && PlatPrinterDrawText("page", -1, 0, 0, 2480, 3508) &&
           PlatPrinterEndPage() && PlatPrinterEndDoc();
}

// An older document, a folder and the part file of a print that a kill cut
// short: the older document and the folder keep their names, the next
// document takes the part file's name over, and nothing else is left.
TEST(FilePrinter, EachDocumentTakesTheFirstFreeNameWhole)
{
    testsupport::TempDir dir{"printfolder"};
    testsupport::ScopedEnv folder("PLAT_PRINTDIR", dir.path.c_str());
    testsupport::ScopedEnv noCups("PLAT_PRINTER", nullptr);
    std::ofstream(dir.path + "/print-0001.pdf") << "an older document";
    fs::create_directory(dir.path + "/print-0002.pdf");
    std::ofstream(dir.path + "/print-0003.pdf" + PLAT_TEMP_SUFFIX) << "%PDF-1.4 cut sh";
    ASSERT_TRUE(PlatPrinterOpen(nullptr));

    ASSERT_TRUE(PrintOnePage());
    EXPECT_EQ(PlatPrinterLastFile(), dir.path + "/print-0003.pdf");
    ASSERT_TRUE(PrintOnePage());
    EXPECT_EQ(PlatPrinterLastFile(), dir.path + "/print-0004.pdf");

    EXPECT_EQ(Names(dir.path), (std::set<std::string>{"print-0001.pdf", "print-0002.pdf", "print-0003.pdf",
                                                       "print-0004.pdf"}));
    EXPECT_EQ(Read(dir.path + "/print-0001.pdf"), "an older document");
    for (const char* name : {"/print-0003.pdf", "/print-0004.pdf"}) {
        const std::string pdf = Read(dir.path + name);
        EXPECT_EQ(pdf.rfind("%PDF-1.4", 0), 0u) << name;
        EXPECT_NE(pdf.find("%%EOF\n"), std::string::npos) << name;
        EXPECT_EQ(fs::status(dir.path + name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read)
            << name;
    }
}

// The new-file writer itself: a name that is taken, by a file or a link,
// gets nothing written; a free one gets the file whole and no part file.
TEST(FilePrinter, TheNewFileWriterNeverWritesOverAnything)
{
    testsupport::TempDir dir{"newfile"};
    std::ofstream(dir.path + "/target") << "someone else's";
    std::ofstream(dir.path + "/taken") << "mine";
    fs::create_symlink("target", dir.path + "/link");
    const int fd = open(dir.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(PlatWriteNewFileAt(fd, "taken", "new", 0644), PLATERR_FILE_EXISTS);
    EXPECT_EQ(PlatWriteNewFileAt(fd, "link", "new", 0644), PLATERR_FILE_EXISTS);
    EXPECT_EQ(PlatWriteNewFileAt(fd, "free", "new", 0600), PLATERR_NONE);
    close(fd);
    EXPECT_EQ(Read(dir.path + "/taken"), "mine");
    EXPECT_EQ(Read(dir.path + "/target"), "someone else's");
    EXPECT_EQ(Read(dir.path + "/free"), "new");
    EXPECT_EQ(Names(dir.path), (std::set<std::string>{"target", "taken", "link", "free"}));
}

}  // namespace
