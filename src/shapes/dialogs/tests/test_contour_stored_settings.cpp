// The settings of contours kept in the user's profile: the windows that own an analysis and the
// dimensions read and write them.
#include <gtest/gtest.h>

#include <memory>

#include "ContourWindow.h"
#include "KXMatrix16.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "registry_fixture.h"

namespace {

class ContourStoredSettings : public RegistryTest {};

const char16_t* const kSection = u"\\Settings\\Contour";

}  // namespace

TEST_F(ContourStoredSettings, WindowSettingsReadTheTolerancesAndTheLastDestroyedWrites) {
  // The inner scope matters: the settings write their tolerances when they are destroyed, at its
  // closing brace.
  CKXMatrix16 profile(10, 1);
  {
    CContourWindowSettings settings(&profile);
    EXPECT_EQ(0.02, settings.m_pAnalysis->m_dTolerance);
    EXPECT_EQ(50, settings.m_pAnalysis->m_dLongestRadius);
    settings.m_pAnalysis->m_dTolerance = 0.005;
    settings.m_pAnalysis->m_dLongestRadius = 40;
  }
  // The fallback 0 differs from the written 0.005, so a value that was never stored would show.
  EXPECT_EQ(0.005, CRegistryHelpers::ReadUserRegistryDouble(kSection, u"Tolerance", 0));
  CContourWindowSettings first(&profile);
  EXPECT_EQ(0.005, first.m_pAnalysis->m_dTolerance);
  EXPECT_EQ(40, first.m_pAnalysis->m_dLongestRadius);
  first.m_pAnalysis->m_dTolerance = 0.25;
  {
    // a copy for another profile takes the copied tolerances, not the stored ones
    CKXMatrix16 other(4, 1);
    // At this point the registry still holds 0.005, because first is alive and has written
    // nothing; 0.25 can therefore come only from the copied object.
    CContourWindowSettings copy(first, &other);
    EXPECT_EQ(0.25, copy.m_pAnalysis->m_dTolerance);
    copy.m_pAnalysis->m_dTolerance = 0.125;
  }
  // Read while first still exists: its own destruction at the end of the test comes later and
  // cannot be what stored 0.125.
  EXPECT_EQ(0.125, CRegistryHelpers::ReadUserRegistryDouble(kSection, u"Tolerance", 0));
}

TEST_F(ContourStoredSettings, NewWindowSettingsTakeTheStoredDefaultStyle) {
  const CString section = u"Settings\\Contour\\Quotation";
  // The values must be stored before the window settings are constructed, since the constructor is
  // what loads the default style.
  ShellWriteProfileInt(section, u"nSignificantDigits", 5);
  CRegistryHelpers::WriteUserRegistryDouble(section, u"LineGap", 3.5);
  CKXMatrix16 profile(10, 1);
  CContourWindowSettings settings(&profile);
  EXPECT_EQ(settings.m_pDefaultQuotation->m_nSignificantDigits, 5);
  EXPECT_EQ(settings.m_pDefaultQuotation->m_dLineGap, 3.5);
}

TEST_F(ContourStoredSettings, DefaultStyleOfADimension) {
  const CString section = u"Settings\\Contour\\Quotation";
  CContourQuotation fresh;
  fresh.LoadStyleFromProfile();
  EXPECT_EQ(fresh.m_LabelStyle.m_nFontSize, 12);
  EXPECT_TRUE(fresh.m_LabelStyle.m_bBold);
  EXPECT_TRUE(fresh.m_LabelStyle.m_strFontName == CString(u"ARIAL"));

  // Flags other than 0 and 1 keep the defaults; the label style is read only under its flag.
  ShellWriteProfileInt(section, u"LowerSide", 5);
  // Unlike the 5 above, 0 is a valid flag and is taken over.
  ShellWriteProfileInt(section, u"bWithUnits", 0);
  ShellWriteProfileInt(section, u"LabelStyle_FontSize", 20);
  CRegistryHelpers::WriteUserRegistryDouble(section, u"ArrowLength", 4.5);
  CContourQuotation read;
  read.LoadStyleFromProfile();
  EXPECT_FALSE(read.m_bLowerSide);
  EXPECT_FALSE(read.m_bWithUnits);
  EXPECT_EQ(read.m_dArrowLength, 4.5);
  EXPECT_EQ(read.m_LabelStyle.m_nFontSize, 12);

  read.m_LabelStyle.m_nFontSize = 16;
  read.m_nLabelPosition = 2;
  read.m_dLineGap = 3.25;
  read.m_bLowerSide = TRUE;
  read.SaveStyleToProfile();
  // The font size is saved under LabelFont_FontSize, not under the LabelStyle_FontSize set earlier
  // in this test.
  EXPECT_EQ(ShellGetProfileInt(section, u"LabelFont_FontSize", 0), 16u);
  // A third object, so that the values compared have passed through the store and are not left
  // over in memory.
  CContourQuotation again;
  again.LoadStyleFromProfile();
  EXPECT_EQ(again.m_LabelStyle.m_nFontSize, 16);
  EXPECT_EQ(again.m_nLabelPosition, 2);
  EXPECT_EQ(again.m_dLineGap, 3.25);
  EXPECT_TRUE(again.m_bLowerSide);
}
