// A static control that reads as a link to a help topic: clicking it opens the topic.
#pragma once

#include "Controls.h"
#include "CString.h"

class CKXHyperLink : public CStatic {
  DECLARE_DYNAMIC(CKXHyperLink)

 public:
  // Binds the link to a help topic; the control's window text becomes the link's text.
  void SetHelpTopic(UINT nTopicId);
  UINT GetHelpTopic() const { return m_nHelpTopic; }
  const CString& GetLinkText() const { return m_strText; }
  // Resizes the control to the extent of its text, keeping its left, right or centre alignment
  // and its vertical centre.
  void AdjustSizeToText();

 protected:
  DECLARE_MESSAGE_MAP()
  void OnLButtonUp(UINT nFlags, CPoint point);

  UINT m_nHelpTopic = 0;
  CString m_strText;
};
