// Fixed tables of the imaging layer answer for their last slot and never for the one past it: the
// four standard palettes at the head of a palette list, the 250 ramp entries of an 8-bit colour
// table (the standard colours follow them) and the 24 legacy colour indices.
#include <gtest/gtest.h>

#include <memory>

#include "DIB.h"
#include "ImagingHost.h"
#include "KXPalette.h"
#include "StandardColors.h"

namespace {

// The fixture is the host: its palette list is the active document's.
class PaletteSlots : public testing::Test, public IImagingHost {
 protected:
  void SetUp() override {
    CreateDefaultPalettes(m_list);
    m_list.Add(new CKXPalette(*m_list[0]));  // slot 4: a document palette
    m_pOldHost = SetImagingHost(this);
  }
  void TearDown() override {
    SetImagingHost(m_pOldHost);
    for (INT_PTR k = 0; k < m_list.GetSize(); ++k) delete m_list[k];
  }
  CKXPaletteArray* GetActivePaletteList() override { return &m_list; }
  int GetActiveDocumentFormatVersion() override { return m_nVersion; }
  BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString&, CWnd*) override { return FALSE; }

  CKXPaletteArray m_list;
  int m_nVersion = 42;
  IImagingHost* m_pOldHost = nullptr;
};

TEST_F(PaletteSlots, OnlyTheFirstFourPalettesOfTheListAreStandard) {
  EXPECT_EQ(m_list[3], GetStandardPalette(3));
  EXPECT_EQ(nullptr, GetStandardPalette(4));
  EXPECT_EQ(3, GetStandardPaletteIndex(m_list[3]));
  EXPECT_EQ(-1, GetStandardPaletteIndex(m_list[4]));
  EXPECT_FALSE(IsStandardPalette(m_list[4]));
  EXPECT_EQ(4, GetPaletteIndex(m_list[4]));
}

TEST_F(PaletteSlots, ARampRangeStopsBeforeTheStandardColourEntries) {
  CDIB dib;
  ASSERT_TRUE(dib.Create(4, 1, 8));
  std::unique_ptr<RGBQUAD[]> before(dib.GetColorTable());
  for (int i = 0; i < 256; ++i) before[i] = RGBQUAD{1, 2, 3, 0};
  ASSERT_TRUE(dib.SetColorTable(0, 256, before.get()));
  RGBQUAD ramp[250];
  ASSERT_TRUE(m_list[1]->BuildColourTable(ramp, 250, 0));

  // The last ramp level is accepted, one more is not; a range that runs on to 255 stops at 249.
  EXPECT_FALSE(SetPaletteRangeInDIB(&dib, m_list[1], 250, 200, 255, FALSE));
  ASSERT_TRUE(SetPaletteRangeInDIB(&dib, m_list[1], 249, 200, 255, FALSE));
  std::unique_ptr<RGBQUAD[]> after(dib.GetColorTable());
  auto same = [](const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
  };
  EXPECT_TRUE(same(after[199], before[199]));
  EXPECT_TRUE(same(after[200], ramp[0]));
  EXPECT_TRUE(same(after[249], ramp[49]));
  for (int i = 250; i < 256; ++i) EXPECT_TRUE(same(after[i], before[i])) << i;
}

TEST_F(PaletteSlots, LegacyColourIndicesEndAtTheTwentyFourth) {
  m_nVersion = 5;
  int nLast = 23, nPast = 24;
  RemapLegacyColorIndex(nLast);
  RemapLegacyColorIndex(nPast);
  EXPECT_EQ(34, nLast);
  EXPECT_EQ(24, nPast);
}

}  // namespace
