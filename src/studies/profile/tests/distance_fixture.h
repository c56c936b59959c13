// What the distance frame tests share: profiles in mm and µm put in the frame tests' document, a frame
// bound to the newest one, the results list read back row by row and the published results.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DistanceMeasurementReserve.h"
#include "ListText.h"
#include "ParameterTestProfiles.h"
#include "ResultManager.h"
#include "frames_fixture.h"
#include "study_test_fixture.h"

namespace distance_test {

class DistanceTest : public study_test::StudyFramesTest<> {
 protected:
  // X every µm in mm, Z from nm samples in µm.
  CKXMatrix16* AddProfile(int nx, const std::function<double(int)>& f) {
    CKXMatrix16* p = MakeTestProfile(nx, 1.0, 1.0, f).release();
    m_doc->AddToBank(nullptr, p, FALSE);
    return p;
  }
  std::unique_ptr<C2DDistanceMeasurementReserve> NewFrame(
      std::function<void(C2DDistanceMeasurementReserve&)> before = {}) {
    return NewFrameOnLast<C2DDistanceMeasurementReserve>(CRect(10, 10, 650, 450), before, FALSE);
  }
  static void Show(C2DDistanceMeasurementReserve& f, std::initializer_list<int> values, BOOL bShown = TRUE) {
    for (int v : values) f.m_Descriptors[v]->m_bVisible = bShown;
  }
  // The results list row by row: "cell|cell|...", a cell being its name, or its value.
  static std::vector<std::string> Rows(const C2DDistanceMeasurementReserve& f) {
    return study_test::ListRows(f.m_pListText.get(), false);
  }
  const CResultHolder* Find(const CReserve& f, const std::u16string& name) const {
    return m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, CString(name.c_str()));
  }
};

}  // namespace distance_test
