// Tree boxes: the tree controls that draw node content.
//
// CCommonTreeBox draws a node as an optional picture and its text, with a
// filled selection background. CDirTreeBox fills itself with the drives and,
// when a node opens, with the folders and files below it through the file
// layer; it owns the nodes it makes, and frees a node's children when the
// node closes (the tree has moved its own pointers off them by then).
// COptionTreeBox adds a three-state check box per node in the left margin,
// toggled by clicks and carried down to the children and up to the parents.
//
// A folder node's label may be re-cased for display (AUTOEXEC.BAT shows as
// Autoexec.bat); its path is always built from the name the file system
// gave, kept behind the label in the same block.
#pragma once

#include "srclib/ui/uitree.h"

class CFont;

// Style bits of the tree boxes.
inline constexpr u32 TBS_SORTEDFOLDERSFILES = 0x1000000;
inline constexpr u32 TBS_SORTEDFILESFOLDERS = 0x2000000;
inline constexpr u32 TBS_KEEPCASE = 0x4000000;  // folder trees show names as the file system gives them
inline constexpr u32 TBS_SORTEDALPHABETICAL = 0x80000000;

class CCommonTreeBox : public CUITree {
    DECLARE_CLASS(CCommonTreeBox, 0xC867565)
public:
    CCommonTreeBox(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);

    void Draw(CDC* dc, const TRect* clip) override;
    void DrawNode(TTreeNode* node, CDC* dc, i16 x, i16 y) override;
    i16 GetNodeWidth(TTreeNode* node) override;

    // The font, then CUITree::Setup.
    virtual ERR Setup(CFont* font, TTreeNode* first, CBitmap* nodeIcon, u32 transparent, i16 rowHeight, i16 indent,
                      i16 columns, u32 unused, CUIScroll* vScroll, CUIScroll* hScroll, i16 leftMargin);

    CFont* GetFont() const { return m_pFont; }
    void SetFont(CFont* font) { m_pFont = font; }
    // The game's tree boxes draw with colours, mapped for the surface; the
    // installer's keep surface pixel values (uivariant.h).
    void SetTextColor(const TColorRec& c) { m_TextColor = c; }
    void SetSelColor(const TColorRec& c) { m_SelColor = c; }
    const TColorRec& GetTextColor() const { return m_TextColor; }
    const TColorRec& GetSelColor() const { return m_SelColor; }
    void SetTextPixel(u32 pixel) { m_dwTextPixel = pixel; }
    void SetSelPixel(u32 pixel) { m_dwSelPixel = pixel; }
    void SetOffsets(i16 imageX, i16 imageY, i16 textX, i16 textY)
    {
        m_nImageX = imageX;
        m_nImageY = imageY;
        m_nTextX = textX;
        m_nTextY = textY;
    }

protected:
    // Width of the node's picture and the gap after it; 0 without one.
    i16 PictureWidth(TTreeNode* node);

    TColorRec m_SelColor{0x80, 0x80, 0x80, 0};
    u32 m_dwSelPixel = 0xFFFFFFFF;
    TColorRec m_TextColor{0, 0, 0, 0};
    u32 m_dwTextPixel = 0xFFFFFFFF;
    i16 m_nImageX = 0;
    i16 m_nImageY = 0;
    i16 m_nTextX = 2;
    i16 m_nTextY = 0;
    CFont* m_pFont = nullptr;
};

// Pictures of a folder tree; the caller owns the record and the bitmaps.
struct TDirTreeBitmaps {
    CBitmap* pRemovable;
    CBitmap* pFixed;
    CBitmap* pRemote;
    CBitmap* pCdrom;
    CBitmap* pRamdisk;
    CBitmap* pOther;          // volume type 0x40
    CBitmap* pVolumeDefault;  // stands in for the six above left null
    CBitmap* pReadOnly;
    CBitmap* pHidden;         // kept: hidden entries are never listed
    CBitmap* pSystem;
    CBitmap* pFolder;
    CBitmap* pArchive;
    CBitmap* pNormal;
    CBitmap* pTemporary;
    CBitmap* pCompressed;
    CBitmap* pFileDefault;    // stands in for the eight above left null
    // Low 16 bits: volume type bits (VF_...) of the drives shown; high 16
    // bits: file attributes (FA_...) of the entries listed (folders are
    // listed whenever the high half is not 0).
    u32 dwMasks;
};

