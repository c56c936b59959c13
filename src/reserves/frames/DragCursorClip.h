// The cursor confined to a rectangle of the page during a drag that a frame keeps to its release:
// the clip in force before is put back at the release, and when the frame goes mid-drag.
#pragma once

#include "Geometry.h"

class CView;

class CDragCursorClip {
 public:
  CDragCursorClip() = default;
  // A copy of a frame holds no clip of its own.
  CDragCursorClip(const CDragCursorClip&) {}
  CDragCursorClip& operator=(const CDragCursorClip&) { return *this; }
  ~CDragCursorClip() { Release(); }

  // The view's own confinement off; unless this holds one already, the cursor confined to the page
  // rectangle and the clip before saved.
  void Confine(CView* pView, const CRect& rcPage);
  // The clip saved at the press put back; nothing when none is held.
  void Release();
  BOOL IsHeld() const { return m_bHeld; }

 private:
  CRect m_rcPrevious;
  BOOL m_bHeld = FALSE;
};
