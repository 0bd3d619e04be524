// A whole ini text kept in one movable block and edited in place, so that a
// file read and saved again keeps its comments, order and spacing except
// where entries were written. The installer reads install.ini with it and
// writes zuninst.ini, Tool.ini and the product-path ini; the uninstaller
// reads zuninst.ini.
//
// Syntax, as every operation reads it:
//   - a line ends at CR or LF; a run of line breaks, blanks (space, tab) and
//     blank lines between two lines is one gap, so leading blanks are skipped;
//   - ';' first on a line makes it a comment (later on, it is value text);
//   - '[' first on a line makes it a section header; the name runs to the
//     next ']' on the line (without one, to the line's last non-blank); a
//     section runs to the next header;
//   - any other line is an entry: the key up to '=' and the value after it,
//     both without their outer blanks; a line without '=' is a key with an
//     empty value; a value read ends at its first NUL (blanks before the NUL
//     dropped as outer blanks);
//   - names compare byte for byte (length and case); a name holding a NUL
//     byte can never be asked for, so no operation lists or finds it.
// The writer ends its lines with CR LF and writes "key = value".
//
// The text comes from files made by hand or by other programs: nothing in it
// is trusted beyond its length. What is written must read back as written:
// CR or LF anywhere, a ']' in a section name, and a key with '=', a leading
// '[' or ';' or outer blanks would add lines or sections, so such writes are
// refused.
#pragma once

#include "srclib/core/memalloc.h"
#include "srclib/files/file.h"
#include "srclib/gfx/rect.h"

// A flag name of GetFlags / GetNamedFlags tables; the table ends with a null name.
struct TIniFlag {
    const char* pName;
    u32 dwBit;
};

// GetFlags / GetNamedFlags: an item that names no flag of the table.
inline constexpr ERR INI_UNKNOWNFLAG = 0x3434;
// Readers: a size of all ones means no limit.
inline constexpr u32 INI_NOLIMIT = 0xFFFFFFFF;

class CIniText {
public:
    // The block always holds the text and a NUL: its capacity is the text's
    // length rounded down to a multiple of this, plus this.
    static constexpr u32 BLOCK_STEP = 2048;

    CIniText() = default;
    ~CIniText();
    CIniText(const CIniText&) = delete;
    CIniText& operator=(const CIniText&) = delete;

    // The whole file from offset 0. Errors leave the object empty.
    ERR Load(CFile* pFile);
    // The text at offset 0, then the file ends behind it. An empty object
    // writes nothing.
    ERR Save(CFile* pFile);

    // Copies the value with its NUL. A value longer than dwSize - 1 is cut
    // there and gives BUFFERTOOSMALL (a size of 0 copies nothing).
    ERR GetString(const char* pSection, const char* pKey, char* pBuf, u32 dwSize);
    // Optional sign, then "0x" and hex digits or decimal digits (wrapping at
    // 32 bits). Another character gives INVALIDFORMAT with the number read
    // up to it; an empty value is 0.
    ERR GetNumber(const char* pSection, const char* pKey, i32* pValue);
    // Writes or replaces the entry; nLength -1 takes pValue up to its NUL.
    // Names or a value that would not read back as written (see above) give
    // INVALIDFORMAT and change nothing.
    ERR WriteString(const char* pSection, const char* pKey, const char* pValue, i32 nLength = -1);
    ERR WriteNumber(const char* pSection, const char* pKey, i32 lValue);

    // Name lists: each name and a NUL, then one more NUL. dwSize is at least
    // 2. A name that does not fit is cut to the room left and the list closed
    // (BUFFERTOOSMALL).
    ERR GetEntryNames(const char* pSection, char* pBuf, u32 dwSize);
    ERR GetSectionNames(char* pBuf, u32 dwSize);

    // New text length; the bytes added read as NULs. 0 frees the block.
    ERR Resize(u32 dwNewSize);

    // "r, g, b" as the bytes b, g, r, 0 (0x00RRGGBB read little-endian).
    ERR GetColour(const char* pSection, const char* pKey, u8* pOut);
    // "x, y".
    ERR GetPoint(const char* pSection, const char* pKey, i16* pX, i16* pY);
    // "left, top, right, bottom".
    ERR GetRect(const char* pSection, const char* pKey, TRect* pRect);
    // "x, y, width, height".
    ERR GetRectSize(const char* pSection, const char* pKey, TRect* pRect);
    // The index-th comma-separated item (its leading blanks skipped);
    // NOTFOUND when the list is shorter.
    ERR GetListItem(const char* pSection, const char* pKey, u32 dwIndex, char* pBuf, u32 dwSize);
    // The same item as a decimal number.
    ERR GetListNumber(const char* pSection, const char* pKey, u32 dwIndex, i32* pValue);
    // A value that does not begin with a digit names a section whose "ID" is
    // read instead; then as GetNumber.
    ERR GetId(const char* pSection, const char* pKey, i32* pValue);
    // The OR of the bits of the comma-separated names; each item matches
    // the first table name it begins with.
    ERR GetFlags(const char* pSection, const char* pKey, const TIniFlag* pTable, u32* pFlags);
    // "text, number, name, name...": the text, the number and the OR of the
    // names' bits (0 without names).
    ERR GetNamedFlags(const char* pSection, const char* pKey, char* pBuf, u32 dwSize, i16* pNumber,
                      const TIniFlag* pTable, u32* pFlags);
    // The key of the index-th entry (entries with a key) of the section.
    ERR GetEntryByIndex(const char* pSection, u32 dwIndex, char* pBuf, u32 dwSize);

    // Applies a patch: the patch's "New Sections" lists sections the target
    // must not have yet (such a target section gets PRB_SNE = Should not
    // exist); every other patch section the target should have (else it gets
    // PRB_SE = Should exist), and the patch's entries are written into it.
    static ERR Merge(CIniText& patch, CIniText& target);

    // Reserved members; they answer ERR_NOTIMPLEMENTED.
    ERR Reserved1(u32 dwArg);
    ERR Reserved2(u32 dwArg1, u32 dwArg2);

    u32 GetDataSize() const { return m_dwDataSize; }
    BOOL IsEmpty() const { return m_hData == 0; }

private:
    struct TText;
    // Finds the value of an entry and hands it to fn (text, length) while the
    // block is locked.
    template <class Fn>
    ERR WithValue(const char* pSection, const char* pKey, Fn fn);
    // Replaces the bytes [dwFrom, dwTo) by dwInsLen bytes of pIns.
    ERR Replace(u32 dwFrom, u32 dwTo, const char* pIns, u32 dwInsLen);
    ERR GetNames(const char* pSection, char* pBuf, u32 dwSize);

    HMEM m_hData = 0;
    u32 m_dwDataSize = 0;
};