class CDirTreeBox : public CCommonTreeBox {
    DECLARE_CLASS(CDirTreeBox, 0xC456549)
public:
    CDirTreeBox(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);
    // Frees every node it made.
    ~CDirTreeBox() override;

    // Fills a node as it opens and frees its children as it closes.
    uintptr_t Notify(u32 targetId, u32 code, uintptr_t param1, uintptr_t param2, i32 delay) override;

    // ERR_UNKNOWN for null bitmaps; else one node per drive of the mask,
    // then CCommonTreeBox::Setup. The error of reading a drive's path is
    // returned at once.
    virtual ERR Setup(TDirTreeBitmaps* bitmaps, CFont* font, CBitmap* nodeIcon, u32 transparent, i16 rowHeight,
                      i16 indent, i16 columns, u32 unused, CUIScroll* vScroll, CUIScroll* hScroll, i16 leftMargin);
    // The node's full folder path ending in '\' ("C:\Windows\System\"),
    // empty for null. BUFFERTOOSMALL (empty text) when it does not fit.
    virtual ERR GetNodePath(TTreeNode* node, char* out, u32 size);
    // The path below the drive ("Windows\System\"), empty for null and for
    // a drive node. BUFFERTOOSMALL (empty text) when it does not fit.
    virtual ERR GetFolderPath(TTreeNode* node, char* out, u32 size);

    // The name the file system gave a node it listed (its label may be
    // re-cased); null for a drive node.
    static const char* RealName(TTreeNode* node);
    // The order of two listed entries under the tree's sorting style: names
    // without regard to case, folders before or after files unless the
    // order is alphabetical. A missing tree orders nothing (0).
    static i16 CompareEntries(const CDirTreeBox* tree, const char* a, u32 attribA, const char* b, u32 attribB);

private:
    // Set up through its own Setup only.
    using CCommonTreeBox::Setup;
    void Fill(TTreeNode* node);
    // Frees the node's descendants and clears its first child.
    static void FreeChildren(TTreeNode* node);
    // Frees the nodes from first on with all their descendants.
    static void FreeNodes(TTreeNode* first);
    bool Listed(const char* name, u32 attrib, bool hiddenToo) const;
    bool HasListedEntry(const char* path);
    CBitmap* FilePicture(u32 attrib) const;

    TDirTreeBitmaps* m_pBmps = nullptr;
};

class COptionTreeBox : public CCommonTreeBox {
    DECLARE_CLASS(COptionTreeBox, 0xC197675)
public:
    COptionTreeBox(CWindow* parent, const TRect* rect, u32 style, u32 id, u32 targetId);

    void OnMouse(u32 code, const TPoint& pt) override;
    void DrawRow(CDC* dc, TTreeNode* node, i16 depth, i16 row) override;
    // A node about to open gives its option to the children its target
    // added for it (the expanding notification then answers 0); every other
    // notification passes on as the control's.
    uintptr_t Notify(u32 targetId, u32 code, uintptr_t param1, uintptr_t param2, i32 delay) override;

    // ERR_UNKNOWN for a null strip (three frames: checked, unchecked,
    // partly checked).
    virtual ERR Setup(CBitmap* optionStrip, i16 leftMargin, CFont* font, TTreeNode* first, CBitmap* nodeIcon,
                      u32 transparent, i16 rowHeight, i16 indent, i16 columns, u32 unused, CUIScroll* vScroll,
                      CUIScroll* hScroll);

    // Flips the node's option (checked and unchecked change places; partly
    // checked becomes unchecked), gives it to every descendant and brings
    // the open ancestors in line, telling the target before and after.
    void Toggle(TTreeNode* node);

private:
    // Set up through its own Setup only.
    using CCommonTreeBox::Setup;
    // The check box of a row.
    TRect OptionRect(i16 row);

    CBitmap* m_pOptionImage = nullptr;
};
