// A 3-D frame made from the record an old axonometric frame hands over when a document is opened.
#include <gtest/gtest.h>

#include <memory>

#include "AxonometricReplacement.h"
#include "GLRenderContext.h"
#include "GLReserve.h"
#include "KXPalette.h"
#include "ZAxisDisplayPrefs.h"

// Fills a record by hand, has a meshed frame made from it, and checks that each setting lands in
// the frame or in its render context. A second, sparse record makes a continuous frame, which is
// compared with one constructed directly, so that settings the record leaves out can be seen to
// keep the defaults. The palette and display preferences are locals that the record only points
// to, so they must outlive the frame. The palette's count starts at 1 for the test itself.
TEST(GLReserveFromRecord, TakesTheRecordsSettings) {
  CKXPalette palette;
  palette.m_nRefCount = 1;
  CZAxisDisplayPrefs z;
  z.m_bInitialised = TRUE;
  TAxonometricReplacement r;
  r.nKind = CGLReserve::KIND_MESHED;
  r.nRenderingMode = 11;
  r.bHasComplexity = TRUE;
  r.dComplexity = 0.5;
  r.bHasVerticalScale = TRUE;
  // The same narrowing to float is written out again in the expectation, so the exact comparison
  // holds although the decimal has no exact float form.
  r.fVerticalScale = static_cast<float>(0.2608695652173913);
  r.nBkColor = 12;
  r.nBkMeshColor = 4;
  r.nBkBWMeshColor = 5;
  r.nMeshColor = 9;
  r.nLayoutColor = 14;
  r.fAngleX = 290;
  r.bHasZoom = TRUE;
  r.fZoom = 0.5f;
  r.fAngleZ = 215;
  r.bHasCamera = TRUE;
  r.fCamera0 = 0;
  r.bShowRulers = TRUE;
  r.bShowBulk = TRUE;
  r.fFontColor[0] = 1;
  r.fFontColor[1] = 0.5f;
  r.pZDisplay = &z;
  r.bWithScale = TRUE;
  r.pPalette = &palette;
  std::unique_ptr<CReserve> made(NewGLReserveFromRecord(r, nullptr, CRect(10, 20, 310, 220), 3));
  // The cast gives null both for a null result and for another frame class, and the assertion then
  // stops the test before the render context is dereferenced.
  auto* f = dynamic_cast<CGLReserve*>(made.get());
  ASSERT_TRUE(f);
  const CGLRenderContext& rc = *f->m_pRenderContext;
  EXPECT_EQ(CGLReserve::KIND_MESHED, f->m_nKind);
  EXPECT_EQ(3, f->m_nBankPosition);
  EXPECT_EQ(11, rc.m_nRenderingMode);
  EXPECT_EQ(0.5, rc.m_dComplexity);
  EXPECT_EQ(static_cast<float>(0.2608695652173913), rc.vScale[2]);
  EXPECT_EQ(12, rc.m_BkColor);
  EXPECT_EQ(4, rc.m_BkMeshColor);
  EXPECT_EQ(5, rc.m_BkBWMeshColor);
  EXPECT_EQ(9, rc.m_MeshColor);
  EXPECT_EQ(14, rc.m_LayoutColor);
  EXPECT_EQ(290.0f, rc.m_fAngleX);
  EXPECT_EQ(0.5f, rc.m_fZoom);
  EXPECT_EQ(215.0f, rc.m_fAngleZ);
  EXPECT_EQ(0.0f, rc.vCamera[0]);
  EXPECT_TRUE(rc.m_bShowRulers);
  EXPECT_TRUE(rc.m_bShowBulk);
  EXPECT_EQ(0.5f, rc.m_FontColor[1]);
  EXPECT_TRUE(f->m_WithScale);
  EXPECT_EQ(&palette, f->m_pPalette);
  EXPECT_EQ(2, palette.m_nRefCount);  // one more user
  // Destroying the frame must give back exactly the one reference it took, from 2 to 1.
  made.reset();
  EXPECT_EQ(1, palette.m_nRefCount);

  // a continuous frame's record leaves what it does not set at the kind's defaults
  TAxonometricReplacement c;
  c.nKind = CGLReserve::KIND_CONTINUOUS;
  c.nRenderingMode = 10;
  c.bLighting = TRUE;
  c.fAngleZ = 30;
  std::unique_ptr<CReserve> shaded(NewGLReserveFromRecord(c, nullptr, CRect(0, 0, 200, 200), -1));
  // Same rectangle, kind and bank position as the frame above, so a difference can only come from
  // the record.
  const CGLReserve fresh(nullptr, CRect(0, 0, 200, 200), CGLReserve::KIND_CONTINUOUS, -1);
  const CGLRenderContext& s = *static_cast<CGLReserve&>(*shaded).m_pRenderContext;
  EXPECT_EQ(10, s.m_nRenderingMode);
  EXPECT_TRUE(s.m_bLighting);
  // The record sets neither zoom, vertical scale nor complexity, so these three must equal the
  // fresh frame's values.
  EXPECT_EQ(fresh.m_pRenderContext->m_fZoom, s.m_fZoom);
  EXPECT_EQ(fresh.m_pRenderContext->vScale[2], s.vScale[2]);
  EXPECT_EQ(fresh.m_pRenderContext->m_dComplexity, s.m_dComplexity);
  // another kind is none of this record's
  c.nKind = CGLReserve::KIND_FULL;
  EXPECT_EQ(nullptr, NewGLReserveFromRecord(c, nullptr, CRect(), -1));
}
