// What the Rk profiles, control chart and critical size tests share: a frame placed on the test
// document and bound to its last bank entry, with a main window present so that commands run; and a
// picture to draw a frame into.
#pragma once

#include <QImage>
#include <functional>
#include <memory>

#include "DC.h"
#include "GdiQt.h"
#include "WinApp.h"
#include "Wnd.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"

namespace rk_chart_test {

const CRect kFrame(10, 10, 650, 450);

struct Picture : study_test::Picture {
  Picture() : study_test::Picture(660, 460) {}
};

class StudyTest : public study_test::StudyFramesTest<> {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    m_app.m_pMainWnd = &m_main;
  }
  void TearDown() override {
    m_app.m_pMainWnd = nullptr;
    FramesTest::TearDown();
  }
  template <class T>
  std::unique_ptr<T> NewStudy(const std::function<void(T&)>& before = {}) {
    return NewFrameOnLast<T>(kFrame, before, FALSE);
  }
  CWinApp m_app{u"QuorlandsStudyTests"};
  CWnd m_main;
};

}  // namespace rk_chart_test
