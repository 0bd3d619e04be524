// Why a file could not be written or read, in words a parent understands,
// and what to do about it. Setup's boxes about a file (its own text, or the
// CD's [Messages] text, naming the file) get this as a paragraph of their
// own, so the same failure reads the same whichever file it struck.
#pragma once

#include <string>

#include "srclib/core/object.h"

// What is wrong and what to do, as whole sentences, for a write (bWriting)
// or a read that failed with err; a number without words of its own is
// named. The remedies speak of the Abort, Retry and Ignore buttons of the
// boxes that ask about a file.
std::string SetupFileWhy(ERR err, bool bWriting);
// The same in a few words, for a list ("the disk is full").
std::string SetupFileWhyShort(ERR err);
