// The roughness and waviness study in documents: the current form stored and read back byte for
// byte, the forms of older schemas laid out field by field, and damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "FilteredProfileReserve.h"
#include "KXMatrix16.h"
#include "archive_bytes.h"
#include "ParameterTestProfiles.h"
#include "frames_fixture.h"

namespace filtered_profile_test {
namespace {

using frames_test::Bytes;
using Frame = CFilteredProfileReserve;

using namespace profile_study_test;

// Round trips, older schemas and damaged records all start from the one frame that NewFrame
// builds. The tests store it, and Cut takes the stored bytes apart so that a test can join them
// again under another schema number, with other trailing switches or with a changed byte, before
// loading.
class FilteredProfileArchive : public study_test::StudyFramesTest<> {
 protected:
  void SetUp() override {
    StudyFramesTest::SetUp();
    m_doc->AddToBank(nullptr, MakeTestProfile(4001, 1.0, 1.0, [](int i) { return 100.0 * (i % 50); }).release(), FALSE);
  }
  std::unique_ptr<Frame> NewFrame() {
    auto f = std::make_unique<Frame>();
    f->m_pDocument = m_doc.get();
    f->m_nBankPosition = static_cast<int>(m_doc->m_Bank.GetCount()) - 1;
    f->SetRect(CRect(20, 20, 620, 420));
    f->SetDefaults();
    // The type, cut-off and waviness colour differ from a default frame's, and the two colours
    // from each other, so a field lost or swapped on loading shows up.
    f->m_RoughnessColor = 3;
    f->m_WavinessColor = 12;
    f->m_bWithPProfile = FALSE;
    f->m_bRCurve = TRUE;
    f->m_FilterType = 6;
    f->m_FilterSizeValue = 0.25;
    f->m_bManageEndEffects = TRUE;
    // Comes after the settings, so the frame is initialised with them. Cut reads m_FilterSize only
    // afterwards and so searches for the value that is really stored.
    f->InitReserve();
    return f;
  }
  // The stored frame cut into the header with the base part, this class's first fields (colours to
  // filter type), the parameter list object, and the last three switches with the reserve.
  struct TParts {
    Bytes head, fields, list;
  };
  TParts Cut(const Frame& f) {
    const Bytes all = Store(&f);
    // The bytes to search for, rebuilt from the frame's members in stored order: five ints, a
    // double and an int, 20 + 8 + 4 = 32 bytes. If the stored order changes, this key and the byte
    // offsets in DamagedRecordsAreRefused must change with it.
    const Bytes key =
        Join({Ints({f.m_RoughnessColor, f.m_WavinessColor, f.m_bWithPProfile, f.m_bRCurve, f.m_FilterSize}),
              Doubles({f.m_FilterSizeValue}), Ints({f.m_FilterType})});
    const auto at = all.begin() + static_cast<std::ptrdiff_t>(FieldsAt(all, key));
    TParts p;
    p.head.assign(all.begin(), at);
    p.fields.assign(at, at + static_cast<std::ptrdiff_t>(key.size()));
    // The list is whatever lies between the fields and the tail, so its length need not be known.
    // The tail is 72 bytes: three switches of 4 and a reserve of 60.
    p.list.assign(at + static_cast<std::ptrdiff_t>(key.size()), all.end() - 72);
    return p;
  }
};

TEST_F(FilteredProfileArchive, StoredLoadedStoredIsTheSame) {
  auto f = NewFrame();
  auto g = StoreLoadStore<Frame>(*f);
  ASSERT_TRUE(g);
  EXPECT_EQ(3, g->m_RoughnessColor);
  EXPECT_EQ(12, g->m_WavinessColor);
  EXPECT_EQ(6, g->m_FilterType);
  EXPECT_EQ(0.25, g->m_FilterSizeValue);
  EXPECT_TRUE(g->m_bManageEndEffects);
  // Both curves are on, so this switch must come from the record itself: the rule for schema 22,
  // the opposite of the roughness switch, would give FALSE.
  EXPECT_TRUE(g->m_bWCurve);
}

TEST_F(FilteredProfileArchive, OlderSchemas) {
  auto f = NewFrame();
  const TParts p = Cut(*f);
  const struct {
    UINT schema;
    bool list, cutEnds, endEffects;
    size_t reserve;
    BOOL wCurve, manage;
  } cases[] = {
      {22, true, true, true, 64, FALSE, TRUE},  // no waviness switch: the opposite of the roughness one
      {21, true, true, true, 64, FALSE, TRUE},
      {20, true, true, false, 64, FALSE, FALSE},
      {10, true, false, false, 64, FALSE, FALSE},
      {9, false, false, false, 64, FALSE, FALSE},
      {1, false, false, false, 0, FALSE, FALSE},
  };
  for (const auto& c : cases) {
    Bytes body = p.fields;
    if (c.list) body.insert(body.end(), p.list.begin(), p.list.end());
    if (c.cutEnds) PutInt(body, 0);
    if (c.endEffects) PutInt(body, 1);
    // Appends zeros. The 64 bytes are the present reserve of 60 plus the 4 that the third switch
    // now takes, so a schema 22 record is as long as a current one.
    body.resize(body.size() + c.reserve);
    DWORD after = 0;
    Bytes bytes = WithSchema(p.head, c.schema, body);
    // A marker behind the record: it is read back intact only if loading consumed exactly the
    // bytes of that schema, neither one too few nor one too many.
    PutInt(bytes, 0x5A5A5A5A);
    auto g = Load<Frame>(bytes, 42, &after);
    ASSERT_TRUE(g) << c.schema;
    EXPECT_EQ(0x5A5A5A5Au, after) << c.schema;
    EXPECT_EQ(c.wCurve, g->m_bWCurve) << c.schema;
    EXPECT_EQ(c.manage, g->m_bManageEndEffects) << c.schema;
    // Records with this switch store 0 for it; those without must load as TRUE.
    EXPECT_EQ(c.cutEnds ? FALSE : TRUE, g->m_bCutEnds) << c.schema;
    // the profiles are in mm: the older cut-off needs no conversion
    EXPECT_DOUBLE_EQ(0.25, g->m_FilterSizeValue) << c.schema;
    EXPECT_EQ(6, g->m_FilterType) << c.schema;
  }
}

TEST_F(FilteredProfileArchive, DamagedRecordsAreRefused) {
  auto f = NewFrame();
  const TParts p = Cut(*f);
  const Bytes whole = Store(f.get());
  // Builds a complete record of schema 23 around the changed fields, tail of 72 bytes included, so
  // the change is the only reason to refuse it.
  auto with = [&](const std::function<void(Bytes&)>& change) {
    Bytes body = p.fields;
    change(body);
    body.insert(body.end(), p.list.begin(), p.list.end());
    PutInt(body, 1);
    PutInt(body, 0);
    PutInt(body, 1);
    body.resize(body.size() + 60);
    return WithSchema(p.head, 23, body);
  };
  // Offsets count from the first field: byte 0 is the low byte of the roughness colour, byte 16
  // that of the fifth int, and bytes 20 to 27 hold the cut-off. Setting the top two bytes of 0.25
  // to 7F F0 makes it infinity. The schema 24 record ends after its fields, so badSchema also
  // shows that the number is refused before the missing rest is noticed.
  const struct {
    const char* name;
    Bytes bytes;
    int cause;
  } cases[] = {
      {"colour 43", with([](Bytes& b) { b[0] = 43; }), CArchiveException::badIndex},
      {"cut-off choice 6", with([](Bytes& b) { b[16] = 6; }), CArchiveException::badIndex},
      {"cut-off not finite", with([](Bytes& b) { b[27] = 0x7F, b[26] = 0xF0; }), CArchiveException::badIndex},
      {"schema 24", WithSchema(p.head, 24, p.fields), CArchiveException::badSchema},
      {"truncated reserve", Bytes(whole.begin(), whole.end() - 10), CArchiveException::endOfFile},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cause, LoadCause(c.bytes)) << c.name;
}

}  // namespace
}  // namespace filtered_profile_test
