// What an author types into the data tree palette becomes a value through
// ParseVBValue. Input: a kind byte (number, point, rectangle, string), then
// the text (to its first zero byte). Any text must read without fault; an
// accepted one must show as a text that reads back to the same value, and a
// refused one must leave the value as it was.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/gamefiles.h"
#include "game/valuebase.h"
#include "tool/vbvalue.h"

namespace {

const char* const kNames[] = {"L", "P", "R", "S"};

struct Fixture {
    CPtrCache cache{500, 0x40000, 0x40000, 16, CValueBase::ReleaseCacheEntry};
    std::unique_ptr<CValueBase> vb;
    u32 hNode = 0;

    Fixture()
    {
        vb = fuzz::MemoryValueBase(&cache);
        hNode = vb->NewContainer();
        fuzz::Check(hNode && vb->AddChild(hNode, vb->GetRootContainer(), "values") == ERR_NOERR);
        CContainer* c = vb->GetContainer(hNode);
        fuzz::Check(c != nullptr);
        fuzz::Check(c->SetByName("L", TVBRecordBuf::Long(7)) == ERR_NOERR);
        fuzz::Check(c->SetByName("P", TVBRecordBuf::Point(1, 2)) == ERR_NOERR);
        fuzz::Check(c->SetByName("R", TVBRecordBuf::Rect(1, 2, 3, 4)) == ERR_NOERR);
        u32 id;
        fuzz::Check(vb->NameToId("S", TRUE, &id) == ERR_NOERR);
        fuzz::Check(c->SetTypedById(id, VBT_STRING, "old") == ERR_NOERR);
        vb->ReleaseContainer(c);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fx;
    if (size < 1 || size > 4096)
        return 0;
    const char* name = kNames[data[0] % 4];
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::string text(bytes, strnlen(bytes, size - 1));

    CContainer* c = fx.vb->GetContainer(fx.hNode);
    fuzz::Check(c != nullptr);
    const std::string before = FormatVBValue(fx.vb.get(), c->FindByName(name, 0));
    const int accepted = ParseVBValue(c, c->IdOf(name), text.c_str());
    const std::string after = FormatVBValue(fx.vb.get(), c->FindByName(name, 0));
    if (!accepted) {
        fuzz::Check(after == before);
    } else {
        // The shown text is itself a valid input for the same value.
        fuzz::Check(ParseVBValue(c, c->IdOf(name), after.c_str()) == 1);
        fuzz::Check(FormatVBValue(fx.vb.get(), c->FindByName(name, 0)) == after);
    }
    fx.vb->ReleaseContainer(c);
    return 0;
}
