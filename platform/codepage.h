// Texts of the program are single-byte, in the Western Windows code page
// (1252); the host's user interface speaks UTF-8.
#pragma once

#include <string>

std::string PlatCodePageToUtf8(const char* text);
// Characters the code page lacks, and bytes that are no UTF-8, become '?'.
std::string PlatUtf8ToCodePage(const char* text);
