// A controlling program drives the running program through its private socket: the requests go
// through the main frame's message handling on the GUI thread while the controller waits on another.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AcquisitionRefreshing.h"
#include "AppGui.h"
#include "Application.h"
#include "ProfileReserve.h"
#include "ProfileSeriesReserve.h"
#include "KXMatrix16Series.h"
#include "BankItem.h"
#include "IpcChannel.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "Languages.h"
#include "MainFrame.h"
#include "MessageBoxes.h"
#include "VelkBridge.h"
#include "offscreen_screen.h"
#include "whole_program.h"
#include "resource.h"

namespace controller_test {

// Short and under /tmp: the socket's path must fit a local address (108 bytes), whatever folder the
// tests run from.
std::string Folder(const char* name) {
  auto dir = std::filesystem::path("/tmp") / (std::string("qc-") + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  chmod(dir.c_str(), 0700);
  return dir.string();
}

std::vector<std::string> g_controllerBoxes;
int RecordBox(const CString& text, UINT, UINT) {
  g_controllerBoxes.push_back(text.ToUtf8());
  return IDOK;
}


std::vector<BYTE> Ints(const std::vector<int>& values) {
  std::vector<BYTE> out;
  for (int v : values)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(static_cast<unsigned>(v) >> (8 * i)));
  return out;
}

std::vector<BYTE> Text(const CString& s) {
  const auto* p = reinterpret_cast<const BYTE*>(s.GetString());
  return std::vector<BYTE>(p, p + s.GetLength() * 2);
}

// One request from a controller thread while this (the GUI) thread serves it.
struct Controller {
  ipc::CIpcClient client;
  std::vector<ipc::CIpcClient::Message> messages;
  LRESULT Ask(DWORD code, const std::vector<BYTE>& payload = {}) {
    LRESULT result = -99;
    std::atomic<bool> done{false};
    std::thread t([&] {
      if (!client.Request(code, payload.data(), static_cast<DWORD>(payload.size()), result, &messages)) result = -77;
      done = true;
    });
    while (!done) {
      QProcessPendingMessages();
      usleep(1000);
    }
    t.join();
    return result;
  }
};

CKXMatrix16* Matrix(int nx, int ny) {
  auto* m = new CKXMatrix16(nx, ny);
  for (size_t i = 0; i < m->GetSampleCount(); ++i) m->GetSamples()[i] = static_cast<LONG>(i * 7 % 50);
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 0.001);
  m->RecomputeZRange();
  m->SetName(u"Measured");
  return m;
}

