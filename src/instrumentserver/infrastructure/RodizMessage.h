// The one message and error type: a coded reason with parameters, a severity, the object it
// concerns, and the messages of other objects that led to it.
#pragma once

#include "FormattedString.h"
#include "Map.h"
#include "RodizName.h"

// A message value that can be copied and assigned freely, since its history is copied with it.
// What a message means to callers hangs on its severity, which the Is methods, GetButtons and
// GetIcon all read.
class AMBRULE_API CRodizMessage {
 public:
  // The numbers are part of the archive image, and IsMessage, IsContinuable and the load check
  // compare them as ranges, so a new severity cannot simply be slipped in between.
  enum ESEVERITY {
    SEVERITY_NONE = 0,
    SEVERITY_INFORMATION = 1,
    SEVERITY_TIMED_INFORMATION = 2,
    SEVERITY_STATUS = 3,
    SEVERITY_CLIENT_EVENT = 4,
    SEVERITY_CLIENT_INSTRUCTION = 5,
    SEVERITY_USER_INSTRUCTION = 6,
    SEVERITY_USER_WARNING = 7,
    SEVERITY_USER_ERROR_REPORT = 8,
    SEVERITY_USER_QUESTION = 9,
    SEVERITY_USER_QUESTION_CONTINUE_ABORT = 10,
    SEVERITY_USER_QUESTION_WITH_CANCEL = 11,
    SEVERITY_COMPLETED_WITH_WARNING = 12,
    SEVERITY_CONTINUABLE_ERROR = 13,
    SEVERITY_RETRYABLE_ERROR = 14,
    SEVERITY_FATAL_ERROR = 15
  };

  // Makes the null message: severity 0, empty history, not reported.
  CRodizMessage();
  CRodizMessage(const CFormattedString& reason, ESEVERITY severity);
  CRodizMessage(const CFormattedString& reason, const CRodizName& source, ESEVERITY severity);
  // For ready text instead of a coded reason; the text is stored in the reason under the given
  // language.
  CRodizMessage(const CString& strText, WORD wLanguage, const CRodizName& source, ESEVERITY severity);
  CRodizMessage(const CRodizMessage& other);
  // Virtual, so a category object can be deleted through a pointer to this class.
  virtual ~CRodizMessage();
  CRodizMessage& operator=(const CRodizMessage& other);

  CFormattedString& GetReason() { return m_Reason; }
  const CFormattedString& GetReason() const { return m_Reason; }
  void SetReason(const CFormattedString& reason) { m_Reason = reason; }
  CRodizName& GetSource() { return m_Source; }
  const CRodizName& GetSource() const { return m_Source; }
  // AddToHistory files a message under its source, so set the source before adding it to another
  // message.
  void SetSource(const CRodizName& source) { m_Source = source; }
  ESEVERITY GetSeverity() const { return m_eSeverity; }
  void SetSeverity(ESEVERITY severity) { m_eSeverity = severity; }
  // The help id is kept in the reason, so SetReason replaces it too.
  DWORD GetHelpId() const { return m_Reason.GetHelpId(); }
  void SetHelpId(DWORD dwHelpId) { m_Reason.SetHelpId(dwHelpId); }
  // Copied, assigned and archived with the message, but no method here acts on it.
  BOOL HasBeenReported() const { return m_bReported; }
  void SetReported(BOOL bReported) { m_bReported = bReported; }

  // Looks at the severity alone; a message can have a reason and still be null.
  BOOL IsNull() const { return m_eSeverity == SEVERITY_NONE; }
  // True for every severity but the three errors, the null message included.
  BOOL IsOk() const;
  // Information, timed information, status and client event.
  BOOL IsMessage() const { return m_eSeverity >= 1 && m_eSeverity <= 4; }
  BOOL IsContinuable() const;
  // True for 1 to 11 and for 13. The null message, a completion with warning, a retryable error
  // and a fatal error are left out.
  BOOL IsNotify() const { return IsMessage() || IsContinuable(); }
  BOOL IsRetryable() const { return m_eSeverity == SEVERITY_RETRYABLE_ERROR; }
  // Means severity 12 only; a user warning (7) answers FALSE here and is continuable instead.
  BOOL IsWarning() const { return m_eSeverity == SEVERITY_COMPLETED_WITH_WARNING; }
  BOOL IsStatusMsg() const { return m_eSeverity == SEVERITY_STATUS; }
  UINT GetButtons() const;
  UINT GetIcon() const;

  CString GetString() const { return m_Reason.GetString(); }
  CString GetInstanceString() const { return m_Reason.GetString(); }
  // This text followed by those of the direct history entries.
  CString GetFullString() const;

  // Equality between messages is equality of reasons: two messages with different severities,
  // sources or histories still compare equal.
  bool operator==(const CFormattedString& reason) const { return m_Reason == reason; }
  bool operator!=(const CFormattedString& reason) const { return !(*this == reason); }
  bool operator==(const CRodizMessage& other) const { return m_Reason == other.m_Reason; }
  bool operator!=(const CRodizMessage& other) const { return !(*this == other); }

  // Stores a deep copy, so later changes to msg do not show in the history.
  void AddToHistory(const CRodizMessage& msg);
  // Returns a copy, unlike GetNextHistory, whose reference into the map holds only until the
  // history changes.
  CRodizMessage GetHistory(const CRodizName& name) const;
  // Start here and pass the position to GetNextHistory until it becomes null. The order is that of
  // the map, not the order of adding.
  POSITION GetFirstHistoryPosition() const { return m_History.GetStartPosition(); }
  const CRodizMessage& GetNextHistory(POSITION& pos) const;
  BOOL Contains(const CFormattedString& reason) const;
  BOOL Contains(const CRodizName& name) const;
  // Counts direct entries only, not the entries within them.
  INT_PTR GetHistoryCount() const { return m_History.GetCount(); }

