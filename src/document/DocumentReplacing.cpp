#include "DocumentReplacing.h"

#include "afxres.h"
#include "resource.h"

namespace {

// One row per function that replaces or closes the document; a command reaching it names the row the
// test drives. Rows with neither are reached by a drop, a bar or the program's own course.
const TDocumentReplacingPath kPaths[] = {
    // ---- the desktop
    {"CApplication::OnFileNew", ID_FILE_NEW, nullptr, EReplacingLaw::ASKS},
    {"CApplication::OnFileOpen", ID_FILE_OPEN, nullptr, EReplacingLaw::ASKS},
    {"CApplication::OpenDocumentWithOperator", 0, nullptr, EReplacingLaw::ASKS},
    {"CApplication::ShowWelcomeDialog", 0, nullptr, EReplacingLaw::ASKS},
    {"CKXDocument::OnFileNewWithDefaultMasterPage", ID_FILE_NEW_DEFAULT_MASTER_PAGE, nullptr, EReplacingLaw::ASKS},
    {"CKXDocument::OnFileNewFromMasterPage", ID_DOCUMENT_FROM_MASTER_PAGE, nullptr, EReplacingLaw::ASKS},
    {"CKXDocument::OnApplyTemplate", ID_APPLY_TEMPLATE, nullptr, EReplacingLaw::ASKS},
    {"CKXDocument::OnSubstituteStudiables", ID_SUBSTITUTE_STUDIABLES, nullptr, EReplacingLaw::ASKS},
    {"CKXDocument::OnApplyTemplateOnDirectory", ID_APPLY_TEMPLATE_ON_DIRECTORY, nullptr, EReplacingLaw::ASKS_SAVE},
    {"CKXView::OpenPickedDocument", 0, nullptr, EReplacingLaw::ASKS},
    {"CKXView::OnDropFiles", 0, nullptr, EReplacingLaw::ASKS},
    {"CFloatingBankWnd::OnDropFiles", 0, nullptr, EReplacingLaw::ASKS},
    {"CSequenceToolBar::OnSiteChange", 0, nullptr, EReplacingLaw::ASKS},
    {"CMainFrame::OnHelpDocument", 0, nullptr, EReplacingLaw::ASKS},
    // The main window's close, reached by Exit and the window's close box.
    {"CFrameWnd::OnClose", ID_APP_EXIT, nullptr, EReplacingLaw::ASKS},
    {"CMainFrame::SwitchLanguageKeepingDocument", 0, nullptr, EReplacingLaw::KEEPS},
    {"SetDocumentAside", 0, nullptr, EReplacingLaw::KEEPS},
    {"BringDocumentBack", 0, nullptr, EReplacingLaw::KEEPS},
    {"RegenerateStatPopulationResults", 0, nullptr, EReplacingLaw::KEEPS},
    {"CKXView::OnMiniMacro", 0, nullptr, EReplacingLaw::KEEPS},
    {"CApplication::InitInstance", 0, nullptr, EReplacingLaw::STARTS},
    {"CApplication::OpenCommandLineFiles", 0, nullptr, EReplacingLaw::STARTS},
    {"CApplication::OpenCommandLineStudiables", 0, nullptr, EReplacingLaw::STARTS},
    {"OpenDocumentWithOperator", 0, nullptr, EReplacingLaw::FORWARDS},
    {"OpenDocumentFile", 0, nullptr, EReplacingLaw::FORWARDS},
    {"OpenDocumentForCommands", 0, nullptr, EReplacingLaw::FORWARDS},
    {"CKXDocument::OnNewDocument", 0, nullptr, EReplacingLaw::INNER},
    {"CKXDocument::OnOpenDocument", 0, nullptr, EReplacingLaw::INNER},
    // Reads a file's head into a document object of its own, never the user's.
    {"ReadDocumentPreview", 0, nullptr, EReplacingLaw::INNER},
    // ---- the command file
    {"NewDocument", 0, u"NEW_DOCUMENT", EReplacingLaw::BATCH},
    {"LoadDocument", 0, u"LOAD_DOCUMENT", EReplacingLaw::BATCH},
    {"ReplaceByNewDocument", 0, u"BATCH_APPLY_TEMPLATE", EReplacingLaw::BATCH},
    {"CLogFileActions::ApplyTemplate", 0, u"APPLY_TEMPLATE", EReplacingLaw::BATCH},
    {"CLogFileActions::BatchApplyTemplate", 0, u"BATCH_APPLY_TEMPLATE", EReplacingLaw::BATCH},
    {"CLogFileActions::BatchPrintDocuments", 0, u"BATCH_PRINT_DOCUMENTS", EReplacingLaw::BATCH},
    {"Quit", 0, u"QUIT", EReplacingLaw::BATCH},
};

}  // namespace

std::span<const TDocumentReplacingPath> DocumentReplacingPaths() { return kPaths; }
