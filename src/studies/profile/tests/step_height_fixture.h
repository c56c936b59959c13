// What the step-height tests share: profiles in µm and nm put in the frame tests' document, a
// frame bound to one of them, the results list read back cell by cell, and the warnings counted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ListText.h"
#include "MessageBoxes.h"
#include "ParameterTestProfiles.h"
#include "ResultManager.h"
#include "StepHeightMeasurementReserve.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"

namespace step_height_test {

// Warnings shown while a test runs.
inline std::vector<std::u16string>& Warnings() {
  static std::vector<std::u16string> texts;
  return texts;
}
inline int RecordWarning(const CString& text, UINT, UINT) {
  Warnings().push_back(std::u16string(text.GetString()));
  return IDOK;
}

class StepHeightTest : public study_test::StudyFramesTest<> {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    Warnings().clear();
    m_previousHook = SetMessageBoxHook(&RecordWarning);
  }
  void TearDown() override {
    SetMessageBoxHook(m_previousHook);
    FramesTest::TearDown();
  }

  // 1 µm per point, nm samples, Z in µm and X in mm.
  CKXMatrix16* AddProfile(int nx, const std::function<double(int)>& f) {
    CKXMatrix16* p = MakeTestProfile(nx, 1.0, 1.0, f).release();
    m_doc->AddToBank(nullptr, p, FALSE);
    return p;
  }
  // Grooves [from, to) of the given depths (nm) on a plane at 0, with a slope in nm per point.
  CKXMatrix16* AddGrooves(int nx, const std::vector<std::vector<int>>& grooves, double slope = 0) {
    return AddProfile(nx, [=](int i) {
      double z = slope * i;
      for (const std::vector<int>& g : grooves)
        if (i >= g[0] && i < g[1]) z -= g[2];
      return z;
    });
  }
  // A new frame on the bank's last studiable, its settings untouched, initialised.
  std::unique_ptr<CStepHeightMeasurementReserve> NewFrame(std::function<void(CStepHeightMeasurementReserve&)> before = {}) {
    return NewFrameOnLast<CStepHeightMeasurementReserve>(CRect(20, 20, 620, 420), before, FALSE);
  }
  // The results list row by row: "cell|cell|...", a cell being its name, or its value and unit.
  static std::vector<std::string> Rows(const CStepHeightMeasurementReserve& f) {
    return study_test::ListRows(f.m_pListText.get(), true);
  }
  double Result(const CReserve& f, const char16_t* name) const {
    const CResultHolder* h = m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, name);
    return h ? h->m_dValue : -1;
  }
  bool HasResult(const CReserve& f, const char16_t* name) const {
    return m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, name) != nullptr;
  }

  PFN_MESSAGE_BOX m_previousHook = nullptr;
};

}  // namespace step_height_test
