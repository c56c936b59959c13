// Device requests: defaults, constructors, archive images and the list that carries them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "File.h"
#include "MeasurementRequests.h"

namespace {

// Checks device requests by writing them to an in-memory archive, reading the bytes into a second
// object and comparing what survived. Store produces the byte image and Load feeds one back, so
// the two directions share nothing but the bytes. The tests then cover constructor defaults, image
// sizes, round trips of single requests and of lists, and the loading of the built shared library.
// In Store, the archive must be closed before the buffer is copied, because it may still hold
// unflushed data.
template <class F>
std::vector<BYTE> Store(F&& write) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
  }
  return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

// Takes the bytes by value because the memory file works directly on a writable buffer, which has
// to outlive both the file and the archive.
template <class F>
void Load(std::vector<BYTE> bytes, F&& read) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  read(ar);
}

size_t ImageSize(CObject& o) {
  return Store([&](CArchive& ar) { o.Serialize(ar); }).size();
}

}  // namespace

TEST(DeviceRequests, DefaultsAndConstructors) {
  CDiMoveAbsolute move;
  EXPECT_FALSE(move.IsOk());
  EXPECT_EQ(move.GetStatus(), 2);
  // The third argument is 2.0, yet the field holds only the sign of the direction: 1.0 for
  // positive, -1.0 for direction 0.
  EXPECT_EQ(CDiContact(DIRECTION_POSITIVE, ACCURACY(0), 2.0, 3).m_dValue2, 1.0);
  EXPECT_EQ(CDiContact(DIRECTION(0), ACCURACY(0), 2.0, 3).m_dValue2, -1.0);
  EXPECT_EQ(CDiContact(DIRECTION_POSITIVE, ACCURACY(0), 2.0, 3).GetDeviceRequestSubtype(), 2);
  // Creation through the runtime class uses the default constructor, so the subtype is 0 rather
  // than the 2 set by the constructor with arguments.
  std::unique_ptr<CObject> created(RUNTIME_CLASS(CDiContact)->CreateObject());
  EXPECT_EQ(static_cast<CDeviceRequest*>(created.get())->GetDeviceRequestSubtype(), 0);
  EXPECT_EQ(CDiGaugeDCOffsetRequest(1.0, CDiGaugeDCOffsetRequest::DCOffsetMode(3), 7).GetDeviceRequestSubtype(), 13);
  EXPECT_EQ(CDiClamp().m_nInt2, 1);
  EXPECT_EQ(CDiMoveRelative(1, 2, ACCURACY(0)).GetDeviceRequestSubtype(), 1);

  CDiMoveRelative relative;
  CDiMoveTableRelative table;
  CDeviceRequest base;
  // Sizes are compared with another request's image, so the shared base part cancels out and only
  // the extra fields are pinned.
  EXPECT_EQ(ImageSize(move), ImageSize(relative) + 4);
  EXPECT_EQ(ImageSize(table), ImageSize(base) + 3 * 8 + 4);

  CDiMeasureRequest m(CDiMeasureRequest::MEASURE_TYPE(4), CDiMeasureRequest::MOVE_TO_START(0), 0, 0, 101, 0.5, 0,
                      DIRECTION_POSITIVE, 0, 1.0, 0);
  // The value is the distance spanned by the points: 101 points have 100 gaps, and 100 * 0.5 = 50.
  EXPECT_DOUBLE_EQ(m.m_dValue4, 50.0);
  EXPECT_EQ(m.m_bMoveToStart, 1);
  CDiMeasureRequest zero(CDiMeasureRequest::MEASURE_TYPE(4), CDiMeasureRequest::MOVE_TO_START(1), 0, 0, 0, 1.0, 0,
                         DIRECTION_POSITIVE, 0, 1.0, 0);
  // With a count of 0, the subtraction of 1 wraps in unsigned 32-bit arithmetic, giving 4294967295
  // * 1.0.
  EXPECT_DOUBLE_EQ(zero.m_dValue4, 4294967295.0);
  CDiMeasureRequest defaults;
  EXPECT_EQ(ImageSize(defaults), ImageSize(base) + 8 + 4 + 8 + 4 + 8 + 8 + 8 + 4 + 4 + 4 + 4 + 8);
}

