/*
 * Gives the tree control its row content: an optional picture followed by an optional line of
 * text. On top of that it builds a tree of volumes and folders that reads a directory when its
 * node opens and frees the children when it closes, and a tree whose rows carry checked, unchecked
 * or partial boxes. Both hook in through Notify: the base call runs first, a window watch tells
 * whether a handler deleted the tree, and then the nodes are changed. The directory tree allocates
 * and frees its own nodes, while the other boxes leave them to the caller. Setup must come first,
 * since it supplies the font, pictures and masks the other methods read.
 */
#include "srclib/ui/uitreebox.h"

#include <algorithm>
#include <string>
#include <vector>

#include "srclib/core/debug.h"
#include "srclib/core/primitives.h"
#include "srclib/data/quicksort.h"
#include "srclib/files/file.h"
#include "srclib/files/winfile.h"
#include "srclib/gfx/font.h"
#include "srclib/gfx/graphics.h"

IMPLEMENT_CLASS(CCommonTreeBox, CUITree)
IMPLEMENT_CLASS(CDirTreeBox, CCommonTreeBox)
IMPLEMENT_CLASS(COptionTreeBox, CCommonTreeBox)

namespace {

i32 TextLength(const char* text) { return static_cast<i32>(StrLen(text)); }

}  // namespace

// ---- CCommonTreeBox --------------------------------------------------------------------

