// Device requests: one order to the instrument's device service and the service's answer, and the
// list that carries them.
#pragma once

#include <type_traits>

#include "Archive.h"
#include "DateTime.h"
#include "RequestList.h"
#include "RodizMessage.h"

#ifndef KELLANT_API
#define KELLANT_API __attribute__((visibility("default")))
#endif

class KELLANT_API CDeviceRequest : public CObject {
  DECLARE_SERIAL(CDeviceRequest)
 public:
  explicit CDeviceRequest(int nSubtype = 0) : m_nSubtype(nSubtype) {}
  ~CDeviceRequest() override = default;
  void Serialize(CArchive& ar) override;

  int GetDeviceRequestSubtype() const { return m_nSubtype; }
  void SetDeviceRequestSubtype(int n) { m_nSubtype = n; }
  int GetStatus() const { return m_nStatus; }
  void SetStatus(int n) { m_nStatus = n; }
  BOOL IsOk() const { return m_nStatus == 0; }
  LONG GetError() const { return m_lError; }
  void SetError(LONG l) { m_lError = l; }
  const CRodizMessage& GetTranslatedError() const { return m_TranslatedError; }
  void SetTranslatedError(const CRodizMessage& m) { m_TranslatedError = m; }

 private:
  int m_nSubtype;
  int m_nStatus = 2;  // not carried out
  LONG m_lError = 0;
  CRodizMessage m_TranslatedError;
};

class KELLANT_API CDeviceRequestList : public CSafeRequestList {
  DECLARE_SERIAL(CDeviceRequestList)
 public:
  explicit CDeviceRequestList(LONG lTag = 0);
  ~CDeviceRequestList() override;
  void Serialize(CArchive& ar) override;

  // The list's identity in this process: unique while the list lives, never its address. It names
  // the list to the device service (the origin cookie) and is the id of the request it carries.
  DWORD GetIdentity() const { return m_dwIdentity; }

  LONG GetRequestId() const { return m_lRequestId; }
  void SetRequestId(LONG l) { m_lRequestId = l; }
  BOOL SyncReply() const { return m_bSyncReply; }
  void SyncReply(BOOL b) { m_bSyncReply = b; }
  int GetSlaveId() const { return m_nSlaveId; }
  void SetSlaveId(int n) { m_nSlaveId = n; }
  void SetDeviceRequestError();

 private:
  LONG m_lRequestId = 0;
  BOOL m_bSyncReply = FALSE;
  int m_nSlaveId = 0;
  DWORD m_dwIdentity;
};


// Stores or loads each field in turn, by the archive's direction; enumerations travel as 32-bit
// ints, arrays in their collection image, times as 32-bit seconds.
class CFieldArchive {
 public:
  explicit CFieldArchive(CArchive& ar) : m_ar(ar) {}
  template <class T>
  CFieldArchive& operator&(T& v) {
    if constexpr (std::is_enum_v<T>) {
      LONG l = static_cast<LONG>(v);
      if (m_ar.IsStoring()) {
        m_ar << l;
      } else {
        m_ar >> l;
        v = static_cast<T>(l);
      }
    } else if constexpr (std::is_same_v<T, CTime>) {
      if (m_ar.IsStoring()) {
        m_ar << static_cast<LONG>(v.GetTime());
      } else {
        LONG l;
        m_ar >> l;
        v = CTime(static_cast<std::int64_t>(l));
      }
    } else if constexpr (std::is_base_of_v<CObject, T>) {
      v.Serialize(m_ar);
    } else if (m_ar.IsStoring()) {
      m_ar << v;
    } else {
      m_ar >> v;
    }
    return *this;
  }

 private:
  CArchive& m_ar;
};

// The serialisable-class boilerplate of every request class.
#define Q_DEVICE_REQUEST(Class) \
  DECLARE_SERIAL(Class)          \
 public:                         \
  void Serialize(CArchive& ar) override;