TEST(DeviceRequests, ImagesRoundTrip) {
  CDiGaugeControlRequest control(5, CDiGaugeControlRequest::Subtype(1), 7, 8, 9);
  control.SetStatus(0);
  control.SetError(33);
  CFormattedString reason(CUuid(CString(u"00000000-0000-0000-0000-000000000009")));
  reason.Format(u"%d", 12);
  control.SetTranslatedError(CFatalError(reason));
  auto bytes = Store([&](CArchive& ar) { control.Serialize(ar); });
  CDiGaugeControlRequest back(42);
  Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.m_nShort3, 9);
  EXPECT_EQ(back.m_nKept, 42);  // held by the object only
  EXPECT_EQ(back.GetError(), 33);
  EXPECT_TRUE(back.IsOk());
  EXPECT_EQ(back.GetTranslatedError().GetReason().GetParameterText(1), CString(u"12"));

  CDiRetrieveDataRequest data;
  const LONG first[] = {1, 2, 3}, second[] = {4, 5};
  data.InitialiseGaugeReadings(10);
  data.SetGaugeReadings(first, 3);
  data.SetGaugeReadings(second, 2);
  EXPECT_EQ(data.m_Gauge.GetSize(), 10);
  // The second block is appended after the first: 1, 2, 3, 4, 5, so index 4 holds 5, while the
  // array keeps its initialised size of 10.
  EXPECT_EQ(data.m_Gauge[4], 5);
  EXPECT_EQ(data.GetTotalPointsReceived(), 5u);
  const double axis[] = {1.5};
  data.InitialiseAxisReadings(4);
  data.SetTraversingAxisReadings(axis, 1);
  EXPECT_EQ(data.m_Traversing[4], 1.5);

  CDiDiagnosticStatusRequest diag;
  const BYTE status[13] = {1, 2, 3};
  diag.AddStatus("first", status);
  diag.AddStatus("second", status);
  auto img = Store([&](CArchive& ar) { diag.Serialize(ar); });
  CDiDiagnosticStatusRequest diagBack;
  Load(img, [&](CArchive& ar) { diagBack.Serialize(ar); });
  ASSERT_EQ(diagBack.Size(), 2);
  EXPECT_EQ(diagBack[1].Description(), CString(u"second"));
  EXPECT_EQ(diagBack[0].StatusData()[2], 3);
}

TEST(DeviceRequests, ListsCarryTheirRequests) {
  CDeviceRequestList list(7);
  list.SetRequestId(99);
  list.SetSlaveId(3);
  list.SyncReply(TRUE);
  list.AddTail(new CDiPollStatus());
  list.AddTail(new CDiAbortAll());
  auto bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
  CDeviceRequestList back;
  Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
  EXPECT_EQ(back.GetRequestId(), 99);
  EXPECT_EQ(back.GetSlaveId(), 3);
  // The flag was set to TRUE before storing, but it does not travel in the image.
  EXPECT_FALSE(back.SyncReply());
  ASSERT_EQ(back.GetCount(), 2);
  EXPECT_NE(dynamic_cast<CDiAbortAll*>(back.GetTail()), nullptr);
  back.SetDeviceRequestError();
  auto* first = static_cast<CDeviceRequest*>(back.GetHead());
  EXPECT_EQ(first->GetStatus(), 2);
  EXPECT_EQ(back.GetStatus(), REQUEST_NOT_HANDLED);

  // a list image holding an object of another class is refused before it is created
  CRequestList foreign;
  foreign.AddTail(new CDiagnosticStatus("x", nullptr));
  auto bad = Store([&](CArchive& ar) { foreign.Serialize(ar); });
  // Without these bytes, a read past the end could raise the same exception type and hide a
  // missing class check.
  bad.insert(bad.end(), 8, 0);  // room for request id and slave id
  CDeviceRequestList refused;
  EXPECT_THROW(Load(bad, [&](CArchive& ar) { refused.Serialize(ar); }), CArchiveException);
}

TEST(KellantLibrary, LoadsWithAmbrule) {
  // RTLD_NOW resolves every function reference at load, so an unresolved symbol fails here instead
  // of at a later call.
  void* h = dlopen(KELLANT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  // C++ linkage means the lookup needs the mangled name, here
  // CDeviceRequest::Serialize(CArchive&), so a changed signature makes it fail.
  EXPECT_NE(dlsym(h, "_ZN14CDeviceRequest9SerializeER8CArchive"), nullptr);
  dlclose(h);
}
