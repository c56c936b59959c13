// Log events and the process-wide router that hands their pieces to the streams a program
// registers. The library writes no file itself.
#pragma once

#include "AmbruleExport.h"
#include "List.h"
#include "Sync.h"

class CArchive;
class CUuid;
class CRodizName;
class CRodizStringRef;
class CRodizContext;
class CRodizHandle;
class CRodizMessage;
class CLogStream;

typedef int EventType;
typedef int DebugModule;
typedef int DebugLevel;

// Base of the events. It holds only the type and the count; the text is never stored but goes
// straight to the streams.
class AMBRULE_API CLogEvent {
 public:
  enum { DEBUG_EVENT = 'C', ERROR_EVENT = 'D' };

  explicit CLogEvent(EventType type) : m_nEventType(type) {}
  virtual void endline();
  // Does nothing here; only debug events can take and release their lock during their life.
  virtual void lock() {}

  int GetLogCount();
  BOOL IsAnyoneLogging();
  BOOL IsType(EventType type) const { return m_nEventType == type; }

 protected:
  // Protected and not virtual: an event cannot be deleted through a base pointer.
  ~CLogEvent() = default;
  // Negative means the router has not been asked yet; 0 silences the event.
  int m_nLogCount = -1;
  EventType m_nEventType;
};

// Writes class and method when it is created and an "Exit" line when it is destroyed, so as a
// local variable it traces a scope.
class AMBRULE_API CDebugEvent : public CLogEvent {
 public:
  CDebugEvent(const char* pszClass, DebugModule module, const char* pszMethod, DebugLevel level);
  ~CDebugEvent();
  CDebugEvent(const CDebugEvent&) = delete;
  CDebugEvent& operator=(const CDebugEvent&) = delete;

  void endline() override;
  // Call this before writing more after endline, to keep the next line free of other debug events'
  // pieces.
  void lock() override;
  void unlock();

  DebugModule GetModule() const { return m_nModule; }
  DebugLevel GetLevel() const { return m_nLevel; }

  // One lock for all debug events of the process.
  static CCriticalSection m_CS;
  // The router's last answer, shared by all debug events until it is next asked.
  static int m_sLogCount;
  // Events left before the router is asked again.
  static int m_sLogCountCheckCount;

 private:
  // Only the pointers are kept, and the destructor writes both texts, so they must outlive the
  // event.
  const char* m_pszClass;
  const char* m_pszMethod;
  DebugModule m_nModule;
  DebugLevel m_nLevel;
  // Not null exactly while this event holds m_CS.
  CSingleLock* m_pLock = nullptr;
};

class AMBRULE_API CErrorEvent : public CLogEvent {
 public:
  CErrorEvent(const char* pszClass, const char* pszMessage, int nLine);
  ~CErrorEvent();
  CErrorEvent(const CErrorEvent&) = delete;
  CErrorEvent& operator=(const CErrorEvent&) = delete;

  // Separate from the debug events' lock, so pieces of an error and a debug event on two threads
  // can alternate.
  static CCriticalSection m_CS;

 private:
  CSingleLock m_Lock;
};

class AMBRULE_API CLogStream {
 public:
  CLogStream();
  CLogStream(const CLogStream&) {}  // a copy is not registered
  // Assignment leaves each stream's registration as it was.
  CLogStream& operator=(const CLogStream&) { return *this; }
  virtual ~CLogStream();

  // Says whether the event is worth writing; the router adds up these answers. Called with the
  // router's lock held, as is TakesEvent.
  virtual BOOL CountsEvent(CLogEvent* pEvent) = 0;
  // Decides delivery piece by piece. A stream that takes an event without counting it receives
  // text only if the event's count is above 0 through others.
  virtual BOOL TakesEvent(CLogEvent* pEvent) = 0;
  virtual CLogStream& operator<<(const CRodizMessage& msg);
  virtual CLogStream& operator<<(const CRodizStringRef& ref);
  virtual CLogStream& operator<<(const CUuid& uuid);
  virtual CLogStream& operator<<(const CRodizContext& context);
  virtual CLogStream& operator<<(const CRodizName& name);
  virtual CLogStream& operator<<(const CRodizHandle& handle);
  virtual CLogStream& operator<<(CLogStream& (*pfn)(CLogStream&));
  virtual CLogStream& operator<<(double d);
  virtual CLogStream& operator<<(int n);
  virtual CLogStream& operator<<(const void* p);
  // This and the next overload are the outputs the default number and text overloads end in. A
  // derived class that declares any operator<< hides the inherited ones for calls on its own type.
  virtual CLogStream& operator<<(WCHAR ch) = 0;
  virtual CLogStream& operator<<(const WCHAR* psz) = 0;
  virtual CLogStream& operator<<(const CString& str);
  virtual CLogStream& flush() { return *this; }
  virtual void Serialize(CArchive&) {}

  CLogStream& operator<<(const char* psz);

 protected:
  void DeRegisterStream();

 private:
  bool m_bRegistered = false;
};

// The line end: a newline character, then a flush.
AMBRULE_API CLogStream& endl(CLogStream& s);

// Keeps plain pointers and owns no stream; streams enter and leave the list through their own
// constructor and destructor.
class AMBRULE_API CLogRouter {
 public:
  static CLogRouter& LogRouter();

  void AddStream(CLogStream* pStream);
  void DelStream(CLogStream* pStream);
  int LogCount(CLogEvent* pEvent) const;
  BOOL IsAnyoneLogging(CLogEvent* pEvent) const;

  // Hands one piece to every stream that takes the event, one stream at a time.
  template <class F>
  void Broadcast(CLogEvent* pEvent, F&& write);

 private:
  CLogRouter() : m_Streams(10) {}
  CList<CLogStream*, CLogStream*> m_Streams;
  mutable CCriticalSection m_CS;
};

template <class F>
void CLogRouter::Broadcast(CLogEvent* pEvent, F&& write) {
  // Held across all the writes, so a piece reaches every stream that takes it before another
  // thread's piece starts. A slow stream therefore delays all logging.
  CSingleLock lock(&m_CS, TRUE);
  POSITION pos = m_Streams.GetHeadPosition();
  while (pos) {
    CLogStream* pStream = m_Streams.GetNext(pos);  // pos moves on before the call
    if (pStream->TakesEvent(pEvent)) write(*pStream);
  }
}

// Writing into an event: nothing happens unless some stream counts it.
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, const CString& str);
// Null text pointers are accepted by this and the wide overload and written as empty text.
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, const char* psz);
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, const WCHAR* psz);
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, const void* p);
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, int n);
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, double d);
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, const CRodizHandle& h);
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, const CRodizName& name);
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, const CRodizContext& context);
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, const CUuid& uuid);
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, const CRodizStringRef& ref);
AMBRULE_API CLogEvent& operator<<(CLogEvent& ev, const CRodizMessage& msg);
