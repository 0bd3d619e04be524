// Transition effects between two background pictures. The machinery has
// room for many effects stepped by self-posted window messages; the one
// built is an instant cut.
#pragma once

#include <memory>

#include "srclib/win/desktop.h"

class CBitmap;

// Window messages of the effect machinery.
inline constexpr u32 MSG_EFFECTSTEP = 0xC01000;  // to the effect window: param1 the state
inline constexpr u32 MSG_EFFECTDONE = 0xC01001;  // to its parent: the effect has finished

// Errors of the effect machinery.
inline constexpr u32 EFFECT_NOSOURCE = 0x0C010001;      // Start without an effect or a source picture
inline constexpr u32 EFFECT_UNSUPPORTED = 0x0C010002;   // an operation the effect does not have

class CEffect {
public:
    CEffect(i32 p2, i32 p1, i32 width, i32 height) : m_p2(p2), m_p1(p1), m_nWidth(width), m_nHeight(height) {}
    virtual ~CEffect() = default;
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;

    // Draws the effect's present look; (x, y) is the area's corner in the
    // DC, each picture lies at its own offset from it.
    virtual void Draw(CDC* dc, i16 x, i16 y) = 0;
    // One step from state; the next state (the delay in ms before the next
    // step), 0 when finished.
    virtual u32 Step(u32 state) = 0;
    virtual void SetPictures(CBitmap* dst, CBitmap* src) = 0;
    virtual u32 Reserved() { return EFFECT_UNSUPPORTED; }

    // Where the pictures lie in the area.
    void SetOffsets(TPoint dst, TPoint src)
    {
        m_ptDst = dst;
        m_ptSrc = src;
    }

protected:
    i32 m_p2, m_p1;
    i32 m_nWidth, m_nHeight;
    u32 m_dwFlags = 0;
    CBitmap* m_pDst = nullptr;
    CBitmap* m_pSrc = nullptr;
    TPoint m_ptDst{0, 0}, m_ptSrc{0, 0};
    bool m_bStepped = false;
};

// The source until the one step, the destination after it.
class CCutEffect : public CEffect {
public:
    using CEffect::CEffect;
    void Draw(CDC* dc, i16 x, i16 y) override;
    u32 Step(u32 state) override;
    void SetPictures(CBitmap* dst, CBitmap* src) override;
};

// Every effect number makes a cut; p3 is accepted and dropped.
std::unique_ptr<CEffect> CreateEffect(i32 nEffect, i32 p2, i32 p1, i32 p3, i32 width, i32 height);

// The window an effect runs in: steps it by messages to itself and tells its
// parent MSG_EFFECTDONE when it has finished.
class CEffectWnd : public CWindow {
public:
    CEffectWnd(CWindow* parent, const TRect* rect, u32 style, std::unique_ptr<CEffect> effect);
    ~CEffectWnd() override;

    // A picture is used as it is (not owned), drawn at (x, y) of the window;
    // none takes a picture of the parent's present image (owned).
    void SetSource(CBitmap* picture, i16 x = 0, i16 y = 0);
    void SetDestination(CBitmap* picture, i16 x = 0, i16 y = 0);
    // 0, or EFFECT_NOSOURCE.
    u32 Start();

    void Draw(CDC* dc, const TRect* clip) override;
    uintptr_t HandleMessage(TMessage* msg) override;

    u32 State() const { return m_dwState; }

private:
    CBitmap* Snapshot();
    void Drop(CBitmap*& picture, bool& owned);

    std::unique_ptr<CEffect> m_pEffect;
    CBitmap* m_pSrc = nullptr;
    bool m_bOwnSrc = false;
    CBitmap* m_pDst = nullptr;
    bool m_bOwnDst = false;
    TPoint m_ptSrc{0, 0}, m_ptDst{0, 0};
    u32 m_dwState = 0;
};
