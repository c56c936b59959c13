// The template, batch and picture commands in the started program: a template applied and the
// results exported through the polled command file, a batch over a folder of profiles, a picture in a
// new bitmap frame at its own size, and documents printed in turn on the PDF printer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QImage>
#include <QWidget>

#include "BitmapReserve.h"
#include "CommandFile.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "LogFileActions.h"
#include "SpyLog.h"
#include "VelkBridge.h"
#include "WndImpl.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"

namespace template_command_programs_test {

namespace fs = std::filesystem;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (char ch : text) n += ch == '\n';
  return n;
}

// The pages of a PDF file as the system's PDF tools count them; -1 when it cannot be read.
int PdfPages(const std::string& path) {
  const std::string cmd = "pdfinfo '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  int pages = -1;
  char line[512];
  while (std::fgets(line, sizeof line, p))
    if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
  pclose(p);
  return pages;
}

// A 24-bit picture of w x h with a colour of its own at every point.
QRgb PictureColour(int x, int y) { return qRgb(x * 6, y * 8, 255 - x * 3 - y * 2); }
void WriteBmp(const std::string& path, int w, int h) {
  std::ofstream out(path, std::ios::binary);
  const int row = (w * 3 + 3) / 4 * 4;
  auto u32 = [&](unsigned v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  auto u16 = [&](unsigned v) { for (int i = 0; i < 2; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF)); };
  out.put('B');
  out.put('M');
  u32(54 + row * h), u32(0), u32(54), u32(40), u32(w), u32(h), u16(1), u16(24), u32(0), u32(row * h);
  u32(2835), u32(2835), u32(0), u32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const QRgb c = PictureColour(x, y);
      out.put(static_cast<char>(qBlue(c))), out.put(static_cast<char>(qGreen(c))), out.put(static_cast<char>(qRed(c)));
    }
    for (int i = w * 3; i < row; ++i) out.put(0);
  }
}

CKXView* ActiveView() {
  CMainFrame* frame = GetMainFrame();
  return frame ? dynamic_cast<CKXView*>(frame->GetActiveView()) : nullptr;
}

// Timer 12 fires and the polled command file runs to its end.
void Poll(CMainFrame* frame, const CString& strCommands) {
  if (!WriteCommandFile(strCommands)) std::_Exit(4);
  frame->SendMessage(WM_TIMER, 12, 0);
  while (frame->IsCommandRunPending()) AfxPumpMessage();
}

std::string StatusWord() {
  const std::string text = Read(GetCommandStatusFilePath().ToUtf8());
  return text.substr(0, text.find(' '));
}

