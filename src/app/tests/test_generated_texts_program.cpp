// The generated text frames in the started program: Illustrations > Date, Page Number, Legend of the
// Study and User Information through the main frame's commands; the date's format popup picked and its
// lock toggled, the page number's format picked, the user's dialog scripted from the frame's command,
// the popups and the page kept as pictures, the document saved and opened again. Whole starts run in a
// process of their own.
#include <gtest/gtest.h>

#include <string>

#include "DateReserve.h"
#include "DialogTestKit.h"
#include "KXDocument.h"
#include "KXView.h"
#include "LegendReserve.h"
#include "PageNumberReserve.h"
#include "PersonalTextReserve.h"
#include "ProfileAccess.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace generated_texts_program_test {

// Runs the program once in a child process, makes the generated text frames by menu commands and
// measures what came of each. Drive sends a command to the main frame, fetches the newest frame of
// the expected class and adds the values read from it to a text through Note. The test at the end
// compares that whole text, so the order of the steps and notes matters. The test sets this folder
// before the child starts, and Drive saves its document there.
std::string g_dir;
// Pictures go beside the test binary, as the main window's do.
std::string Beside() { return QCoreApplication::applicationDirPath().toStdString(); }
using study_frame_driving::CountFrames;
using study_frame_driving::NewestFrame;
using study_frame_driving::Note;
using study_frame_driving::StudyBarShows;

