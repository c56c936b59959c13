// The file types "Save the Studiable..." offers, by the studiable's kind and the file-format
// preferences, in their order.
#include <gtest/gtest.h>

#include <vector>

#include "BinaryMatrix.h"
#include "KXMatrix16.h"
#include "Preferences.h"
#include "StudiableSaveFormats.h"
#include "resource.h"

// Compares whole id lists, so a missing, extra or misplaced file type fails the case.
TEST(StudiableSaveFormats, TheTypesOfEachKindFollowTheFormatPreferences) {
  // Both are the same class; the single row makes the first one a profile.
  CKXMatrix16 profile(30, 1), surface(30, 20);
  CBinaryMatrix binary(30, 20);
  CFileFiltersPrefs allOn, allOff;
  // For a profile these switches take away four of seven types. For a surface only the Z42 map
  // goes, and the UBM type stays although its switch is off.
  allOff.m_bOrvaneTessick = allOff.m_bGalvorwerke = allOff.m_bUBM = allOff.m_bPelzor = FALSE;
  struct Case {
    const char* name;
    const CKXObject* studiable;
    const CFileFiltersPrefs* prefs;
    std::vector<UINT> filters;
  } cases[] = {
      {"profile, all on", &profile, &allOn,
       {IDS_FILTER_PRO, IDS_FILTER_ORVANE_PRF, IDS_FILTER_ORVANE_OXTEL_PRF, IDS_FILTER_GALVOR_PIP, IDS_FILTER_UBM_UA2,
        IDS_FILTER_TXT_PROFILES, IDS_FILTER_ISO5436}},
      {"profile, all off", &profile, &allOff, {IDS_FILTER_PRO, IDS_FILTER_TXT_PROFILES, IDS_FILTER_ISO5436}},
      {"surface, all on", &surface, &allOn,
       {IDS_FILTER_VLK, IDS_FILTER_UBM_UA3, IDS_FILTER_TXT_SURFACES, IDS_FILTER_SDF, IDS_FILTER_STL, IDS_FILTER_Z42_MAP}},
      {"surface, all off", &surface, &allOff,
       {IDS_FILTER_VLK, IDS_FILTER_UBM_UA3, IDS_FILTER_TXT_SURFACES, IDS_FILTER_SDF, IDS_FILTER_STL}},
      {"binary image, all off", &binary, &allOff,
       {IDS_FILTER_VLK, IDS_FILTER_UBM_UA3, IDS_FILTER_TXT_SURFACES, IDS_FILTER_SDF, IDS_FILTER_STL}},
  };
  for (const Case& c : cases) {
    // Adds the case name to a failure, since all cases share one check.
    SCOPED_TRACE(c.name);
    std::vector<UINT> offered;
    for (const TStudiableSaveFormat& f : GetStudiableSaveFormats(*c.studiable, *c.prefs)) offered.push_back(f.nFilterId);
    EXPECT_EQ(offered, c.filters);
  }
  // Kind 3 is the binary image and has its own key, although its file types equal those of a
  // surface here.
  EXPECT_EQ(GetStudiableSaveSubKey(3), CString(u"\\BinaryImage"));
  EXPECT_EQ(GetStudiableSaveSubKey(2), CString(u"\\Surface"));
}
