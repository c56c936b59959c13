// Help from the main frame: the topic of what the user is at, opened in the help file of the
// interface language.
#include "Application.h"
#include "DialogServices.h"
#include "FileSystem.h"
#include "HelpTopics.h"
#include "HtmlHelp.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Reserve.h"

namespace {

constexpr UINT kHelpTopicIntroduction = 100000;
constexpr UINT kHelpTopicMasterPage = 100002;
constexpr UINT kHelpTopicIllustration = 100003;
constexpr UINT kFirstStudy = 32898, kLastStudy = 32998, kFirstIllustration = 32999, kLastIllustration = 33020;

// A study has a page of its own; an illustration without one has the illustrations' page.
UINT TopicOfCommand(UINT nCommand, UINT nOther) {
  if (nCommand >= kFirstStudy && nCommand <= kLastStudy) return nCommand;
  if (nCommand >= kFirstIllustration && nCommand <= kLastIllustration)
    return IsHelpTopicId(nCommand) ? nCommand : kHelpTopicIllustration;
  return nOther;
}

CKXDocument* HelpActiveDocument() {
  CMainFrame* frame = GetMainFrame();
  return frame ? dynamic_cast<CKXDocument*>(frame->GetActiveDocument()) : nullptr;
}

}  // namespace

void CMainFrame::OnCommandHelp() {
  if (m_nIDTracking != 0) {
    ShowHelpTopic(TopicOfCommand(m_nIDTracking, kHelpTopicIntroduction));
    return;
  }
  auto* view = dynamic_cast<CKXView*>(GetActiveView());
  const CReserve* reserve = view ? view->GetActiveReserve() : nullptr;
  if (reserve) {
    const UINT command = reserve->m_nCreatingCommand;
    ShowHelpTopic(command >= kFirstIllustration && command <= kLastIllustration ? TopicOfCommand(command, 0) : command);
    return;
  }
  const CKXDocument* doc = HelpActiveDocument();
  ShowHelpTopic(doc && doc->m_bMasterPageMode ? kHelpTopicMasterPage : kHelpTopicIntroduction);
}

BOOL CMainFrame::OnHelpInfo(HELPINFO*) {
  OnCommandHelp();
  return TRUE;
}

void InstallHelpHandlers() {
  SetHelpFilePathSource([]() -> CString {
    CApplication* app = GetApplication();
    if (!app) return CString();
    // Only files of the program's "Help" folder are ever handed to the desktop.
    QSetHelpFolder(QFolderOf(app->GetProgramFolder(), TRUE) + u"Help");
    return app->GetCurrentHelpFilePath();
  });
  SetHelpStudiableKindSource([]() -> int {
    const CKXDocument* doc = HelpActiveDocument();
    return doc && doc->m_pCurrentStudiable ? doc->m_pCurrentStudiable->GetStudiableType() : 0;
  });
  SetHelpTopicHandler([](UINT nId) { OpenHelpTopic(FindHelpTopic(nId, 0)); });
}
