// Requests that carry data: measurement runs, measured points retrieved in pieces, polled readings
// and diagnostics.
#pragma once

#include "DeviceRequestCatalogue.h"

typedef CArray<LONG, LONG> CIntArray;
typedef CArray<double, double> CDoubleArray;

class KELLANT_API CDiMeasureRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiMeasureRequest)
  enum MEASURE_TYPE : LONG {};
  enum MOVE_TO_START : LONG {};
  CDiMeasureRequest() : CDeviceRequest(4) {}
  // Move value 0 is stored as m_bMoveToStart = 1, any other as 0. m_dValue4 is derived as (n - 1)
  // * s: n = 11 and s = 0.5 give 5.0. Mind the integers: i goes to m_nInt2 and j to m_nInt1.
  CDiMeasureRequest(MEASURE_TYPE t, MOVE_TO_START m, double a, double b, UINT n, double s, int i, DIRECTION d, int j,
                    double c, int k);
  // Keeps its own copy of the list. Serialize leaves it out, so a request newly created from an
  // archive has an empty one.
  void SetGaugeList(CIntArray list) { m_GaugeList.Copy(list); }
  const CIntArray& GetGaugeList() const { return m_GaugeList; }

  double m_dValue1 = 0.0;
  LONG m_bMoveToStart = 1;
  double m_dValue2 = 0.3;
  UINT m_nNumber = 0;
  double m_dValue3 = 0.1;
  // Computed only in the long constructor; changing m_nNumber or m_dValue3 afterwards does not
  // update it.
  double m_dValue4 = 0.0;
  double m_dValue5 = 1.0;
  DIRECTION m_eDirection = DIRECTION_POSITIVE;
  LONG m_nInt1 = 0, m_nInt2 = 0, m_nInt3 = 0;
  // The one serialized field of this class that the long constructor does not set; it stays 0
  // until assigned or loaded.
  double m_dValue6 = 0.0;

 private:
  CIntArray m_GaugeList;  // not in the image
};

// Gathers a result over several calls. Gauge readings are placed by the running total while axis
// readings are appended, so only the gauge array can be sized in advance and then filled in place.
class KELLANT_API CDiRetrieveDataRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiRetrieveDataRequest)
  enum FILTER_TYPE : LONG {};
  CDiRetrieveDataRequest() = default;
  // The arguments are not in field order: a goes to m_nInt2, b to m_nMeasuredPoints, c to m_nInt1
  // and n to m_nInt6.
  CDiRetrieveDataRequest(UINT a, UINT b, UINT c, FILTER_TYPE f, int n)
      : m_nInt1(static_cast<LONG>(c)), m_nInt2(static_cast<LONG>(a)), m_eFilter(f), m_nInt6(n), m_nMeasuredPoints(b) {}

  UINT GetTotalPointsReceived() const { return m_nTotalReceived; }
  UINT GetMessageStartOrd() const { return m_nMessageStart; }
  void SetMessageStartOrd(UINT n) { m_nMessageStart = n; }
  UINT GetNumberMeasuredPoints() const { return m_nMeasuredPoints; }
  void SetNumberMeasuredPoints(UINT n) { m_nMeasuredPoints = n; }
  void SetGaugeReadings(const LONG* pReadings, UINT n);
  void SetTraversingAxisReadings(const double* pValues, UINT n) { Append(m_Traversing, pValues, n); }
  void SetFollowAxisReadings(const double* pValues, UINT n) { Append(m_Follow, pValues, n); }
  // Changes the size only. m_nTotalReceived is kept, so the next SetGaugeReadings continues where
  // the last one stopped.
  void InitialiseGaugeReadings(UINT n) { m_Gauge.SetSize(n); }
  void InitialiseAxisReadings(UINT n) { m_Traversing.SetSize(n); }

  CIntArray m_Gauge;
  CDoubleArray m_Traversing;
  CDoubleArray m_Follow;
  LONG m_nInt1 = 0, m_nInt2 = 0;
  FILTER_TYPE m_eFilter = FILTER_TYPE(0);
  LONG m_nInt3 = 0, m_nInt4 = 0;
  SHORT m_nShort = 0;
  double m_dValue1 = 0, m_dValue2 = 0;
  BYTE m_b1 = 0, m_b2 = 0;
  // Counts gauge readings alone and is also the index where the next piece begins. It is
  // serialized, so a loaded request continues from the stored position.
  UINT m_nTotalReceived = 0;
  UINT m_nMessageStart = 0;
  LONG m_nInt5 = 0;
  LONG m_nInt6 = 0;
  UINT m_nMeasuredPoints = 0;

 private:
  static void Append(CDoubleArray& a, const double* p, UINT n);
};

