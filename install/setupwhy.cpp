/*
 * Turns an error number into text for setup's message boxes by searching a small constant table
 * from top to bottom. SetupFileWhy picks one of two tables, because the same error needs another
 * remedy on the target disk than on the CD, and SetupFileWhyShort searches a third table of
 * fragments. An error that no table lists ends in a text built from ErrText, so a caller gets
 * words for an unlisted number too.
 */
#include "install/setupwhy.h"

#include <iterator>

#include "srclib/core/object.h"
#include "srclib/files/file.h"

namespace {

// One row of a table: the first row whose err matches wins, so a second row for the same error
// would never be reached.
struct TWhy {
    ERR err;
    const char* text;
};

// A full disk and a size limit fail alike (the system answers both "no
// room"), so one text names both.
constexpr TWhy kWriting[] = {
    {DISKFULL,
     "There is no room for it: the disk is full, or the file is larger than this computer lets a program write. "
     "Make room on the disk, then click Retry."},
    {WRITEPROTECTED,
     "The disk or folder is read-only. Make it writable, then click Retry; or click Abort and install into a "
     "folder that may be written."},
    {ACCESSDENIED,
     "The folder may not be written, or a folder stands where the file should be. Make it writable (or move what "
     "is in the way), then click Retry; or click Abort and install into another folder."},
    {SHARING, "Another program has the file open. Close that program, then click Retry."},
    {PATHNOTFOUND,
     "Its folder is not there, or a file stands where a folder of its path should be. Move what is in the way, "
     "then click Retry."},
    {NOTREADY, "The disk is not there. Put it back, then click Retry."},
    {FILETOOLARGE, "The file is larger than 4 GB, which no installation holds. Click Abort."},
};

// ACCESSDENIED shows why reads have their own rows: a write can go to another folder, but a read
// can only be made possible where the file is.
constexpr TWhy kReading[] = {
    {FILENOTFOUND, "The file is not there. Put the whole CD in the drive, then click Retry."},
    {ERR_EOF,
     "The file is shorter than the CD's list says: the CD was changed or is damaged. Put the whole CD in the drive, "
     "then click Retry."},
    {PATHNOTFOUND, "Its folder is not there. Put the whole CD in the drive, then click Retry."},
    {NOTREADY, "The CD is not in its drive. Put it in, then click Retry."},
    {ACCESSDENIED, "It may not be read. Make it readable, then click Retry."},
    {SHARING, "Another program has the file open. Close that program, then click Retry."},
};

}  // namespace

std::string SetupFileWhy(ERR err, bool bWriting)
{
    // The tables differ in length, so both ends must come from the same one.
    const TWhy* first = bWriting ? std::begin(kWriting) : std::begin(kReading);
    const TWhy* last = bWriting ? std::end(kWriting) : std::end(kReading);
    for (const TWhy* w = first; w != last; ++w)
        if (w->err == err)
            return w->text;
    // The file layer's name of the error says what no text here does.
    const std::string name = err ? ErrText(err) : "no reason given";
    // WRITEFAIL when writing and READFAIL when reading have no row above and end here, with the
    // error's name in brackets.
    return bWriting ? "Writing it failed (" + name + "). Click Retry to try again, or Abort to end the setup."
                    : "Reading it failed (" + name + "): the CD may be dirty or scratched. Clean it, then click Retry.";
}

std::string SetupFileWhyShort(ERR err)
{
    // The caller does not say whether it read or wrote: these rows are worded for a write, with
    // READFAIL and FILENOTFOUND speaking of the file's former content.
    static constexpr TWhy kShort[] = {
        {DISKFULL, "the disk is full"},
        {WRITEPROTECTED, "the disk is read-only"},
        {ACCESSDENIED, "it may not be written"},
        {SHARING, "another program has it open"},
        {READFAIL, "what it held could not be read"},
        {FILENOTFOUND, "what it held, kept aside, is gone"},
        {WRITEFAIL, "writing it failed"},
    };
    for (const TWhy& w : kShort)
        if (w.err == err)
            return w.text;
    return err ? ErrText(err) : "no reason given";
}
