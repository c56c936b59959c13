// The kernels tell the user nothing themselves: a message goes to the receiver the caller passes, with
// the string id, box type and maskable flag the caller shows it with, at the moment the kernel fails;
// without a receiver the kernel fails the same way, silently.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Exceptions.h"
#include "ComputationContext.h"
#include "NumbersPrefs.h"
#include "PolylineProfiles.h"
#include "SurfaceFixtures.h"
#include "SurfaceSubtraction.h"
#include "resource.h"

namespace {

std::vector<TUserMessage>& Received() {
  static std::vector<TUserMessage> received;
  return received;
}

void Receive(const TUserMessage& message) { Received().push_back(message); }

}  // namespace

TEST(KernelMessages, FailuresReachTheCallersReceiver) {
  auto surface = fixtures::Metric(MakeSurface(20, 12, [](int x, int y) { return 10 * x + y; }));
  // Steps a thousand times apart: matching them would pass 5000 points per axis.
  auto fine = fixtures::Metric(MakeSurface(20, 12, [](int x, int y) { return x - y; }));
  fine->m_dXStep = fine->m_dYStep = surface->m_dXStep / 1000;
  // Two surfaces a few femtometres wide: their difference is too small to study.
  auto tinyA = fixtures::Metric(MakeSurface(20, 12, [](int x, int y) { return 10 * x + y; }));
  auto tinyB = fixtures::Metric(MakeSurface(20, 12, [](int x, int y) { return x - y; }));
  for (CKXMatrix16* p : {tinyA.get(), tinyB.get()}) p->m_dXStep = p->m_dYStep = 1e-9;
  const CRealPoint one[1] = {{0.5, 0.5}};
  const CRealPoint three[3] = {{0.1, 0.5}, {0.5, 0.5}, {0.9, 0.5}};
  std::unique_ptr<CKXMatrix16> usedA, usedB;
  const struct {
    const char* name;
    std::function<void(PFN_USER_MESSAGE)> run;
    TUserMessage expected;
  } cases[] = {
      {"a polyline of one point",
       [&](PFN_USER_MESSAGE pfn) { ExtractProfileAlongPolyline(surface.get(), 1, one, TRUE, pfn, CurrentComputationContext()); },
       {IDS_ERR_PROFILE_NOT_ENOUGH_POINTS, MB_OK, FALSE}},
      {"a row profile of three points",
       [&](PFN_USER_MESSAGE pfn) { ExtractRowProfile(surface.get(), 3, three, TRUE, pfn, CurrentComputationContext()); },
       {IDS_ERR_PROFILE_NOT_ENOUGH_POINTS, MB_OK, FALSE}},
      {"a studiable's profile dispatched by its kind",
       [&](PFN_USER_MESSAGE pfn) { ExtractProfileSeries(surface.get(), 1, one, TRUE, pfn, CurrentComputationContext()); },
       {IDS_ERR_PROFILE_NOT_ENOUGH_POINTS, MB_OK, FALSE}},
      {"surfaces whose steps cannot be matched",
       [&](PFN_USER_MESSAGE pfn) {
         SubtractSurfaces(surface.get(), fine.get(), usedA, usedB, 0, 0, TRUE, nullptr, CurrentComputationContext(), pfn);
       },
       {IDS_ERR_SUBTRACT_RESOLUTION, MB_OK | MB_ICONERROR, TRUE}},
      {"a difference too small to study",
       [&](PFN_USER_MESSAGE pfn) {
         SubtractSurfaces(tinyA.get(), tinyB.get(), usedA, usedB, 0, 0, TRUE, nullptr, CurrentComputationContext(), pfn);
       },
       {IDS_ERR_STUDIABLE_TOO_SMALL, MB_OK | MB_ICONERROR, FALSE}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Received().clear();
    EXPECT_THROW(c.run(&Receive), CUserException);
    ASSERT_EQ(Received().size(), 1u);
    EXPECT_EQ(Received()[0].nId, c.expected.nId);
    EXPECT_EQ(Received()[0].nType, c.expected.nType);
    EXPECT_EQ(Received()[0].bMaskable, c.expected.bMaskable);
    EXPECT_THROW(c.run(nullptr), CUserException);
  }
}
