// What the surface study tests share: studiables put in the frame tests' document and the two
// frames bound to them, initialised as the page view makes them.
#pragma once

#include <utility>

#include "AbbottReserve.h"
#include "KXDocument.h"
#include "MeasurementReserve.h"
#include "SurfaceStudyClasses.h"
#include "study_test_fixture.h"

namespace surface_test {

using namespace study_test;

// The surface tests' pictures are all of one size.
struct Picture : study_test::Picture {
  using study_test::Picture::Picture;
  Picture() : study_test::Picture(460, 420) {}
};

class SurfaceStudyTest : public StudyFramesTest<&RegisterSurfaceStudyClasses> {
 protected:
  // The studiable at nPosition is replaced by the one at nWith (the two trade places in the bank),
  // as the document tells the frame bound to it.
  void ReplaceStudiable(CReserve& frame, int nPosition, int nWith) {
    CBankItem* item = m_doc->m_Bank.GetItemAt(nPosition);
    CBankItem* other = m_doc->m_Bank.GetItemAt(nWith);
    CStudiableRef change;
    change.m_pOld = item->m_pStudiable;
    change.m_pNew = other->m_pStudiable;
    std::swap(item->m_pStudiable, other->m_pStudiable);
    frame.OnStudiableReplaced(&change, change.m_pNew);
  }
};

}  // namespace surface_test
