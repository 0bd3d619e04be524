// Compiling the scripts a value base holds: each script value keeps its
// source text and the code compiled from it (a script record's payload is
// the source block's handle, then the code block's, 0 for none), and is
// compiled against its signature, the string value "<name> Descr" beside it
// or in its object's template.
//
// CVBScriptCompiler is the walker the tool's script check and the project's
// version check run: every script it passes is compiled again and its code
// stored, and the walk stops at the first script that has no signature,
// whose source cannot be read or that does not compile. The compiler's
// messages go to the script runtime's compile log.
#pragma once

#include <string>
#include <vector>

#include "game/valuebase.h"

// The folder of the object templates; an object's string value "Template"
// names one below it.
inline constexpr char TEMPLATES_FOLDER[] = "/Templates/";

// The template of the object whose container this is: the container that
// its string value "Template" names below "/Templates/". Null when it names
// none or there is no such container; otherwise a container the caller
// releases (CValueBase::ReleaseContainer).
CContainer* FindTemplateIn(CValueBase* pVB, CContainer* pCont);

// The signature of script pszName held in pCont: its "<name> Descr" string
// value there, else in the container's template (FindTemplateIn). False
// when there is none (or it does not fit dwSize bytes).
bool FindScriptDescr(CContainer* pCont, const char* pszName, char* pszOut, u32 dwSize);

// The source text of a script: the bytes of its block in the value base's
// storage up to the first zero, a block without one taken whole. False when
// the block cannot be read.
bool ReadScriptSource(CValueBase* pVB, u32 hSource, std::vector<char>* pText);

// The compiled code as a new block of the value base's storage: its handle,
// 0 when the storage has no room for it.
u32 StoreScriptCode(CValueBase* pVB, const u8* pCode, u32 dwSize);

// Compiles the script record's source (in the value base's storage) against
// the signature and stores the new code in the storage, the record's code
// handle naming it. The container is marked changed and the old code freed
// once the source could be read, whether or not the text compiles:
// READFAIL for a source that cannot be read (nothing changed), SYNTAX when
// the text did not compile (the record then has no code), ERR_NOERR else
// (the code handle 0 when the storage had no room for it).
ERR CompileScriptRecord(CValueBase* pVB, CContainer* pCont, TVBRecord* pRec, const char* pszSignature);

// Writes an edited script into the record's blocks: the source block
// resized to the text and its terminator and the text written, then the
// code block resized and written (or made) for pCode, or freed when there
// is no code. The container is marked changed. When the source block cannot
// be resized (the storage's error is returned) nothing is written and
// nothing changes, so the caller still has the text to keep.
ERR StoreScriptText(CValueBase* pVB, CContainer* pCont, TVBRecord* pRec, const char* pszSource, const u8* pCode,
                    u32 dwCode);

// Drops the record's compiled code (freed in the storage) and marks the
// container changed.
void DropScriptCode(CValueBase* pVB, CContainer* pCont, TVBRecord* pRec);

class CVBScriptCompiler : public CVBWalker {
public:
    explicit CVBScriptCompiler(CValueBase* pVB) : CVBWalker(pVB) {}

    // Stops (nonzero) at a script without a signature, with an unreadable
    // source or that does not compile; passes over every other value.
    int Visit(CContainer* pContainer, const char* pszName, const TVBRecord* pRec) override;

    // Why the walk stopped at its script, in words: the compiler's message
    // ("(line, column): ..."), or what is missing. Empty before a stop.
    const std::string& Why() const { return m_why; }

private:
    std::string m_why;
    // Room for a signature as long as any string value may be, made once
    // for the walk rather than for every script it passes.
    std::vector<char> m_signature = std::vector<char>(0x10000);
};