void Codes(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  Controller c;
  if (!c.client.Connect(CString::FromUtf8(folder + "/Quorlands.tmp"))) {
    std::fprintf(stderr, "no socket\n");
    return;
  }
  // The modified state, read and set; payloads shorter than the code needs change nothing.
  const LRESULT before = c.Ask(23);
  const LRESULT set = c.Ask(24, Ints({1}));
  const LRESULT after = c.Ask(23);
  const LRESULT shortSet = c.Ask(24, {1, 0});
  const LRESULT stillSet = c.Ask(23);
  c.Ask(24, Ints({0}));
  std::fprintf(stderr, "modified: %d %d %d short %d %d now %d\n", static_cast<int>(before), static_cast<int>(set),
               static_cast<int>(after), static_cast<int>(shortSet), static_cast<int>(stillSet), static_cast<int>(c.Ask(23)));

  // Pages: 0 and negatives show page 1, beyond the last the last.
  doc->InsertPage(1);
  doc->InsertPage(2);
  auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
  std::string pages;
  for (int page : {3, 0, 2, -3, 9}) {
    c.Ask(33, Ints({page}));
    pages += " " + std::to_string(view ? view->GetCurrentPage() : -1);
  }
  std::fprintf(stderr, "pages:%s of %d\n", pages.c_str(), doc->m_nPageCount);

  // Reply 34: each page name followed by "$$$", before the next result.
  frame->SendPageNames();
  c.messages.clear();
  c.Ask(10);
  std::string names;
  for (auto& m : c.messages)
    names += std::to_string(m.dwCode) + ":" +
             CString(reinterpret_cast<const WCHAR*>(m.data.data()), static_cast<int>(m.data.size() / 2)).ToUtf8();
  std::fprintf(stderr, "reply: %s\n", names.c_str());

  // Replacing the measured studiable: a profile does not replace a surface.
  doc->AddToBank(nullptr, Matrix(8, 6), TRUE);
  const std::string profilePath = folder + "/profile.vlk";
  CKXMatrix16* profile = Matrix(40, 1);
  const BOOL saved = SaveVelkObject(CString::FromUtf8(profilePath), profile);
  delete profile;
  CKXObject* first = doc->m_Bank.GetItemAt(0)->m_pStudiable;
  g_controllerBoxes.clear();
  const LRESULT wrongKind = c.Ask(31, Text(CString::FromUtf8(profilePath)));
  const LRESULT missing = c.Ask(32, Text(CString::FromUtf8(folder + "/none.vlk")));
  const LRESULT odd = c.Ask(31, {65, 0, 66});
  std::fprintf(stderr, "replace: saved %d kind %d missing %d odd %d same %d boxes %d [%s] [%s]\n", saved,
               static_cast<int>(wrongKind), static_cast<int>(missing), static_cast<int>(odd),
               doc->m_Bank.GetItemAt(0)->m_pStudiable == first, static_cast<int>(g_controllerBoxes.size()),
               g_controllerBoxes.empty() ? "" : g_controllerBoxes[0].c_str(), g_controllerBoxes.size() < 2 ? "" : g_controllerBoxes[1].substr(0, 25).c_str());

  // Acquisition codes before any 50 or 51 do nothing; unknown codes are accepted.
  const LRESULT early = c.Ask(52, Ints({0, 1, 2}));
  std::fprintf(stderr, "acquisition: early %d record %d unknown %d %d\n", static_cast<int>(early),
               frame->GetAcquisitionRefreshing() != nullptr, static_cast<int>(c.Ask(7)), static_cast<int>(c.Ask(99)));
  // Without a profile first in the bank the start answers the record's block size as it was; a block
  // shorter than its size is refused.
  const LRESULT kind = c.Ask(50, Ints({1}));
  const LRESULT step = c.Ask(51, Ints({100}));
  const LRESULT shortBlock = c.Ask(52, Ints({0}));
  const LRESULT block = c.Ask(52, Ints({0, 5}));
  std::fprintf(stderr, "acquisition: kind %d step %d short %d block %d pause %d stop %d resume %d\n", static_cast<int>(kind),
               static_cast<int>(step), static_cast<int>(shortBlock), static_cast<int>(block), static_cast<int>(c.Ask(54)),
               static_cast<int>(c.Ask(53, Ints({0}))), static_cast<int>(c.Ask(55, Ints({3}))));

  // The language of an untitled document switches without a copy being saved; other numbers are ignored.
  const int language = GetInterfaceLanguage();
  const LRESULT ignored = c.Ask(22, Ints({12}));
  const int unchanged = GetInterfaceLanguage();
  const LRESULT english = c.Ask(22, Ints({2}));
  bool copy = false;
  for (auto& e : std::filesystem::directory_iterator(folder)) copy |= e.path().filename().string().rfind("LanguageChmt", 0) == 0;
  std::fprintf(stderr, "language: ignored %d same %d english %d now %d copy %d\n", static_cast<int>(ignored),
               unchanged == language, static_cast<int>(english), GetInterfaceLanguage(), copy);

  // Placement only in the screen interface: the rectangle is kept and the window moved there.
  const LRESULT outside = c.Ask(8, Ints({10, 20, 810, 620}));
  const RECT kept = app.m_rectWindow;
  app.m_bScreenMode = TRUE;
  const LRESULT placed = c.Ask(8, Ints({10, 20, 810, 620}));
  const LRESULT shortPlace = c.Ask(8, Ints({1, 2, 3}));
  CRect placedRect;
  frame->GetWindowRect(&placedRect);
  // Rectangles no screen holds (overflowing edges, a window of a petabyte, empty or inside out) are
  // refused and leave the window and the stored rectangle as they were.
  const int big = 2147483647, small = -2147483647 - 1;
  std::string hostile;
  for (const std::vector<int>& r : std::vector<std::vector<int>>{{small, small, big, big},
                                                                 {0, 0, big, big},
                                                                 {big - 5, 0, big, 600},
                                                                 {small, 0, small + 800, 600},
                                                                 {10, 20, 10, 620},
                                                                 {810, 20, 10, 620},
                                                                 {0, 0, 100000, 100000}}) {
    hostile += " " + std::to_string(c.Ask(8, Ints(r)));
  }
  CRect afterHostile;
  frame->GetWindowRect(&afterHostile);
  std::fprintf(stderr, "hostile placement:%s unchanged %d\n", hostile.c_str(),
               afterHostile == placedRect && app.m_rectWindow.right == 810);
  app.m_bScreenMode = FALSE;
  std::fprintf(stderr, "placement: outside %d kept %d placed %d short %d stored %d,%d,%d,%d window %dx%d\n",
               static_cast<int>(outside), kept.right == 810, static_cast<int>(placed), static_cast<int>(shortPlace),
               static_cast<int>(app.m_rectWindow.left), static_cast<int>(app.m_rectWindow.top),
               static_cast<int>(app.m_rectWindow.right), static_cast<int>(app.m_rectWindow.bottom), placedRect.Width(),
               placedRect.Height());

  // The window's image: reply 2, the bitmap description at the start of the private file.
  c.messages.clear();
  const LRESULT image = c.Ask(1);
  struct stat st{};
  const std::string section = folder + "/Test";
  stat(section.c_str(), &st);
  std::ifstream in(section, std::ios::binary);
  unsigned char head[24] = {};
  in.read(reinterpret_cast<char*>(head), 24);
  CRect rc;
  frame->GetWindowRect(&rc);
  const int width = head[4] | head[5] << 8, height = head[8] | head[9] << 8;
  std::fprintf(stderr, "image: %d reply %u size %lld mode %o matches %d\n", static_cast<int>(image),
               c.messages.empty() ? 0u : c.messages[0].dwCode, static_cast<long long>(st.st_size), st.st_mode & 0777,
               width == rc.Width() && height == rc.Height());

  // A window larger than the file leaves its upper rows there and nothing beyond the file's end.
  frame->SetWindowPos(nullptr, 0, 0, 1500, 1000, SWP_NOZORDER | SWP_NOACTIVATE);
  c.messages.clear();
  const LRESULT large = c.Ask(1);
  std::ifstream again(section, std::ios::binary);
  again.read(reinterpret_cast<char*>(head), 24);
  stat(section.c_str(), &st);
  std::fprintf(stderr, "large image: %d reply %u width %d size %lld\n", static_cast<int>(large),
               c.messages.empty() ? 0u : c.messages[0].dwCode, head[4] | head[5] << 8, static_cast<long long>(st.st_size));
}