CCommonTreeBox::CCommonTreeBox(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : CUITree(parent, rect, style, id, targetId)
{
    m_dwIconTransparent = NO_TRANSPARENT;
}

ERR CCommonTreeBox::Setup(CFont* font, TTreeNode* first, CBitmap* nodeIcon, u32 transparent, i16 rowHeight,
                          i16 indent, i16 columns, u32 unused, CUIScroll* vScroll, CUIScroll* hScroll,
                          i16 leftMargin)
{
    // Kept even when the base Setup refuses its arguments. A null font is allowed: rows then show
    // and measure their picture alone.
    m_pFont = font;
    return CUITree::Setup(first, nodeIcon, transparent, rowHeight, indent, columns, unused, vScroll, hScroll,
                          leftMargin);
}

// The picture's share of the row including its left offset, and 0 without a picture, so the text
// of such a node moves left into the free space.
i16 CCommonTreeBox::PictureWidth(TTreeNode* node)
{
    return node->pImage ? Clamp16(node->pImage->GetWidth() + m_nImageX) : 0;
}

// Must agree with where DrawNode ends the text. With a picture 16 wide, m_nImageX 2, text 40 wide
// and m_nTextX 4, the width is 18 + 44 = 62, and DrawNode starts the text at x + 22 and ends it at
// x + 62.
i16 CCommonTreeBox::GetNodeWidth(TTreeNode* node)
{
    if (!node)
        return 0;
    // Summed in 32 bits and clamped once at the end, so a very long text stops at 32767 instead of
    // wrapping to a negative width.
    i32 w = PictureWidth(node);
    if (m_pFont && node->pText)
        w += m_pFont->GetTextWidth(node->pText, TextLength(node->pText)) + m_nTextX;
    return Clamp16(w);
}

void CCommonTreeBox::Draw(CDC* dc, const TRect* clip)
{
    // Has to happen before the base draws, because DrawNode fills the selection bar with the
    // mapped pixel and not with the colour record.
    if (kUI.treeBoxColors && (Style() & WS_COLORUPDATE))
        dc->MapColor(&m_SelColor, &m_dwSelPixel);
    CUITree::Draw(dc, clip);
}

// Paints back to front: selection bar, picture, text. The bar lies behind the text alone, so a
// selected node without text, or a tree without a font, shows no bar.
void CCommonTreeBox::DrawNode(TTreeNode* node, CDC* dc, i16 x, i16 y)
{
    const i32 p = PictureWidth(node);
    const bool text = m_pFont && node->pText;
    if ((Style() & TS_DRAWSELECTION) && (node->dwFlags & TN_SELECTED) && text) {
        const i32 fontH = m_pFont->GetHeight();
        const i32 imageH = node->pImage ? node->pImage->GetHeight() + m_nImageY : 0;
        // The bar grows to the picture when that reaches lower than the text. With a font 12 high,
        // m_nTextY 2, a picture 16 high and m_nImageY 1, 17 exceeds 14, so h is 17 and the bar
        // runs from y to y + 19; without the picture it ends at y + 14.
        const i32 h = imageH > fontH + m_nTextY ? imageH : fontH;
        const i32 left = x + m_nTextX + p;
        const TRect r{Clamp16(left), y, Clamp16(left + m_pFont->GetTextWidth(node->pText, TextLength(node->pText))),
                      Clamp16(y + m_nTextY + h)};
        dc->FillRect(&r, m_dwSelPixel);
    }
    if (node->pImage)
        dc->DrawBitmap(node->pImage, Clamp16(x + m_nImageX), Clamp16(y + m_nImageY), node->pImage->GetWidth(),
                       node->pImage->GetHeight(), 0, 0, m_dwIconTransparent, TColorMap::None());
    if (text) {
        const i16 tx = Clamp16(x + m_nTextX + p), ty = Clamp16(y + m_nTextY);
        // The two text calls take the colour in different forms, a colour record or a ready pixel
        // value, so a change of text colour must reach the member that the active branch reads.
        if (kUI.treeBoxColors)
            m_pFont->DrawText(dc, tx, ty, node->pText, TextLength(node->pText), &m_TextColor, 1);
        else
            m_pFont->DrawGlyphs(dc, tx, ty, node->pText, TextLength(node->pText), &m_dwTextPixel, 1);
    }
}

// ---- CDirTreeBox ----------------------------------------------------------------------------

namespace {

// Holds its own copy of the name, because the find record is filled again by the next search step
// while the entries wait to be sorted.
struct TDirEntry {
    std::string name;
    u32 attrib;
};

bool IsFolder(u32 attrib) { return (attrib & FA_DIRECTORY) != 0; }

// A name without lower-case letters shows in lower case with a capital
// first letter.
std::string Label(const std::string& name)
{
    // One lower-case ASCII letter is enough to keep the name as it is: "ReadMe" stays, while
    // "README.TXT" becomes "Readme.txt".
    if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return name;
    std::string out = name;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(i == 0 ? AsciiToUpper(static_cast<u8>(out[i])) : AsciiToLower(static_cast<u8>(out[i])));
    return out;
}

// One block: the label, its terminator, the real name, its terminator.
char* NodeText(const std::string& label, const std::string& real)
{
    // The 2 is for the two terminators. Label "Readme.txt" with real name "README.TXT" takes 10 +
    // 10 + 2 = 22 bytes, and the real name starts at offset 11, where RealName looks for it. Being
    // one block, both go with a single delete[].
    char* text = new char[label.size() + real.size() + 2];
    MemCpy(text, label.c_str(), static_cast<u32>(label.size() + 1));
    MemCpy(text + label.size() + 1, real.c_str(), static_cast<u32>(real.size() + 1));
    return text;
}

TTreeNode* NewNode() { return new TTreeNode{}; }

// Appends text; false when it would not fit (with its terminator).
bool Append(std::string& path, const char* text, u32 size)
{
    // The text is added even when it does not fit, so after a false the caller must give the path
    // up. With size 10, a path of 9 characters still fits.
    path += text;
    return path.size() < size;
}

}  // namespace

CDirTreeBox::CDirTreeBox(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : CCommonTreeBox(parent, rect, style, id, targetId)
{
}

CDirTreeBox::~CDirTreeBox()
{
    // Done here because the base destructor frees no node. The pointers are cleared right after,
    // so nothing that runs later in destruction can follow one into freed memory.
    FreeNodes(m_pFirst);
    m_pFirst = m_pTop = m_pSelected = m_pCurrent = m_pAnimNode = nullptr;
}

// Null for a top-level node, whose place in a path comes from its volume number instead. The
// result points into the node's own text block and dies with the node.
const char* CDirTreeBox::RealName(TTreeNode* node)
{
    if (!node || !node->pParent || !node->pText)
        return nullptr;
    return node->pText + StrLen(node->pText) + 1;
}

// Frees a list of siblings with all that lies below them, recursing by depth and looping along
// siblings. It does not touch the tree's own pointers, so the caller must first move or clear
// those that point into the list.
void CDirTreeBox::FreeNodes(TTreeNode* first)
{
    for (TTreeNode* n = first; n;) {
        TTreeNode* next = n->pNext;
        FreeNodes(n->pFirstChild);
        delete[] n->pText;
        delete n;
        n = next;
    }
}

void CDirTreeBox::FreeChildren(TTreeNode* node)
{
    FreeNodes(node->pFirstChild);
    node->pFirstChild = nullptr;
}

ERR CDirTreeBox::Setup(TDirTreeBitmaps* bitmaps, CFont* font, CBitmap* nodeIcon, u32 transparent, i16 rowHeight,
                       i16 indent, i16 columns, u32 unused, CUIScroll* vScroll, CUIScroll* hScroll, i16 leftMargin)
{
    ASSERT_SETUP_AS(bitmaps, "m_pBmps");
    if (!bitmaps)
        return ERR_UNKNOWN;
    // Stored before the volumes are walked, because HasListedEntry reads the masks through it. The
    // structure is not copied and its empty picture slots are filled in place, so it must outlive
    // the control's use of it.
    m_pBmps = bitmaps;
    // The order must match the flag order used in the volume loop below, which picks a picture by
    // the same index.
    CBitmap** volumes[] = {&bitmaps->pRemovable, &bitmaps->pFixed,   &bitmaps->pRemote,
                           &bitmaps->pCdrom,     &bitmaps->pRamdisk, &bitmaps->pOther};
    for (CBitmap** b : volumes)
        if (!*b)
            *b = bitmaps->pVolumeDefault;
    CBitmap** files[] = {&bitmaps->pReadOnly, &bitmaps->pHidden, &bitmaps->pSystem,     &bitmaps->pFolder,
                         &bitmaps->pArchive,  &bitmaps->pNormal, &bitmaps->pTemporary, &bitmaps->pCompressed};
    for (CBitmap** b : files)
        if (!*b)
            *b = bitmaps->pFileDefault;

    const u8 count = FSInitVolumes();
    TTreeNode* first = nullptr;
    // Points at the link to fill next, first the list head and then each node's pNext, so skipped
    // volumes leave no gap and the first node needs no special case.
    TTreeNode** link = &first;
    for (u8 i = 0; i < count; ++i) {
        TVolume vol;
        // The low 16 bits of dwMasks choose the volume kinds to show; the high 16 bits choose file
        // attributes and are read in Listed.
        if (FSGetVolume(i, &vol) != ERR_NOERR || !(vol.wFlags & (bitmaps->dwMasks & 0xFFFF)))
            continue;
        char path[256];
        // Unlike a volume that is merely skipped, a failing path ends Setup. The nodes made so far
        // are not linked to the control yet, so they must be freed here.
        if (ERR err = FSGetVolumePath(i, path)) {
            FreeNodes(first);
            return err;
        }
        TTreeNode* n = NewNode();
        n->pText = NodeText(path, "");
        // The volume index is what GetNodePath later turns back into a path; Fill hands it down to
        // every child.
        n->dwUserData = i;
        // A drive with nothing to list has no button, as an empty folder.
        n->dwFlags = HasListedEntry(path) ? TN_COLLAPSED : 0;
        const u16 order[] = {VF_REMOVABLE, VF_FIXED, VF_REMOTE, VF_CDROM, VF_RAMDISK, 0x40};
        // The first matching flag wins, and a volume matching none keeps a null picture.
        for (size_t k = 0; k < 6; ++k)
            if (vol.wFlags & order[k]) {
                n->pImage = *volumes[k];
                break;
            }
        *link = n;
        link = &n->pNext;
    }
    return CCommonTreeBox::Setup(font, first, nodeIcon, transparent, rowHeight, indent, columns, unused, vScroll,
                                 hScroll, leftMargin);
}

// Builds the path from the volume down, with a backslash after each name. For a volume path "C:\"
// and nodes Windows and Fonts the result is "C:\Windows\Fonts\". A null node gives an empty string
// and ERR_NOERR; a buffer that is too small is left holding an empty string.
ERR CDirTreeBox::GetNodePath(TTreeNode* node, char* out, u32 size)
{
    if (!out || !size)
        return BADPARAMS;
    out[0] = 0;
    if (!node)
        return ERR_NOERR;
    std::vector<TTreeNode*> chain;
    for (TTreeNode* n = node; n; n = n->pParent)
        chain.push_back(n);
    char volume[256];
    if (FSGetVolumePath(static_cast<u8>(chain.back()->dwUserData & 0xFF), volume) != ERR_NOERR)
        return ERR_NOERR;  // a drive that cannot be read has no path
    std::string path = volume;
    bool fits = path.size() < size;
    // The chain runs from the node up to its top-level ancestor. Starting at size - 1 and
    // decrementing before use skips that last entry, which the volume path already stands for.
    for (size_t i = chain.size() - 1; fits && i-- > 0;)
        fits = Append(path, RealName(chain[i]), size) && Append(path, "\\", size);
    if (!fits)
        return BUFFERTOOSMALL;
    MemCpy(out, path.c_str(), static_cast<u32>(path.size() + 1));
    return ERR_NOERR;
}

// The path below the volume: the same Windows and Fonts nodes give "Windows\Fonts\". A top-level
// or null node yields an empty string with ERR_NOERR.
ERR CDirTreeBox::GetFolderPath(TTreeNode* node, char* out, u32 size)
{
    if (!out || !size)
        return BADPARAMS;
    out[0] = 0;
    std::vector<TTreeNode*> chain;
    for (TTreeNode* n = node; n && n->pParent; n = n->pParent)
        chain.push_back(n);
    std::string path;
    bool fits = true;
    for (size_t i = chain.size(); fits && i-- > 0;) {
        fits = Append(path, RealName(chain[i]), size);
        if (fits && (path.empty() || path.back() != '\\'))
            fits = Append(path, "\\", size);
    }
    if (!fits)
        return BUFFERTOOSMALL;
    MemCpy(out, path.c_str(), static_cast<u32>(path.size() + 1));
    return ERR_NOERR;
}

// Decides whether a directory entry belongs in the tree. The leading dot test drops "." and ".."
// and also any other name that starts with a dot.
bool CDirTreeBox::Listed(const char* name, u32 attrib, bool hiddenToo) const
{
    ASSERT_SETUP_AS(name, "pch");
    if (!name || name[0] == '.' || (!hiddenToo && (attrib & FA_HIDDEN)))
        return false;
    const u32 high = m_pBmps ? m_pBmps->dwMasks >> 16 : 0;
    // Folders pass as soon as the high mask has any bit, while a file must share a bit with it.
    // With just FA_READONLY in the mask, every folder passes here, but a file with FA_ARCHIVE
    // alone does not.
    return (IsFolder(attrib) && high != 0) || (attrib & high) != 0;
}

// Decides whether a node gets a button, stopping at the first match. Hidden entries count here
// although Fill leaves them out, so a button is no promise that opening will add children.
bool CDirTreeBox::HasListedEntry(const char* path)
{
    TFileFind find;
    if (!g_pfnFindFirst || g_pfnFindFirst(&find, path) != ERR_NOERR)
        return false;
    bool any = false;
    do {
        any = Listed(find.pName, find.dwAttrib, true);
    } while (!any && g_pfnFindNext(&find) == ERR_NOERR);
    g_pfnFindClose(&find);
    return any;
}

i16 CDirTreeBox::CompareEntries(const CDirTreeBox* tree, const char* a, u32 attribA, const char* b, u32 attribB)
{
    ASSERT_SETUP_AS(tree, "pTHIS");
    if (!tree)
        return 0;
    const u32 style = tree->Style();
    const bool fa = IsFolder(attribA), fb = IsFolder(attribB);
    // Alphabetical order overrides the two grouping styles; within one kind, names are compared
    // without regard to case.
    if ((style & TBS_SORTEDALPHABETICAL) || fa == fb)
        return StrCmpI(a, b);
    // Reached when exactly one of the two is a folder. With TBS_SORTEDFOLDERSFILES set and a the
    // folder, true == true gives -1 and the folder comes first; with the bit clear, true == false
    // gives 1 and the file does.
    return static_cast<i16>(fa == ((style & TBS_SORTEDFOLDERSFILES) != 0) ? -1 : 1);
}

CBitmap* CDirTreeBox::FilePicture(u32 attrib) const
{
    if (IsFolder(attrib))
        return m_pBmps->pFolder;
    const struct {
        u32 bit;
        CBitmap* bmp;
    } order[] = {{FA_NORMAL, m_pBmps->pNormal},       {FA_ARCHIVE, m_pBmps->pArchive},
                 {FA_READONLY, m_pBmps->pReadOnly},   {FA_SYSTEM, m_pBmps->pSystem},
                 {FA_TEMPORARY, m_pBmps->pTemporary}, {FA_COMPRESSED, m_pBmps->pCompressed}};
    // The order of the table is the priority: a file with both FA_ARCHIVE and FA_READONLY gets the
    // archive picture. With no match the result is null and DrawNode leaves the picture out.
    for (const auto& o : order)
        if (attrib & o.bit)
            return o.bmp;
    return nullptr;
}

// Replaces the node's children with a fresh listing. The directory is read completely before any
// node is touched, so a path that fails or a listing that is empty leaves the existing children as
// they were.
void CDirTreeBox::Fill(TTreeNode* node)
{
    ASSERT_SETUP_AS(m_pBmps, "m_pBmps");
    if (!m_pBmps || !g_pfnFindFirst)
        return;
    char path[1024];
    if (GetNodePath(node, path, sizeof path) != ERR_NOERR)
        return;
    std::vector<TDirEntry> entries;
    TFileFind find;
    if (g_pfnFindFirst(&find, path) == ERR_NOERR) {
        do {
            if (Listed(find.pName, find.dwAttrib, false))
                entries.push_back({find.pName, find.dwAttrib});
        } while (g_pfnFindNext(&find) == ERR_NOERR);
        g_pfnFindClose(&find);
    }
    if (entries.empty())
        return;
    const u32 style = Style();
    // Without one of these styles the entries keep the order in which the search returned them.
    if (style & (TBS_SORTEDALPHABETICAL | TBS_SORTEDFOLDERSFILES | TBS_SORTEDFILESFOLDERS))
        QuickSortOf(entries.data(), static_cast<u32>(entries.size()), [this](const TDirEntry* a, const TDirEntry* b) {
            return CompareEntries(this, a->name.c_str(), a->attrib, b->name.c_str(), b->attrib);
        });
    // Children a node still has (a node opened the first time with some)
    // are replaced; nothing of the tree points into them any more.
    LeaveSubtree(node, false);
    FreeChildren(node);
    TTreeNode** link = &node->pFirstChild;
    std::string childPath;
    for (const TDirEntry& e : entries) {
        TTreeNode* n = NewNode();
        // The label may differ in case from the name on disk, so the real name is stored too and
        // paths are built from that one.
        n->pText = NodeText(style & TBS_KEEPCASE ? e.name : Label(e.name), e.name);
        n->pParent = node;
        n->dwUserData = node->dwUserData;
        n->pImage = FilePicture(e.attrib);
        // Looking for a button costs one directory search per child folder, which makes opening a
        // folder with many subfolders the expensive case. Files stay without a button.
        if (IsFolder(e.attrib)) {
            childPath = std::string(path) + e.name;
            if (HasListedEntry(childPath.c_str()))
                n->dwFlags = TN_COLLAPSED;
        }
        *link = n;
        link = &n->pNext;
    }
}

// Ties the children's lifetime to the open state: they are listed on MSG_TREEEXPANDING and freed
// on MSG_TREECOLLAPSED. The base call goes first and may run a handler that deletes the tree,
// hence the check before any member is used.
uintptr_t CDirTreeBox::Notify(u32 targetId, u32 code, uintptr_t param1, uintptr_t param2, i32 delay)
{
    TWindowWatch still(this);
    const uintptr_t result = CCommonTreeBox::Notify(targetId, code, param1, param2, delay);
    if (!still())
        return result;
    TTreeNode* node = reinterpret_cast<TTreeNode*>(param1);
    if (code == MSG_TREEEXPANDING && node) {
        Fill(node);
    } else if (code == MSG_TREECOLLAPSED && node) {
        // The top, selected and current pointers must leave the children before these are freed;
        // swapping the two calls would leave them dangling.
        LeaveSubtree(node, false);
        FreeChildren(node);
    }
    return result;
}

// ---- COptionTreeBox -------------------------------------------------------------------------------

COptionTreeBox::COptionTreeBox(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId)
    : CCommonTreeBox(parent, rect, style, id, targetId)
{
}

ERR COptionTreeBox::Setup(CBitmap* optionStrip, i16 leftMargin, CFont* font, TTreeNode* first, CBitmap* nodeIcon,
                          u32 transparent, i16 rowHeight, i16 indent, i16 columns, u32 unused, CUIScroll* vScroll,
                          CUIScroll* hScroll)
{
    if (!optionStrip)
        return ERR_UNKNOWN;
    m_pOptionImage = optionStrip;
    return CCommonTreeBox::Setup(font, first, nodeIcon, transparent, rowHeight, indent, columns, unused, vScroll,
                                 hScroll, leftMargin);
}

// Centres one of the strip's three frames in the left margin of a row, counting rows from 1. With
// the control at 0,0, margin 20, row height 17 and a 39 by 13 strip, row 2 gives left 3, top 19,
// right 16 and bottom 32. The horizontal scroll position plays no part. DrawRow and OnMouse both
// use it, so the drawn box and the clickable one agree.
TRect COptionTreeBox::OptionRect(i16 row)
{
    const TRect& r = Rect();
    const i32 f = m_pOptionImage ? m_pOptionImage->GetWidth() / 3 : 0;
    const i32 h = m_pOptionImage ? m_pOptionImage->GetHeight() : 0;
    const i32 top = r.top + (row - 1) * m_nRowHeight;
    return TRect{Clamp16(r.left + (m_nLeftMargin - f) / 2), Clamp16(top + (m_nRowHeight - h) / 2),
                 Clamp16(r.left + (m_nLeftMargin + f) / 2), Clamp16(top + (m_nRowHeight + h) / 2)};
}

void COptionTreeBox::DrawRow(CDC* dc, TTreeNode* node, i16 depth, i16 row)
{
    CCommonTreeBox::DrawRow(dc, node, depth, row);
    if (!m_pOptionImage)
        return;
    const i16 f = static_cast<i16>(m_pOptionImage->GetWidth() / 3);
    // Frame 0 is checked, 1 unchecked, and 2 serves both partial and a node with no option bit. In
    // a strip 39 wide, frame 1 starts at x 13.
    const i16 frame = (node->dwFlags & TN_CHECKED) ? 0 : (node->dwFlags & TN_UNCHECKED) ? 1 : 2;
    const TRect box = OptionRect(row);
    dc->DrawBitmap(m_pOptionImage, box.left, box.top, f, m_pOptionImage->GetHeight(), static_cast<i16>(frame * f),
                   0, m_dwIconTransparent, TColorMap::None());
}

namespace {

// Overwrites the option of every descendant, open or closed, so a toggled node leaves no mixed
// states below it.
void GiveOptions(TTreeNode* node, u32 options)
{
    for (TTreeNode* c = node->pFirstChild; c; c = c->pNext) {
        c->dwFlags = (c->dwFlags & ~TN_OPTIONS) | options;
        GiveOptions(c, options);
    }
}

// What an opening node gives its descendants. A partly checked node says
// that its children differ, so a child that already holds a check of its own
// (the setup's components are all made before any opens) keeps it, with what
// lies below it; the children an owner adds as the node opens hold none and
// take the node's.
void GiveOptionsOnOpen(TTreeNode* node, u32 options)
{
    for (TTreeNode* c = node->pFirstChild; c; c = c->pNext) {
        // Skipping the child also skips the recursion, which is what preserves the states below
        // it.
        if (options == TN_PARTIAL && (c->dwFlags & (TN_CHECKED | TN_UNCHECKED)))
            continue;
        c->dwFlags = (c->dwFlags & ~TN_OPTIONS) | options;
        GiveOptionsOnOpen(c, options);
    }
}

u32 OptionsOfChildren(const TTreeNode* node)
{
    bool partial = false, checked = false, unchecked = false;
    for (const TTreeNode* c = node->pFirstChild; c; c = c->pNext) {
        partial |= (c->dwFlags & TN_PARTIAL) != 0;
        checked |= (c->dwFlags & TN_CHECKED) != 0;
        unchecked |= (c->dwFlags & TN_UNCHECKED) != 0;
    }
    // One partial child, or a checked beside an unchecked one, makes the parent partial. Children
    // without an option bit do not count: one checked and one without give checked, and none with
    // a bit gives 0.
    if (partial || (checked && unchecked))
        return TN_PARTIAL;
    return checked ? TN_CHECKED : unchecked ? TN_UNCHECKED : 0;
}

}  // namespace

void COptionTreeBox::Toggle(TTreeNode* node)
{
    if (!node)
        return;
    TWindowWatch still(this);
    Notify(m_dwTargetId, MSG_TREEOPTIONCHANGING, reinterpret_cast<uintptr_t>(node), node->dwFlags, -1);
    // The handler may have deleted the tree or taken the node out of it, so both are tested before
    // the node is read again.
    if (!still() || !IsInTree(node))
        return;
    // Read after the notification, so an option the handler changed is the one that gets toggled.
    const u32 old = node->dwFlags & TN_OPTIONS;
    u32 now = 0;
    // A partial node goes to unchecked first; a second toggle then checks it with everything
    // below.
    if (old & (TN_CHECKED | TN_PARTIAL))
        now = TN_UNCHECKED;
    else if (old & TN_UNCHECKED)
        now = TN_CHECKED;
    else
        ASSERT_SETUP_AS(0, "0");
    node->dwFlags = (node->dwFlags & ~TN_OPTIONS) | now;
    GiveOptions(node, now);
    // Works from the nearest ancestor upward, since each result depends on the one just stored
    // below it. It stops at the first ancestor that is not open, leaving that one and those above
    // it unchanged.
    for (TTreeNode* a = node->pParent; a && IsOpen(a); a = a->pParent)
        a->dwFlags = (a->dwFlags & ~TN_OPTIONS) | OptionsOfChildren(a);
    Notify(m_dwTargetId, MSG_TREEANIMSTEP, reinterpret_cast<uintptr_t>(node), node->dwFlags, 0);
    // Boxes above and below the node may have changed as well, so redrawing its own row would not
    // do.
    Invalidate(nullptr, false);
}

uintptr_t COptionTreeBox::Notify(u32 targetId, u32 code, uintptr_t param1, uintptr_t param2, i32 delay)
{
    TWindowWatch still(this);
    const uintptr_t result = CCommonTreeBox::Notify(targetId, code, param1, param2, delay);
    if (code != MSG_TREEEXPANDING)
        return result;
    TTreeNode* node = reinterpret_cast<TTreeNode*>(param1);
    // Runs after the base call, so children that a handler adds during it also receive the node's
    // option.
    if (still() && node)
        GiveOptionsOnOpen(node, node->dwFlags & TN_OPTIONS);
    // For MSG_TREEEXPANDING the base's answer is dropped and the caller gets 0.
    return 0;
}

void COptionTreeBox::OnMouse(u32 code, const TPoint& pt)
{
    TWindowWatch still(this);
    CCommonTreeBox::OnMouse(code, pt);
    if (!still() || code != EV_LBUTTONUP || !m_pOptionImage)
        return;
    const TRect& r = Rect();
    // Integer division rounds toward zero, so a point 3 above the control would otherwise count as
    // row 1.
    if (pt.y < r.top)
        return;
    // With rows 16 high, a point 35 below the top gives 35 / 16 + 1 = row 3. Setup refuses a
    // height of 0, so the division holds.
    const i32 row = (pt.y - r.top) / m_nRowHeight + 1;
    // Rows are passed on as i16; a larger number would wrap in the casts below and hit a wrong
    // row.
    if (row > 32767)
        return;
    const TRect box = OptionRect(static_cast<i16>(row));
    if (pt.x < box.left || pt.x > box.right || pt.y < box.top || pt.y > box.bottom)
        return;
    // Below the last node there is no row to toggle, so a null answer ends the click here.
    if (TTreeNode* node = NodeAtRow(static_cast<i16>(row)))
        Toggle(node);
}