class KELLANT_API CDiPolledDataRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiPolledDataRequest)
  enum MEASURE_TYPE : LONG {};
  enum AXIS_DRIVE_TYPE : LONG {};
  CDiPolledDataRequest() = default;
  // t becomes the request type in the base class; l is kept in m_nInt1, i in m_nInt2 and j in
  // m_nInt3.
  CDiPolledDataRequest(MEASURE_TYPE t, AXIS_DRIVE_TYPE a, LONG l, double x, int i, DIRECTION d, double y,
                       CDoubleArray& /*gauge*/, CDoubleArray& /*axis*/, CIntArray& /*flags*/, int j)
      : CDeviceRequest(t), m_dValue1(x), m_dValue2(y), m_eDirection(d), m_nInt1(l), m_eDrive(a), m_nInt2(i), m_nInt3(j) {}
  // The three arrays are sized separately, and nothing here keeps their lengths equal.
  void InitialiseGaugeReadings(UINT n) { m_Gauge.SetSize(n); }
  void InitialiseAxisReadings(UINT n) { m_Axis.SetSize(n); }
  void InitialiseFlags(UINT n) { m_Flags.SetSize(n); }

  CDoubleArray m_Gauge;
  CDoubleArray m_Axis;
  CIntArray m_Flags;
  double m_dValue1 = 0, m_dValue2 = 0;
  DIRECTION m_eDirection = DIRECTION(0);
  LONG m_nInt1 = 0;
  AXIS_DRIVE_TYPE m_eDrive = AXIS_DRIVE_TYPE(0);
  LONG m_nInt2 = 0, m_nInt3 = 0;
};

class KELLANT_API CDiPollAllAxesGaugesRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiPollAllAxesGaugesRequest)
  CDiPollAllAxesGaugesRequest() = default;
  CDoubleArray m_Values;
  CIntArray m_Ints;
  SHORT m_nShort = 0;
  BYTE m_b1 = 0, m_b2 = 0, m_b3 = 0;
};

class KELLANT_API CDiDiagnosticRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiDiagnosticRequest)
  enum Subtype : LONG {};
  // The default argument makes this the default constructor too, which IMPLEMENT_SERIAL needs to
  // create the object when loading.
  explicit CDiDiagnosticRequest(Subtype s = Subtype(0)) : CDeviceRequest(s) {}
  LONG m_nInt1 = 0, m_nInt2 = 0, m_nInt3 = 2;
  CString m_strText1, m_strText2;
  double m_dValue1 = 0, m_dValue2 = 0, m_dValue3 = 0, m_dValue4 = 0;
  CTime m_Time;
};

// One diagnostic entry, a text with a fixed block of status bytes. It holds both by value, so
// copies are independent.
class KELLANT_API CDiagnosticStatus : public CObject {
  DECLARE_SERIAL(CDiagnosticStatus)
 public:
  CDiagnosticStatus() = default;
  CDiagnosticStatus(const char* pszText, const BYTE* pStatus);
  // Written out because CObject does not allow copying; the base part is default-constructed
  // instead.
  CDiagnosticStatus(const CDiagnosticStatus& o) : CObject(), m_strDescription(o.m_strDescription) {
    std::memcpy(m_Status, o.m_Status, sizeof m_Status);
  }
  CDiagnosticStatus& operator=(const CDiagnosticStatus& o) {
    m_strDescription = o.m_strDescription;
    std::memcpy(m_Status, o.m_Status, sizeof m_Status);
    return *this;
  }
  void Serialize(CArchive& ar) override;
  CString Description() const { return m_strDescription; }
  // Points to 13 bytes inside this object, valid only as long as the object lives.
  const BYTE* StatusData() const { return m_Status; }

 private:
  CString m_strDescription;
  // The size is part of the archive layout: changing it makes stored or received entries
  // unreadable to the other side.
  BYTE m_Status[13] = {};
};

// Owns its entries: they are created by AddStatus or by loading, and deleted by RemoveAll.
class KELLANT_API CDiDiagnosticStatusRequest : public CDeviceRequest {
  Q_DEVICE_REQUEST(CDiDiagnosticStatusRequest)
  enum Subtype : LONG {};
  explicit CDiDiagnosticStatusRequest(Subtype s = Subtype(0)) : CDeviceRequest(s) {}
  ~CDiDiagnosticStatusRequest() override { RemoveAll(); }
  // Text and status are copied into the new entry, so the caller may free its buffers afterwards.
  // Null is accepted for either and gives an empty text or a zero status.
  void AddStatus(const char* pszText, const BYTE* pStatus) { m_Entries.Add(new CDiagnosticStatus(pszText, pStatus)); }
  INT_PTR Size() const { return m_Entries.GetSize(); }
  // i must lie between 0 and Size() - 1. The reference dies with the entry, at RemoveAll, at the
  // next load or with the request.
  const CDiagnosticStatus& operator[](INT_PTR i) const { return *m_Entries[i]; }
  void RemoveAll();

 private:
  // Holds no null pointers, since loading rejects a null entry; operator[] depends on this when it
  // dereferences.
  CArray<CDiagnosticStatus*, CDiagnosticStatus*> m_Entries;
};

// Has run-time type information but neither a Serialize of its own nor the serial macro, so this
// class does not put its end stops into an archive.
class KELLANT_API CDiEmulatedLinearAxisInfo : public CDeviceRequest {
  DECLARE_DYNAMIC(CDiEmulatedLinearAxisInfo)
 public:
  CDiEmulatedLinearAxisInfo() = default;
  CDiEmulatedLinearAxisInfo(double a, double b) : m_dStop1(a), m_dStop2(b) {}
  // Both values are stored as given, without ordering them, and GetEndStops returns them in the
  // same order.
  void SetEndStops(const double& a, const double& b) {
    m_dStop1 = a;
    m_dStop2 = b;
  }
  void GetEndStops(double& a, double& b) const {
    a = m_dStop1;
    b = m_dStop2;
  }

 private:
  double m_dStop1 = 0, m_dStop2 = 0;
};
