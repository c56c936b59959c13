/*
 * Carries log text piece by piece from events to the registered streams. Each write into an event
 * first checks the event's log count and then has the router broadcast the piece to the streams
 * that take it, where the default overloads turn values into text. Debug and error events hold a
 * lock of their own class while a line is being built, so lines of one class do not mix between
 * threads. Locks are taken in the order event, then router.
 */
#include "LogEvent.h"

#include "RodizHandle.h"
#include "RodizMessage.h"
#include "RodizName.h"
#include "RodizStringRef.h"

CCriticalSection CDebugEvent::m_CS;
int CDebugEvent::m_sLogCount = 0;
int CDebugEvent::m_sLogCountCheckCount = 0;
CCriticalSection CErrorEvent::m_CS;

// ---- router ----------------------------------------------------------------------------------------

CLogRouter& CLogRouter::LogRouter() {
  // Built on first use, so a stream that is a global object can register whatever the order of
  // initialization.
  static CLogRouter* s_pRouter = new CLogRouter();  // outlives every stream destroyed at exit
  return *s_pRouter;
}

void CLogRouter::AddStream(CLogStream* pStream) {
  CSingleLock lock(&m_CS, TRUE);
  m_Streams.AddTail(pStream);
}

// Removes the first entry found; a stream that is not in the list is ignored.
void CLogRouter::DelStream(CLogStream* pStream) {
  CSingleLock lock(&m_CS, TRUE);
  if (POSITION pos = m_Streams.Find(pStream)) m_Streams.RemoveAt(pos);
}

int CLogRouter::LogCount(CLogEvent* pEvent) const {
  CSingleLock lock(&m_CS, TRUE);
  int n = 0;
  for (POSITION pos = m_Streams.GetHeadPosition(); pos;) {
    if (m_Streams.GetNext(pos)->CountsEvent(pEvent)) ++n;
  }
  return n;
}

BOOL CLogRouter::IsAnyoneLogging(CLogEvent* pEvent) const {
  CSingleLock lock(&m_CS, TRUE);
  for (POSITION pos = m_Streams.GetHeadPosition(); pos;) {
    if (m_Streams.GetNext(pos)->CountsEvent(pEvent)) return TRUE;
  }
  return FALSE;
}

// ---- events ----------------------------------------------------------------------------------------

int CLogEvent::GetLogCount() {
  // Asked once and then kept for the event's life: a stream registered later does not change the
  // count of an existing event.
  if (m_nLogCount < 0) m_nLogCount = CLogRouter::LogRouter().LogCount(this);
  return m_nLogCount;
}

// Asks the router anew each time and stops at the first stream that counts the event, unlike the
// stored count.
BOOL CLogEvent::IsAnyoneLogging() { return CLogRouter::LogRouter().IsAnyoneLogging(this); }

void CLogEvent::endline() {
  if (GetLogCount() > 0) CLogRouter::LogRouter().Broadcast(this, [](CLogStream& s) { s << endl; });
}

CDebugEvent::CDebugEvent(const char* pszClass, DebugModule module, const char* pszMethod,
                         DebugLevel level)
    : CLogEvent(DEBUG_EVENT), m_pszClass(pszClass), m_pszMethod(pszMethod), m_nModule(module),
      m_nLevel(level) {
  // The router is asked on the first event and then once every 101 events.
  if (--m_sLogCountCheckCount < 0) {
    m_sLogCountCheckCount = 100;
    m_sLogCount = CLogRouter::LogRouter().LogCount(this);
  }
  m_nLogCount = m_sLogCount;
  if (m_nLogCount != 0) {
    // Taken before the first piece and kept until endline or the destructor, so the caller can add
    // to the entry line undisturbed.
    lock();
    *this << m_pszClass << m_pszMethod;
  }
}

CDebugEvent::~CDebugEvent() {
  if (m_nLogCount != 0) {
    // An earlier endline has released the lock, so it is taken again to keep the exit line whole.
    if (!m_pLock) lock();
    *this << u"Exit " << m_pszClass << m_pszMethod;
    endline();
  }
  // Usually finds nothing to do, because endline has already released the lock.
  unlock();
}

void CDebugEvent::endline() {
  if (m_nLogCount == 0) return;
  CLogEvent::endline();
  unlock();
}

void CDebugEvent::lock() {
  // An event that nobody counts never takes the lock, and a second call while holding it changes
  // nothing.
  if (m_nLogCount == 0 || m_pLock) return;
  m_pLock = new CSingleLock(&m_CS, TRUE);
}

void CDebugEvent::unlock() {
  if (!m_pLock) return;
  m_pLock->Unlock();
  delete m_pLock;
  m_pLock = nullptr;
}

// The member lock is taken before the body writes and held until the destructor. No line end is
// written here; that is left to endline.
CErrorEvent::CErrorEvent(const char* pszClass, const char* pszMessage, int nLine)
    : CLogEvent(ERROR_EVENT), m_Lock(&m_CS, TRUE) {
  *this << u"At Line " << nLine << u": " << pszClass << pszMessage;
}

