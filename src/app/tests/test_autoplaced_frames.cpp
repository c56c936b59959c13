// New frames in the started program with "next available slot" chosen: parameter tables, text
// blocks, generated texts, circles and arrows each take a free place, none laid over another frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Application.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "Preferences.h"
#include "Reserve.h"
#include "program_child.h"
#include "resource.h"

namespace autoplaced_frames_test {

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  if (!main || !doc) std::_Exit(4);
  // Set before any command runs, since each frame is placed as it is made.
  GetPreferences().m_AutoplacePrefs.m_bAutoplace = TRUE;
  auto* surface = program_child::Filled(new CKXMatrix16(60, 45), u"Surface");
  doc->AddToBank(nullptr, surface, FALSE);
  doc->m_pCurrentStudiable = surface;
  // The parameter table is asked for twice, so that two frames of the same kind also compete for a
  // place.
  const UINT commands[] = {ID_STUDIES_PSEUDO_COLOR, ID_STUDIES_PARAMETERS, ID_STUDIES_PARAMETERS,
                           ID_ILLUSTRATION_TEXT,          ID_ILLUSTRATION_DATE,  ID_ILLUSTRATION_PAGE_NUMBER,
                           ID_ILLUSTRATION_CIRCLE,        ID_ILLUSTRATION_ARROW};
  std::string made, overlaps;
  for (UINT command : commands) {
    const INT_PTR before = doc->m_Reserves.GetCount();
    main->SendMessage(WM_COMMAND, command);
    // One digit per command, in the order of the array: "1" only when exactly one frame was added,
    // so a "0" shows by its position which command failed.
    made += doc->m_Reserves.GetCount() == before + 1 ? "1" : "0";
  }
  for (POSITION a = doc->m_Reserves.GetHeadPosition(); a;) {
    const CReserve* first = doc->m_Reserves.GetNext(a);
    // GetNext has already moved a past first, so b starts at the frame after it. Each pair is
    // compared once and no frame with itself: 8 frames give 28 pairs.
    for (POSITION b = a; b;) {
      const CReserve* second = doc->m_Reserves.GetNext(b);
      CRect common;
      // IntersectRect is nonzero only for a common area that is not empty, so frames that merely
      // share an edge do not count as overlapping.
      if (common.IntersectRect(&first->m_rect, &second->m_rect))
        overlaps += " " + std::string(first->GetRuntimeClass()->m_lpszClassName) + "/" +
                    second->GetRuntimeClass()->m_lpszClassName;
    }
  }
  std::fprintf(stderr, "made=%s overlaps:%s\n", made.c_str(), overlaps.c_str());
  doc->SetModifiedFlag(FALSE);
}

}  // namespace autoplaced_frames_test

TEST(AutoplacedFrames, NoNewFrameLiesOverAnother) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string dir = program_child::Folder("quorlands-autoplace", "");
  EXPECT_EXIT(program_child::RunProgram(dir, autoplaced_frames_test::Drive), testing::ExitedWithCode(0),
              "made=11111111 overlaps:\n");
}