  // Stores or loads depending on the archive's direction. It is not virtual, and the image does
  // not record which category class wrote it.
  void Serialize(CArchive& ar);

 private:
  typedef CMap<CRodizName, const CRodizName&, CRodizMessage*, CRodizMessage*> CHistoryMap;
  void FreeHistory();
  // nDepth is the number of messages around this one; each nested call passes one more.
  void SerializeAtDepth(CArchive& ar, int nDepth);

  ESEVERITY m_eSeverity = SEVERITY_NONE;
  CFormattedString m_Reason;
  CRodizName m_Source;
  // Owns the messages it points to: whatever replaces or drops a value must delete it first.
  // Values can be null, so check before use.
  CHistoryMap m_History;
  BOOL m_bReported = FALSE;
};

// Takes the message non-const because the same Serialize handles both directions.
AMBRULE_API CArchive& operator<<(CArchive& ar, CRodizMessage& msg);
AMBRULE_API CArchive& operator>>(CArchive& ar, CRodizMessage& msg);

// The categories fix the severity in their constructors and add nothing.
#define Q_RODIZ_MESSAGE_CATEGORY(Class, Severity)                                                 \
  class AMBRULE_API Class : public CRodizMessage {                                               \
   public:                                                                                       \
    Class() : CRodizMessage(CFormattedString(), Severity) {}                                      \
    explicit Class(const CFormattedString& reason) : CRodizMessage(reason, Severity) {}           \
    Class(const CFormattedString& reason, const CRodizName& source)                              \
        : CRodizMessage(reason, source, Severity) {}                                             \
    Class(const Class& other) : CRodizMessage(other) {}                                          \
    Class& operator=(const Class& other) {                                                       \
      CRodizMessage::operator=(other);                                                           \
      return *this;                                                                              \
    }                                                                                            \
    ~Class() override = default;                                                                 \
  };

// The class sets the severity only at construction. SetSeverity or Serialize can change it later,
// so decide by GetSeverity and not by the class: a CFatalError that loads an image with severity 7
// is a user warning from then on.
Q_RODIZ_MESSAGE_CATEGORY(CFatalError, SEVERITY_FATAL_ERROR)
Q_RODIZ_MESSAGE_CATEGORY(CRetryableError, SEVERITY_RETRYABLE_ERROR)
Q_RODIZ_MESSAGE_CATEGORY(CContinuableError, SEVERITY_CONTINUABLE_ERROR)
Q_RODIZ_MESSAGE_CATEGORY(CCompletedWithWarning, SEVERITY_COMPLETED_WITH_WARNING)
Q_RODIZ_MESSAGE_CATEGORY(CInformationMsg, SEVERITY_INFORMATION)
Q_RODIZ_MESSAGE_CATEGORY(CTimedInformationMsg, SEVERITY_TIMED_INFORMATION)
Q_RODIZ_MESSAGE_CATEGORY(CUserInstruction, SEVERITY_USER_INSTRUCTION)
Q_RODIZ_MESSAGE_CATEGORY(CUserWarning, SEVERITY_USER_WARNING)
Q_RODIZ_MESSAGE_CATEGORY(CUserErrorReport, SEVERITY_USER_ERROR_REPORT)
Q_RODIZ_MESSAGE_CATEGORY(CUserQuestion, SEVERITY_USER_QUESTION)
Q_RODIZ_MESSAGE_CATEGORY(CUserQuestionWithCancel, SEVERITY_USER_QUESTION_WITH_CANCEL)
Q_RODIZ_MESSAGE_CATEGORY(CClientInstruction, SEVERITY_CLIENT_INSTRUCTION)
Q_RODIZ_MESSAGE_CATEGORY(CStatusMsg, SEVERITY_STATUS)
Q_RODIZ_MESSAGE_CATEGORY(CClientEvent, SEVERITY_CLIENT_EVENT)

class AMBRULE_API CUserQuestionContinueAbort : public CRodizMessage {
 public:
  // Has the same shape as the macro's categories, plus a constructor from CUserQuestion. That one
  // keeps the question's severity, normally 9, where the others set 10.
  CUserQuestionContinueAbort() : CRodizMessage(CFormattedString(), SEVERITY_USER_QUESTION_CONTINUE_ABORT) {}
  explicit CUserQuestionContinueAbort(const CFormattedString& reason)
      : CRodizMessage(reason, SEVERITY_USER_QUESTION_CONTINUE_ABORT) {}
  CUserQuestionContinueAbort(const CFormattedString& reason, const CRodizName& source)
      : CRodizMessage(reason, source, SEVERITY_USER_QUESTION_CONTINUE_ABORT) {}
  CUserQuestionContinueAbort(const CUserQuestionContinueAbort& other) : CRodizMessage(other) {}
  // copies the question whole, its severity included
  explicit CUserQuestionContinueAbort(const CUserQuestion& question) : CRodizMessage(question) {}
  // The base assignment takes over the severity too, so a 9 that came from a CUserQuestion is
  // passed on.
  CUserQuestionContinueAbort& operator=(const CUserQuestionContinueAbort& other) {
    CRodizMessage::operator=(other);
    return *this;
  }
  ~CUserQuestionContinueAbort() override = default;
};
