// Inside the printer: handing a finished document to a CUPS destination.
#pragma once

#include <string>

namespace printimpl {

// The destination named by PLAT_PRINTER, empty when none is configured.
std::string CupsDestination();
// True when the destination is known: a URI always is, a queue name when
// the scheduler has it.
bool CupsFind(const std::string& dest);
// Sends the PDF as one job; the job id, or 0 when the destination refuses
// or cannot be reached.
int CupsPrint(const std::string& dest, const std::string& pdf);

}  // namespace printimpl