// The steps build on one another in one document: the legend is placed against the image frame
// made before it, and the reopened file must hold all four text frames. A missing object ends the
// child with a code of its own: 4 for the document or view, then 5, 6 and 7 for the date, page
// number and user frames.
void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  const std::vector<UINT> text = {ID_STUDY_BACKGROUND_COLOR, 0, ID_TEXT_COLOR, 0, ID_TEXT_FONT, ID_TEXT_FONT_SIZE, 0,
                                  ID_TEXT_BOLD, ID_TEXT_ITALIC, ID_TEXT_UNDERLINE, 0, ID_TEXT_ALIGN_LEFT,
                                  ID_TEXT_ALIGN_CENTER, ID_TEXT_ALIGN_RIGHT, 0};

  // A surface with its image frame: the legend goes under it.
  CKXMatrix16* surface = study_frame_driving::FourBumps();
  // The surface has to be in the bank and current before the study command is sent, as the command
  // itself names no surface.
  doc->AddToBank(nullptr, surface, FALSE);
  doc->m_pCurrentStudiable = surface;
  main->SendMessage(WM_COMMAND, ID_STUDIES_PSEUDO_COLOR);
  CReserve* image = study_frame_driving::NewestFrame<CReserve>(doc);
  Note("legend offered=%g", program_child::Enabled(main, ID_ILLUSTRATION_LEGEND));
  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_LEGEND);
  auto* legend = NewestFrame<CLegendReserve>(doc);
  // Page coordinates grow downwards, so the legend is under the image when its top is at or past
  // the image's bottom edge. A missing frame is noted as 0 and does not end the run.
  Note(" legend=%g under=%g\n", legend && legend->GetText() == CString(u"Pseudo-colour image: height are coded using colours."),
       legend && image && legend->GetRect().top >= image->GetRect().bottom);

  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_DATE);
  QProcessPendingMessages();
  auto* date = NewestFrame<CDateReserve>(doc);
  if (!date) std::_Exit(5);
  Note("date active=%g its toolbar=%g\n", view->GetActiveReserve() == date,
       [&] {
         std::vector<UINT> ids = text;
         ids.push_back(ID_DATE_FORMAT);
         ids.push_back(ID_DATE_LOCK);
         return StudyBarShows(main, ids);
       }());
  date->BuildContextMenu();
  CKXMenu* formats = date->m_pMenu ? date->m_pMenu->GetSubMenuById(ID_DATE_FORMAT) : nullptr;
  Note("formats=%g", formats ? formats->GetItemCount() : 0);
  Note(" popup=%g", formats && QSavePopupMenuPicture(formats->m_hMenu, main->m_hWnd, (Beside() + "/generated_date_formats.png").c_str()));
  // A pick in the popup, as the menu answers it.
  date->m_nPendingFillInCommand = ID_DATE_FORMAT;
  main->SendMessage(WM_COMMAND, 54002);
  Note(" format=%g", date->m_nFormat);
  main->SendMessage(WM_COMMAND, ID_DATE_LOCK);
  Note(" unlocked=%g\n", !date->m_bLockedDate);

  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_PAGE_NUMBER);
  QProcessPendingMessages();
  auto* page = NewestFrame<CPageNumberReserve>(doc);
  if (!page) std::_Exit(6);
  Note("page toolbar=%g", [&] {
    std::vector<UINT> ids = text;
    ids.push_back(ID_PAGE_NUMBER_FORMAT);
    return StudyBarShows(main, ids);
  }());
  page->BuildContextMenu();
  CKXMenu* pages = page->m_pMenu ? page->m_pMenu->GetSubMenuById(ID_PAGE_NUMBER_FORMAT) : nullptr;
  Note(" popup=%g", pages && QSavePopupMenuPicture(pages->m_hMenu, main->m_hWnd, (Beside() + "/generated_page_formats.png").c_str()));
  page->m_nPendingFillInCommand = ID_PAGE_NUMBER_FORMAT;
  // The pending command set just before tells which popup this number answers. The popups count
  // differently: 54002 gives the date format 2, while 54004 gives the page number format 5.
  main->SendMessage(WM_COMMAND, 54004);
  Note(" format=%g\n", page->m_nFormat);

  main->SendMessage(WM_COMMAND, ID_ILLUSTRATION_USER_INFORMATION);
  QProcessPendingMessages();
  auto* user = NewestFrame<CPersonalTextReserve>(doc);
  if (!user) std::_Exit(7);
  Note("user toolbar=%g", StudyBarShows(main, {ID_STUDY_BACKGROUND_COLOR, 0, ID_TEXT_ALIGN_LEFT, ID_TEXT_ALIGN_CENTER,
                                               ID_TEXT_ALIGN_RIGHT, 0, ID_PERSONAL_INFORMATION, 0, ID_STUDY_PARAMETER_LIST}));
  Note(" offered=%g", program_child::Enabled(main, ID_PERSONAL_INFORMATION));
  {
    CDialogScriptRunner runner;
    // The script has to be ready before the command is sent, since SendMessage returns only once
    // the dialog has been answered.
    runner.Then(CDialogScript().Type(IDC_PERSONAL_NAME, u"Ada Lovelace").Click(IDOK));
    main->SendMessage(WM_COMMAND, ID_PERSONAL_INFORMATION);
    Note(" dialogs=%g", static_cast<double>(runner.m_shownTemplates.size()));
  }
  // The name must reach both the frame's text and the stored profile. Find gives 0 for a match at
  // the very start and -1 for none, hence the test against 0.
  Note(" name=%g\n", user->GetText().Find(u"User name : Ada Lovelace") >= 0 &&
                         ShellGetProfileString(kRegisterInformations, u"Name", u"") == CString(u"Ada Lovelace"));
  view->DeactivateActiveReserve();
  // Out of the image they were placed over, for the picture.
  date->SetRect(CRect(450, 300, 828, 337));
  page->SetRect(CRect(450, 350, 602, 383));
  view->Invalidate();
  SaveMainWindowPicture("generated_texts_page.png");

  const CString path = CString::FromUtf8((g_dir + "/Generated.qrl").c_str());
  Note("saved=%g", doc->OnSaveDocument(path));
  // A second document reads the file, so the counts and the format below come from what was saved
  // and not from the frames still in memory.
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  Note(" frames=%g", CountFrames(&reopened, RUNTIME_CLASS(CDateReserve)) + CountFrames(&reopened, RUNTIME_CLASS(CPageNumberReserve)) +
                         CountFrames(&reopened, RUNTIME_CLASS(CLegendReserve)) +
                         CountFrames(&reopened, RUNTIME_CLASS(CPersonalTextReserve)));
  auto* again = NewestFrame<CDateReserve>(&reopened);
  Note(" date format=%g\n", again ? again->m_nFormat : -1);
  study_frame_driving::WriteNotes();
}

}  // namespace generated_texts_program_test

TEST(GeneratedTextsProgram, DatePageNumberLegendAndUserInformation) {
  // The fast style forks this process, so the child inherits the folder set below.
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = generated_texts_program_test;
  t::g_dir = program_child::Folder("quorlands-generated-texts", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "legend offered=1 legend=1 under=1\ndate active=1 its toolbar=1\nformats=15 popup=1 format=2 unlocked=1\n"
              "page toolbar=1 popup=1 format=5\nuser toolbar=1 offered=1 dialogs=1 name=1\n"
              "saved=1 opened=1 frames=4 date format=2\n");
}