CErrorEvent::~CErrorEvent() { m_Lock.Unlock(); }

// ---- streams ---------------------------------------------------------------------------------------

CLogStream::CLogStream() {
  CLogRouter::LogRouter().AddStream(this);
  m_bRegistered = true;
}

CLogStream::~CLogStream() { DeRegisterStream(); }

// The flag lets this run twice: a derived class may call it early, and the base destructor's call
// then does nothing.
void CLogStream::DeRegisterStream() {
  if (!m_bRegistered) return;
  CLogRouter::LogRouter().DelStream(this);
  m_bRegistered = false;
}

CLogStream& CLogStream::operator<<(const CRodizMessage& msg) {
  *this << msg.GetSource();
  *this << static_cast<const WCHAR*>(u" \"");
  *this << static_cast<const CRodizStringRef&>(msg.GetReason());
  return *this << static_cast<const WCHAR*>(u"\"");
}

CLogStream& CLogStream::operator<<(const CRodizStringRef& ref) { return *this << ref.GetString(); }

CLogStream& CLogStream::operator<<(const CUuid& uuid) { return *this << uuid.GetString(); }

// A context adds no text unless a stream overrides this.
CLogStream& CLogStream::operator<<(const CRodizContext&) { return *this; }

CLogStream& CLogStream::operator<<(const CRodizName& name) { return *this << name.GetFullString(); }

CLogStream& CLogStream::operator<<(const CRodizHandle& handle) {
  CString str;
  str.Format(u"CRodizHandle = %ld", static_cast<long>(static_cast<LONG>(handle)));
  return *this << str;
}

CLogStream& CLogStream::operator<<(CLogStream& (*pfn)(CLogStream&)) { return pfn(*this); }

CLogStream& CLogStream::operator<<(double d) {
  CString str;
  str.Format(u" %lg ", d);
  return *this << str;
}

CLogStream& CLogStream::operator<<(int n) {
  CString str;
  // The value brings its own blanks, so "At Line ", 12 and ": " come out as "At Line  12 : ".
  str.Format(u" %d ", n);
  return *this << str;
}

CLogStream& CLogStream::operator<<(const void* p) {
  CString str;
  str.Format(u" %p ", p);
  return *this << str;
}

CLogStream& CLogStream::operator<<(const CString& str) {
  // The cast selects the overload each stream must supply; without it this function would call
  // itself.
  return *this << static_cast<const WCHAR*>(str);
}

CLogStream& CLogStream::operator<<(const char* psz) { return *this << CString(psz); }

namespace {
CLogStream& FlushStream(CLogStream& s) { return s.flush(); }
}  // namespace

CLogStream& endl(CLogStream& s) {
  s << static_cast<WCHAR>(u'\n');
  // Goes through the function-pointer overload, which calls FlushStream and so the stream's own
  // flush.
  return s << &FlushStream;
}

// ---- writing into events ---------------------------------------------------------------------------

namespace {

template <class T>
CLogEvent& Put(CLogEvent& ev, const T& value) {
  // The count decides whether anything is sent at all; Broadcast then asks each stream whether it
  // takes the event.
  if (ev.GetLogCount() > 0) CLogRouter::LogRouter().Broadcast(&ev, [&](CLogStream& s) { s << value; });
  return ev;
}

}  // namespace

CLogEvent& operator<<(CLogEvent& ev, const CString& str) { return Put(ev, str); }
CLogEvent& operator<<(CLogEvent& ev, const char* psz) {
  // Leaves before the conversion to wide text, which would be wasted when nobody logs. A null
  // pointer is written as empty text.
  if (ev.GetLogCount() <= 0) return ev;
  return Put(ev, CString(psz ? psz : ""));
}
CLogEvent& operator<<(CLogEvent& ev, const WCHAR* psz) { return Put(ev, psz ? psz : u""); }
CLogEvent& operator<<(CLogEvent& ev, const void* p) { return Put(ev, p); }
CLogEvent& operator<<(CLogEvent& ev, int n) { return Put(ev, n); }
CLogEvent& operator<<(CLogEvent& ev, double d) { return Put(ev, d); }
CLogEvent& operator<<(CLogEvent& ev, const CRodizHandle& h) { return Put(ev, h); }
CLogEvent& operator<<(CLogEvent& ev, const CRodizName& name) { return Put(ev, name); }
CLogEvent& operator<<(CLogEvent& ev, const CRodizContext& context) {
  if (ev.GetLogCount() > 0)
    CLogRouter::LogRouter().Broadcast(&ev, [&](CLogStream& s) { s << context; });
  return ev;
}
CLogEvent& operator<<(CLogEvent& ev, const CUuid& uuid) { return Put(ev, uuid); }
CLogEvent& operator<<(CLogEvent& ev, const CRodizStringRef& ref) { return Put(ev, ref); }
CLogEvent& operator<<(CLogEvent& ev, const CRodizMessage& msg) {
  if (ev.GetLogCount() > 0) CLogRouter::LogRouter().Broadcast(&ev, [&](CLogStream& s) { s << msg; });
  return ev;
}