// A profile frame that notes where and from which point it was asked to draw.
class CPlotFrame : public CReserve, public IAcquisitionPlot {
 public:
  int GetPlotWidth() const override { return 400; }
  void SetPartialDrawing(BOOL bPartial, int nFirst) override { m_nFirst = bPartial ? nFirst : -99; }
  void Draw(CDC*, const CRect&) override {
    if (m_nFirst != -99) m_draws.push_back({m_nFirst, GetRect()});
  }
  int m_nFirst = -99;
  std::vector<std::pair<int, CRect>> m_draws;
};

void Acquisition(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = dynamic_cast<CKXView*>(frame->GetActiveView());
  CKXMatrix16* profile = Matrix(1000, 1);
  doc->AddToBank(nullptr, profile, TRUE);
  auto* plot = new CPlotFrame;
  const CRect page(50, 60, 450, 260);
  plot->SetRect(page);
  doc->m_Reserves.AddHead(plot);
  Controller c;
  if (!c.client.Connect(CString::FromUtf8(folder + "/Quorlands.tmp"))) return;
  const LRESULT step = c.Ask(51, Ints({100}));  // 10 s for 1000 points: 40 steps of 250 ms
  std::vector<int> block = {0};
  for (int i = 0; i < 25; ++i) block.push_back(100 + i);
  const LRESULT first = c.Ask(52, Ints(block));
  CAcquisitionRefreshing* r = frame->GetAcquisitionRefreshing();
  const CRect client = view ? view->PageToClientRect(page) : CRect();
  const bool atClient = !plot->m_draws.empty() && plot->m_draws[0].second == client;
  // Timer 13 reveals the block while the controller waits for the next.
  for (int i = 0; i < 300 && r && r->m_nShown < r->m_nReceivedEnd; ++i) {
    QProcessPendingMessages();
    usleep(2000);
  }
  const int shown = r ? r->m_nShown : -1;
  const LONG sample = profile->GetSamples()[24];  // before the stop compacts Z
  const LRESULT stop = c.Ask(53, Ints({0}));
  std::fprintf(stderr, "stream: step %d block %d sample %d drawn from %d then %d at client %d page kept %d shown %d stop %d mask %d\n",
               static_cast<int>(step), static_cast<int>(first), static_cast<int>(sample),
               plot->m_draws.empty() ? -99 : plot->m_draws[0].first, plot->m_draws.empty() ? -99 : plot->m_draws.back().first,
               atClient, plot->GetRect() == page, shown,
               static_cast<int>(stop), profile->GetMask() != nullptr);
}

