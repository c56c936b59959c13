// The fill-in treatment offered at loading: the dialog gets the profile's choices, a cancel changes
// nothing, an OK stores the new choices and fills the studiable.
#include <gtest/gtest.h>

#include <memory>

#include "FillNonMeasured.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "NonMeasuredTreatment.h"
#include "ProfileAccess.h"
#include "afxres.h"
#include "registry_fixture.h"

namespace {

std::unique_ptr<CKXMatrix16> MakeSurface(int nx, int ny, LONG z) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) m->At(x, y) = z;
  m->RecomputeZRange();
  return m;
}

}  // namespace

class NonMeasuredTreatmentTest : public RegistryTest {
 protected:
  // The dialog hook outlives a test, so it is cleared here, before the base class tears down its
  // own part.
  void TearDown() override {
    SetNonMeasuredPointsDialog(nullptr);
    RegistryTest::TearDown();
  }
  static int s_nAnswer;
  // Plays the user: changes the method from 3 to 1, asks for one dilation and prepares a filled
  // copy, even when the answer is a cancel. The caller therefore has to drop all of it on
  // IDCANCEL. As a plain function pointer it can capture nothing, hence the static answer.
  static int FakeDialog(TNonMeasuredPointsDialogData& data) {
    EXPECT_EQ(data.nMethod, 3);  // read from the profile
    data.nMethod = 1;
    data.nDilationBeforeFilling = 1;
    data.pResult = FillNonMeasuredPoints(data.pStudiable, TRUE);
    return s_nAnswer;
  }
};
int NonMeasuredTreatmentTest::s_nAnswer = IDOK;

TEST_F(NonMeasuredTreatmentTest, DialogChoicesAreStoredAndApplied) {
  ASSERT_TRUE(ShellWriteProfileInt(u"NMPManagementForSurfacesLoading", u"Method", 3));
  auto s = MakeSurface(10, 10, 77);
  auto* pMask = new CMask(10, 10);
  pMask->Fill(MASK_MEASURED);
  pMask->Cell(4, 4) = MASK_NOT_MEASURED;
  s->SetMask(pMask);
  SetNonMeasuredPointsDialog(&FakeDialog);

  s_nAnswer = IDCANCEL;
  BOOL bCancelled = FALSE;
  // A cancel is not a failure: the return value is still 1 and only bCancelled tells. The mask and
  // the stored method 3 must be untouched.
  EXPECT_EQ(RunNonMeasuredPointsTreatment(s.get(), bCancelled, FALSE), 1);
  EXPECT_TRUE(bCancelled);
  EXPECT_NE(s->GetMask(), nullptr);
  EXPECT_EQ(ShellGetProfileInt(u"NMPManagementForSurfacesLoading", u"Method", 0), 3u);

  s_nAnswer = IDOK;
  bCancelled = FALSE;
  EXPECT_EQ(RunNonMeasuredPointsTreatment(s.get(), bCancelled, FALSE), 1);
  EXPECT_FALSE(bCancelled);
  // With its single hole at (4, 4) filled, the surface needs no mask any more.
  EXPECT_EQ(s->GetMask(), nullptr);
  EXPECT_EQ(ShellGetProfileInt(u"NMPManagementForSurfacesLoading", u"Method", 0), 1u);
  EXPECT_EQ(ShellGetProfileInt(u"NMPManagementForSurfacesLoading", u"DilationBeforeFilling", 0), 1u);

  EXPECT_EQ(RunNonMeasuredPointsTreatment(nullptr, bCancelled, FALSE), 0);
}
