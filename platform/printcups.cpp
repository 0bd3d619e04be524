#include "platform/printcups.h"

#include <cups/cups.h>

#include <cstdlib>

namespace printimpl {
namespace {

bool IsUri(const std::string& d) { return d.rfind("ipp://", 0) == 0 || d.rfind("ipps://", 0) == 0; }

// The destination record, freed with cupsFreeDests.
cups_dest_t* GetDest(const std::string& d)
{
    if (!IsUri(d))
        return cupsGetNamedDest(CUPS_HTTP_DEFAULT, d.c_str(), nullptr);
    cups_dest_t* dest = cupsGetDestWithURI(nullptr, d.c_str());
    // Without it the connection would be asked of the local scheduler.
    if (dest)
        dest->num_options =
            cupsAddOption("printer-uri-supported", d.c_str(), dest->num_options, &dest->options);
    return dest;
}

}  // namespace

std::string CupsDestination()
{
    const char* d = std::getenv("PLAT_PRINTER");
    return d ? d : "";
}

bool CupsFind(const std::string& dest)
{
    if (dest.empty())
        return false;
    if (IsUri(dest))
        return true;
    cups_dest_t* d = GetDest(dest);
    cupsFreeDests(d ? 1 : 0, d);
    return d != nullptr;
}

int CupsPrint(const std::string& dest, const std::string& pdf)
{
    cups_dest_t* d = GetDest(dest);
    if (!d)
        return 0;
    int job = 0;
    // A printer that does not answer within half a minute is taken as gone.
    http_t* http = cupsConnectDest(d, CUPS_DEST_FLAGS_NONE, 30000, nullptr, nullptr, 0, nullptr, nullptr);
    cups_dinfo_t* info = http ? cupsCopyDestInfo(http, d) : nullptr;
    if (info && cupsCreateDestJob(http, d, info, &job, "document", 0, nullptr) == IPP_STATUS_OK && job > 0) {
        const bool started = cupsStartDestDocument(http, d, info, job, "document.pdf", CUPS_FORMAT_PDF, 0, nullptr,
                                                   1) == HTTP_STATUS_CONTINUE;
        bool ok = started && cupsWriteRequestData(http, pdf.data(), pdf.size()) == HTTP_STATUS_CONTINUE;
        // A started document is finished also after a failed write, so that
        // the request ends; a job left without its document is cancelled.
        if (started)
            ok = cupsFinishDestDocument(http, d, info) == IPP_STATUS_OK && ok;
        if (!ok) {
            cupsCancelDestJob(http, d, job);
            job = 0;
        }
    } else {
        job = 0;
    }
    if (info)
        cupsFreeDestInfo(info);
    if (http)
        httpClose(http);
    cupsFreeDests(1, d);
    return job;
}

}  // namespace printimpl