// The same stream on a real profile frame: code 51 finds it first on the page and takes the points
// per pixel from its plot width; the refreshes leave it whole and no longer drawing partially.
void AcquisitionOnAProfileFrame(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  CKXMatrix16* profile = Matrix(1000, 1);
  doc->AddToBank(nullptr, profile, TRUE);
  auto* plot = new CProfileReserve;
  plot->m_pDocument = doc;
  plot->m_nBankPosition = 0;
  const CRect page(50, 60, 550, 360);
  plot->SetRect(page);
  if (!plot->InitReserve()) return;
  doc->m_Reserves.AddHead(plot);
  Controller c;
  if (!c.client.Connect(CString::FromUtf8(folder + "/Quorlands.tmp"))) return;
  const LRESULT step = c.Ask(51, Ints({100}));
  CAcquisitionRefreshing* r = frame->GetAcquisitionRefreshing();
  std::vector<int> block = {0};
  for (int i = 0; i < 25; ++i) block.push_back(100 + i);
  c.Ask(52, Ints(block));
  for (int i = 0; i < 300 && r && r->m_nShown < r->m_nReceivedEnd; ++i) {
    QProcessPendingMessages();
    usleep(2000);
  }
  std::fprintf(stderr, "profile frame: step %d found %d points per pixel %d partial %d kept %d shown %d\n",
               static_cast<int>(step), r && r->m_pProfileReserve == static_cast<IAcquisitionPlot*>(plot),
               r && r->m_nPointsPerPixel == 1000 / plot->GetPlotWidth() && plot->GetPlotWidth() > 0, plot->m_bPartialDrawing,
               plot->GetRect() == page, r ? r->m_nShown : -1);
}

// A series streamed member by member onto a real series frame first on the page: code 50 names the
// kind, each member goes to the frame's acquisition profile in one block and code 53 stores it at its
// index; a block cut short or outside the member is refused and the member keeps its last good block.
void SeriesAcquisition(CApplication& app, const std::string& folder) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* series = new CKXMatrix16Series();
  for (int k = 0; k < 3; ++k) series->InsertProfile(k, Matrix(200, 1));
  doc->AddToBank(nullptr, series, TRUE);
  auto* plot = new CProfileSeriesReserve;
  plot->m_pDocument = doc;
  plot->m_nBankPosition = 0;
  plot->SetRect(CRect(50, 60, 550, 360));
  if (!plot->InitReserve()) return;
  doc->m_Reserves.AddHead(plot);
  Controller c;
  if (!c.client.Connect(CString::FromUtf8(folder + "/Quorlands.tmp"))) return;
  std::string members;
  for (int member : {2, 0}) {
    c.Ask(50, Ints({4}));
    const LRESULT step = c.Ask(51, Ints({2000}));  // faster than 1000 points a second: one block a member
    std::vector<int> block = {0};
    for (int i = 0; i < 200; ++i) block.push_back(1000 * member + i);
    const LRESULT sent = c.Ask(52, Ints(block));
    const bool shown = plot->m_bDisplayLiveProfile;
    const LRESULT stored = c.Ask(53, Ints({member}));
    members += " " + std::to_string(step) + "/" + std::to_string(sent) + "/" + std::to_string(shown) + "/" +
               std::to_string(stored) + "/" + std::to_string(plot->m_bDisplayLiveProfile);
  }
  c.Ask(50, Ints({4}));
  c.Ask(51, Ints({2000}));
  std::vector<int> good(201, 5);
  good[0] = 0;
  c.Ask(52, Ints(good));
  const LRESULT cut = c.Ask(52, Ints({0, 9, 9}));
  std::vector<int> outside(201, 9);
  outside[0] = 500;
  const LRESULT far = c.Ask(52, Ints(outside));
  CAcquisitionRefreshing* r = frame->GetAcquisitionRefreshing();
  const LONG kept = r && r->m_pProfile ? r->m_pProfile->GetSamples()[199] : -1;
  c.Ask(53, Ints({1}));
  auto at = [&](int k, int i) { return static_cast<int>(series->GetMember(k)->GetSamples()[i]); };
  std::fprintf(stderr, "series:%s member 2: %d..%d member 0: %d..%d member 1: %d..%d cut %d outside %d kept %d\n",
               members.c_str(), at(2, 0), at(2, 199), at(0, 0), at(0, 199), at(1, 0), at(1, 199), static_cast<int>(cut),
               static_cast<int>(far), static_cast<int>(kept));
}

}  // namespace controller_test