void Drive(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  auto* doc = dynamic_cast<CKXDocument*>(app.GetActiveDocument());
  if (!frame || !doc) std::_Exit(5);
  frame->m_bCommandFilePolling = TRUE;
  const CString dir = CString::FromUtf8(folder);
  fs::create_directories(folder + "/data");
  for (auto [name, nx] : {std::pair{"template data", 300}, std::pair{"part7", 320}}) {
    std::unique_ptr<CKXMatrix16> m(program_child::Filled(new CKXMatrix16(nx, 1), CString::FromUtf8(name)));
    if (!SaveVelkObject(dir + u"/" + CString::FromUtf8(name) + u".vlk", m.get())) std::_Exit(6);
  }
  for (int i = 1; i <= 3; ++i) {
    std::unique_ptr<CKXMatrix16> m(program_child::Filled(new CKXMatrix16(250 + i, 1), u"profile"));
    if (!SaveVelkObject(dir + u"/data/p" + CString::FromUtf8(std::to_string(i)) + u".vlk", m.get())) std::_Exit(6);
  }

  // The template: a profile, the study the load opens on it and a table of its parameters.
  auto run = [&](std::initializer_list<CString> commands) {
    CStringList lines;
    for (const CString& l : commands) lines.AddTail(l);
    UINT period = 0;
    CLogFileActions actions;
    return actions.RunCommands(lines, &period, doc);
  };
  BOOL made = run({u"NEW_DOCUMENT", u"LOAD_STUDIABLE \"" + dir + u"/template data.vlk\""});
  frame->SendMessage(WM_COMMAND, ID_STUDIES_PARAMETERS);
  made = made && run({u"SAVE_DOCUMENT \"" + dir + u"/rough.qrl\""});
  const int frames = static_cast<int>(doc->m_Reserves.GetCount());
  std::fprintf(stderr, "template: made=%d frames=%d\n", made, frames);

  Poll(frame, u"NEW_DOCUMENT\nLOAD_STUDIABLE \"" + dir + u"/part7.vlk\"\nAPPLY_TEMPLATE \"" + dir +
                  u"/rough.qrl\"\nEXPORT_CSV \"" + dir + u"/applied.csv\"\n");
  doc = dynamic_cast<CKXDocument*>(app.GetActiveDocument());
  const CBankItem* first = doc->m_Bank.IsEmpty() ? nullptr : doc->m_Bank.GetHead();
  const auto* m = first ? dynamic_cast<const CKXMatrix16*>(first->m_pStudiable) : nullptr;
  SaveMainWindowPicture("command_files_applied_template.png");
  std::fprintf(stderr, "applied: %s frames=%d nx=%d title=%s rows=%d\n", StatusWord().c_str(),
               static_cast<int>(doc->m_Reserves.GetCount()), m ? m->GetNx() : -1, doc->GetTitle().ToUtf8().c_str(),
               static_cast<int>(Lines(Read(folder + "/applied.csv"))) - 3);

  Poll(frame, u"BATCH_APPLY_TEMPLATE \"" + dir + u"/rough.qrl\" \"" + dir + u"/data/*.vlk\" SAVE EXPORT\n");
  int saved = 0;
  for (int i = 1; i <= 3; ++i) saved += fs::exists(folder + "/data/rough--p" + std::to_string(i) + ".qrl");
  std::fprintf(stderr, "batch: %s saved=%d rows=%d bank=%d\n", StatusWord().c_str(), saved,
               static_cast<int>(Lines(Read(folder + "/data/rough.CSV"))) - 3, static_cast<int>(doc->m_Bank.GetCount()));

  // A picture in a new frame at its own size, drawn point for point.
  const int w = 40, h = 30;
  WriteBmp(folder + "/picture.bmp", w, h);
  Poll(frame, u"NEW_DOCUMENT\nLOAD_IMAGE \"" + dir + u"/picture.bmp\"\n");
  CKXView* view = ActiveView();
  auto* bitmap = doc->m_Reserves.IsEmpty() ? nullptr : dynamic_cast<CBitmapReserve*>(doc->m_Reserves.GetTail());
  int differing = -1;
  if (view && bitmap) {
    SaveMainWindowPicture("command_files_load_image.png");
    // Neither tracker nor border over the picture: what is left is the picture at its own size.
    view->DeselectReserves(nullptr);
    bitmap->m_bFrameLeft = bitmap->m_bFrameTop = bitmap->m_bFrameRight = bitmap->m_bFrameBottom = FALSE;
    view->Invalidate();
    view->UpdateWindow();
    QProcessPendingMessages();
    const QImage page = view->QImpl()->outer->grab().toImage();
    const CPoint origin = view->PageToClient(bitmap->m_rect.TopLeft());
    differing = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (page.pixel(origin.x + x, origin.y + y) != PictureColour(x, y) && differing++ == 0)
          std::fprintf(stderr, "first difference at %d,%d: %08x for %08x\n", x, y, page.pixel(origin.x + x, origin.y + y),
                       PictureColour(x, y));
  }
  std::fprintf(stderr, "picture: %s frame=%dx%d differing=%d master=%d\n", StatusWord().c_str(),
               bitmap ? bitmap->m_rect.Width() : -1, bitmap ? bitmap->m_rect.Height() : -1, differing,
               doc->m_bMasterPageMode);

  // Two documents, of one and two pages, printed in turn on the PDF printer.
  fs::create_directories(folder + "/print");
  Poll(frame, u"NEW_DOCUMENT\nSAVE_DOCUMENT \"" + dir + u"/print/one.qrl\"\n");
  frame->SendMessage(WM_COMMAND, ID_APPEND_PAGE);
  Poll(frame, u"SAVE_DOCUMENT \"" + dir + u"/print/two.qrl\"\nNEW_DOCUMENT\n");
  Poll(frame, u"BATCH_PRINT_DOCUMENTS \"" + dir + u"/print/*.qrl\"\n");
  std::fprintf(stderr, "printed: %s one=%d two=%d\n", StatusWord().c_str(), PdfPages(folder + "/one.pdf"),
               PdfPages(folder + "/two.pdf"));
}

}  // namespace template_command_programs_test

TEST(TemplateCommandPrograms, TemplatesBatchesPicturesAndPrintsThroughCommandFiles) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = program_child::Folder("quorlands-template-commands-", "run");
  EXPECT_EXIT(program_child::RunProgramAtHome(
                  folder, [&](CApplication& app) { template_command_programs_test::Drive(app, folder); }),
              testing::ExitedWithCode(0),
              "template: made=1 frames=2\n(.*\n)*"
              "applied: LOG_FILE_OK frames=2 nx=320 title=rough -part7 rows=1\n(.*\n)*"
              "batch: LOG_FILE_OK saved=3 rows=3 bank=0\n(.*\n)*"
              "picture: LOG_FILE_OK frame=40x30 differing=0 master=0\n(.*\n)*"
              "printed: LOG_FILE_OK one=1 two=2\n");
  std::filesystem::remove_all(folder);
}
