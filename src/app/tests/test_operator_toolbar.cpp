// The tool bar of an interactive operator on the study bar of a started program: its buttons, the
// flyouts they open, their commands reaching the operator, and the bar gone with the operator.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "KXToolBar.h"
#include "OperatorHost.h"
#include "ZoomOperator.h"
#include "program_child.h"
#include "resource.h"

namespace operator_toolbar_test {

void Drive(CApplication&) {
  CMainFrame* main = GetMainFrame();
  if (!main) std::_Exit(4);
  CKXToolBar& bar = main->GetStudyToolBar();
  CZoomOperator zoom;
  OperatorHost().UpdateOperatorToolBar(&zoom);
  std::fprintf(stderr, "buttons: %d %u %u\n", bar.GetCount(), bar.GetCount() > 0 ? bar.GetItemID(0) : 0u,
               bar.GetCount() > 1 ? bar.GetItemID(1) : 0u);
  const TFloatToolbarRef* shapes = bar.FindFloatToolbarRefByCommand(ID_ZOOM_SHAPE_BUTTON);
  const TFloatToolbarRef* units = bar.FindFloatToolbarRefByCommand(ID_ZOOM_UNIT_BUTTON);
  std::fprintf(stderr, "flyouts: %d %d\n", shapes ? shapes->nToolbarId : 0, units ? units->nToolbarId : 0);
  // The flyouts' commands act on the zoom; their checks follow it.
  const struct {
    UINT command;
  } picks[] = {{ID_ZOOM_CIRCULAR}, {ID_ZOOM_BY_LENGTHS}, {ID_ZOOM_RECTANGULAR}, {ID_ZOOM_FREE_AREA}};
  for (const auto& p : picks) {
    main->SendMessage(WM_COMMAND, p.command);
    std::fprintf(stderr, "after %u: shape %d unit %d checked %d\n", p.command, zoom.m_nSnakeType,
                 zoom.m_nUnitSelected, program_child::Update(main, p.command).m_nCheck);
  }
  OperatorHost().UpdateOperatorToolBar(nullptr);
  // Without the operator the commands are nobody's: nothing changes.
  main->SendMessage(WM_COMMAND, ID_ZOOM_CIRCULAR);
  std::fprintf(stderr, "gone: visible %d shape %d\n", (bar.GetStyle() & WS_VISIBLE) != 0, zoom.m_nSnakeType);
}

}  // namespace operator_toolbar_test

TEST(OperatorToolbar, TheZoomsBarActsOnTheZoomWhileItIsShown) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string registry = program_child::Folder("quorlands-operator-bar-", "run");
  EXPECT_EXIT(program_child::RunProgram(registry, [](CApplication& app) { operator_toolbar_test::Drive(app); }),
              testing::ExitedWithCode(0),
              "buttons: 2 50334 50335\n"
              "flyouts: 680 686\n"
              "after 41502: shape 2 unit 0 checked 1\n"
              "after 41504: shape 2 unit 1 checked 1\n"
              "after 41501: shape 0 unit 1 checked 1\n"
              "after 41506: shape 0 unit 2 checked 1\n"
              "gone: visible 0 shape 0\n");
  std::filesystem::remove_all(registry);
}
