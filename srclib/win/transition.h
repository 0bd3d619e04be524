// Screen transitions: a desktop's change of picture shown through an effect.
//
// The caller freezes the desktop (BeginTransition), rebuilds its windows
// while the new picture piles up unseen in the back buffer, and then runs
// the transition: the effect routine draws from the back buffer straight
// onto the window, and the end presents the whole desktop once, so whatever
// an effect leaves undone is shown complete.
//
// Timed effects advance by the display's clock, never by more than
// duration / steps per frame: a fast machine takes the duration, a slow one
// at least about steps frames. Nothing is pumped while an effect runs.
#pragma once

#include "srclib/gfx/graphics.h"
#include "srclib/gfx/rect.h"
#include "srclib/win/desktop.h"

class COSWindow;

// image: the new picture; (x, y): its pixel at the rectangle's top left.
using TEffectProc = void (*)(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                             u32 duration);
// oldImage is a private copy of the old picture that the routine may
// overwrite; newImage holds the picture to arrive at.
using TCaptureEffectProc = void (*)(CBitmap* oldImage, i16 oldX, i16 oldY, CBitmap* newImage, i16 newX, i16 newY,
                                    COSWindow* window, const TRect* rect, u32 steps, u32 duration);

struct TTransition {
    CDesktop* desktop;
    TRect rect;  // desktop (drawing-area) coordinates
    u32 steps;
    u32 duration;
    TCaptureEffectProc captureProc;
    TEffectProc plainProc;
    u32 restoreFlag;  // the OS window freed its back pixels after each present
};

// Both answer null when the record cannot be had; the desktop is then left
// as it was (no transition). rect null: the desktop's rectangle. Steps or a
// duration of 0 count as 1.
TTransition* BeginTransition(CDesktop* desktop, const TRect* rect, TCaptureEffectProc proc, u32 steps,
                             u32 duration);
TTransition* BeginTransitionNoCapture(CDesktop* desktop, const TRect* rect, TEffectProc proc, u32 steps,
                                      u32 duration);
// Paints the new picture, runs the effect and ends the transition; the
// record is gone afterwards.
void RunTransition(TTransition* transition);
// Ends without an effect: the new picture is shown at once.
void EndTransition(TTransition* transition);

void WipeFromRightEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                         u32 duration);
void WipeFromLeftEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                        u32 duration);
void WipeFromBottomEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                          u32 duration);
void WipeFromTopEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                       u32 duration);
void SlideFromRightEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                          u32 duration);
void SlideFromLeftEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                         u32 duration);
void SlideFromBottomEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                           u32 duration);
void SlideFromTopEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                        u32 duration);
void SplitOpenEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                     u32 duration);
void SplitCloseEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps,
                      u32 duration);
void BoxOutEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration);
void BoxInEffect(CBitmap* image, i16 x, i16 y, COSWindow* window, const TRect* rect, u32 steps, u32 duration);
void IrisOpenEffect(CBitmap* oldImage, i16 oldX, i16 oldY, CBitmap* newImage, i16 newX, i16 newY,
                    COSWindow* window, const TRect* rect, u32 steps, u32 duration);
void IrisCloseEffect(CBitmap* oldImage, i16 oldX, i16 oldY, CBitmap* newImage, i16 newX, i16 newY,
                     COSWindow* window, const TRect* rect, u32 steps, u32 duration);
// 64 full-area draws, one pixel of every 8 x 8 cell more each; rect, steps
// and duration are not used.
void DissolveEffect(CBitmap* oldImage, i16 oldX, i16 oldY, CBitmap* newImage, i16 newX, i16 newY,
                    COSWindow* window, const TRect* rect, u32 steps, u32 duration);

// (row, column) pairs inside an 8 x 8 cell in the order the dissolve copies
// them: the ordered-dither matrix with rows and columns exchanged.
extern const u8 g_abDissolveOrder[128];

// The chord of the circle at row y; a row the circle does not reach gives
// an empty chord (right = left - 1).
void CircleChord(i16 cx, i16 cy, i16 r, i16 y, i16* left, i16* right);
// A filled disc of radius r; null centres are the bitmaps' middles. Bitmaps
// of different pixel sizes copy nothing.
void CopyDisc(CBitmap* dst, CBitmap* src, i16 r, const TPoint* dstCentre, const TPoint* srcCentre);
// The pixels whose distance from the centre lies in (r0, r1], limited to
// both bounds (and to both bitmaps).
void CopyRing(CBitmap* src, TRect srcBounds, i16 srcCx, i16 srcCy, CBitmap* dst, TRect dstBounds, i16 dstCx,
              i16 dstCy, i16 r0, i16 r1);
