// C-runtime streams on Windows-form paths: the file is opened by the
// platform's file service (drive table, names without regard to case, share
// modes, close-on-exec) and handed out as a FILE*, so code written for
// fopen keeps its stdio calls. fclose closes it through the service too.
#pragma once

#include <cstdio>

// mode: "r" (existing, read), "r+" (existing, read and write), "w" (created
// or emptied, write) or "w+" (the same, read and write), each with or
// without "b"; any other is refused. Others may read and write the file
// while it is open, as with the C runtime's fopen. Null on failure
// (PlatGetLastError tells why).
std::FILE* PlatOpenStream(const char* path, const char* mode);