TEST(Controller, RequestsThroughThePrivateSocket) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = controller_test::Folder("codes");
  EXPECT_EXIT(RunWholeProgram(folder, &controller_test::RecordBox, [&](CApplication& app) { controller_test::Codes(app, folder); }),
              testing::ExitedWithCode(0),
              "modified: -1 1 1 short 0 1 now -1\n"
              "pages: 3 1 2 1 3 of 3\n"
              "reply: 34:Page 1\\$\\$\\$Page 2\\$\\$\\$Page 3\\$\\$\\$\n"
              "replace: saved 1 kind 0 missing 0 odd 0 same 1 boxes 2 \\[Bad studiable type\\] \\[Can't load the studiable \\]\n"
              "acquisition: early 1 record 0 unknown 1 1\n"
              "acquisition: kind 1 step 1 short 0 block 1 pause 1 stop 1 resume 1\n"
              "language: ignored 1 same 1 english 1 now 1 copy 0\n"
              "(.*\n)?"  // the offscreen platform may say it cannot raise the window
              "hostile placement: 0 0 0 0 0 0 0 unchanged 1\n"
              "placement: outside 1 kept 0 placed 1 short 0 stored 10,20,810,620 window 800x600\n"
              "image: 1 reply 2 size 2621940 mode 600 matches 1\n"
              "large image: 1 reply 2 width 1500 size 2621940\n");
  std::filesystem::remove_all(folder);
}

// A profile streamed in blocks: the first frame, a profile frame, draws only from the block's point
// on, at its place in the window, and the timer reveals the block before the next, redrawing from
// the point before the block so that it joins; a real profile frame is found and left whole.
TEST(Controller, AStreamedProfileGrowsOnItsFrame) {
  GTEST_FLAG_SET(death_test_style, "fast");
  struct Case {
    const char* folder;
    void (*run)(CApplication&, const std::string&);
    const char* expected;
  } cases[] = {
      {"stream", &controller_test::Acquisition,
       "stream: step 25 block 1 sample 124 drawn from -1 then -1 at client 1 page kept 1 shown 25 stop 1 mask 0\n"},
      {"profileframe", &controller_test::AcquisitionOnAProfileFrame,
       "profile frame: step 25 found 1 points per pixel 1 partial 0 kept 1 shown 25\n"},
      {"series", &controller_test::SeriesAcquisition,
       "series: 200/1/1/1/0 200/1/1/1/0 member 2: 2000..2199 member 0: 0..199 member 1: 5..5 cut 0 outside 0 kept 5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = controller_test::Folder(c.folder);
    EXPECT_EXIT(RunWholeProgram(folder, &controller_test::RecordBox, [&](CApplication& app) { c.run(app, folder); }),
                testing::ExitedWithCode(0), c.expected);
    std::filesystem::remove_all(folder);
  }
}
