/*
 * Moves the data-carrying requests to and from an archive and collects readings that arrive in
 * pieces. Each request's Serialize handles the CDeviceRequest part first and then its own fields;
 * one chained expression serves both directions, so its order is the stream layout and must match
 * at both ends. The diagnostic status classes branch on the direction instead, because they carry
 * raw bytes and a counted list of owned objects.
 */
#include "MeasurementRequests.h"

#include <cstring>

IMPLEMENT_SERIAL(CDiMeasureRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiRetrieveDataRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiPolledDataRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiPollAllAxesGaugesRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiDiagnosticRequest, CDeviceRequest, 1)
IMPLEMENT_SERIAL(CDiagnosticStatus, CObject, 1)
IMPLEMENT_SERIAL(CDiDiagnosticStatusRequest, CDeviceRequest, 1)
IMPLEMENT_DYNAMIC(CDiEmulatedLinearAxisInfo, CDeviceRequest)

CDiMeasureRequest::CDiMeasureRequest(MEASURE_TYPE t, MOVE_TO_START m, double a, double b, UINT n, double s, int i,
                                     DIRECTION d, int j, double c, int k)
    : CDeviceRequest(t),
      m_dValue1(a),
      m_bMoveToStart(m == 0 ? 1 : 0),
      m_dValue2(b),
      m_nNumber(n),
      m_dValue3(s),
      m_dValue4(static_cast<double>(static_cast<UINT>(n - 1)) * s),  // n - 1 in 32 unsigned bits
      m_dValue5(c),
      m_eDirection(d),
      m_nInt1(j),
      m_nInt2(i),
      m_nInt3(k) {}

void CDiMeasureRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive(ar) & m_dValue1 & m_bMoveToStart & m_dValue2 & m_nNumber & m_dValue3 & m_dValue4 & m_dValue5 &
      m_eDirection & m_nInt1 & m_nInt2 & m_nInt3 & m_dValue6;
}

// Writes each piece at position m_nTotalReceived. With 40 received and n = 30, elements 40 to 69
// are filled and the total becomes 70; an array of 100 keeps its size, one of 50 grows to 70.
void CDiRetrieveDataRequest::SetGaugeReadings(const LONG* pReadings, UINT n) {
  // Added in 64 bits: in 32, 0xFFFFFFF0 + 0x20 would wrap to 16 and the array would not be grown.
  const ULONGLONG nEnd = static_cast<ULONGLONG>(m_nTotalReceived) + n;
  if (static_cast<ULONGLONG>(m_Gauge.GetSize()) < nEnd) m_Gauge.SetSize(static_cast<INT_PTR>(nEnd));
  for (UINT i = 0; i < n; ++i) m_Gauge[static_cast<INT_PTR>(m_nTotalReceived) + i] = pReadings[i];
  m_nTotalReceived += n;
}

// Adds behind whatever the array already holds and leaves m_nTotalReceived alone, unlike the gauge
// readings.
void CDiRetrieveDataRequest::Append(CDoubleArray& a, const double* p, UINT n) {
  for (UINT i = 0; i < n; ++i) a.Add(p[i]);
}

void CDiRetrieveDataRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive(ar) & m_Gauge & m_Traversing & m_Follow & m_nInt1 & m_nInt2 & m_eFilter & m_nInt3 & m_nInt4 &
      m_nShort & m_dValue1 & m_dValue2 & m_b1 & m_b2 & m_nTotalReceived & m_nMessageStart & m_nInt5 & m_nInt6 &
      m_nMeasuredPoints;
}

void CDiPolledDataRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive(ar) & m_Gauge & m_Axis & m_Flags & m_dValue1 & m_dValue2 & m_eDirection & m_nInt1 & m_eDrive &
      m_nInt2 & m_nInt3;
}

void CDiPollAllAxesGaugesRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive(ar) & m_Values & m_Ints & m_nShort & m_b1 & m_b2 & m_b3;
}

void CDiDiagnosticRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  CFieldArchive(ar) & m_nInt1 & m_nInt2 & m_nInt3 & m_strText1 & m_strText2 & m_dValue1 & m_dValue2 & m_dValue3 &
      m_dValue4 & m_Time;
}

CDiagnosticStatus::CDiagnosticStatus(const char* pszText, const BYTE* pStatus) : m_strDescription(pszText ? pszText : "") {
  // pStatus must point to at least 13 bytes; when it is null the status stays all zero.
  if (pStatus) std::memcpy(m_Status, pStatus, sizeof m_Status);
}

void CDiagnosticStatus::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_strDescription;
    ar.Write(m_Status, sizeof m_Status);
  } else {
    ar >> m_strDescription;
    // No length is stored, so exactly 13 bytes are expected; an archive that ends early throws
    // instead of leaving a partly filled status.
    ar.EnsureRead(m_Status, sizeof m_Status);
  }
}

// The array holds plain pointers and would not free the objects itself. Serialize calls this
// before loading, so loading replaces the entries rather than adding to them.
void CDiDiagnosticStatusRequest::RemoveAll() {
  for (INT_PTR i = 0; i < m_Entries.GetSize(); ++i) delete m_Entries[i];
  m_Entries.RemoveAll();
}

void CDiDiagnosticStatusRequest::Serialize(CArchive& ar) {
  CDeviceRequest::Serialize(ar);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_Entries.GetSize());
    for (INT_PTR i = 0; i < m_Entries.GetSize(); ++i) ar.WriteObject(m_Entries[i]);
    return;
  }
  LONG n;
  ar >> n;
  RemoveAll();
  // Tested before the cast below, which would turn -1 into a huge unsigned count.
  if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex);
  ar.CheckRemaining(static_cast<ULONGLONG>(n) * 2);  // a class tag at least per entry
  for (LONG i = 0; i < n; ++i) {
    auto* p = static_cast<CDiagnosticStatus*>(ar.ReadOwnedObject(RUNTIME_CLASS(CDiagnosticStatus)));
    if (!p) AfxThrowArchiveException(CArchiveException::badIndex);  // every entry is there for its readers
    // Added one at a time, so if a later entry throws, those already read belong to the request
    // and its destructor frees them.
    m_Entries.Add(p);
  }
}
