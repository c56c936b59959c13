#include "DeviceRequest.h"

#include "Archive.h"
#include "LiveCookies.h"

IMPLEMENT_SERIAL(CDeviceRequest, CObject, 1)
// The run-time record names the request list as the base, as the service expects.
IMPLEMENT_SERIAL(CDeviceRequestList, CRequestList, 1)

void CDeviceRequest::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << static_cast<LONG>(m_nSubtype) << static_cast<LONG>(m_nStatus) << m_lError;
  else
    ar >> m_nSubtype >> m_nStatus >> m_lError;
  m_TranslatedError.Serialize(ar);
}

CDeviceRequestList::CDeviceRequestList(LONG lTag) : CSafeRequestList(lTag), m_dwIdentity(kellant::AddList(this)) {
  SetElementClass(RUNTIME_CLASS(CDeviceRequest));
}

// Gone from the table first: a reply or discard that names the list from now on finds nothing.
CDeviceRequestList::~CDeviceRequestList() { kellant::RemoveList(m_dwIdentity); }

void CDeviceRequestList::Serialize(CArchive& ar) {
  CSafeRequestList::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_lRequestId << static_cast<LONG>(m_nSlaveId);
  } else {
    ar >> m_lRequestId >> m_nSlaveId;
    m_bSyncReply = FALSE;
  }
}

void CDeviceRequestList::SetDeviceRequestError() {
  SetStatus(REQUEST_NOT_HANDLED);
  if (IsEmpty()) return;
  if (auto* p = dynamic_cast<CDeviceRequest*>(GetHead())) {
    p->SetStatus(2);
    p->SetError(0);
  }
}
