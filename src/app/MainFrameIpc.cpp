// The controller interface of the main frame: a controlling program of the same user (an instrument's
// acquisition program) places and shows the window, takes its image, switches the language, reads and
// sets the modified state, runs the command file, replaces the measured studiable, turns pages and
// feeds an acquisition in progress. Requests arrive on the private socket and are handled here on the
// GUI thread as WM_COPYDATA.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "AcquisitionRefreshing.h"
#include "Application.h"
#include "DocPagesInfo.h"
#include "FileSystem.h"
#include "IpcChannel.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MainFrame.h"
#include "MainFrameLinks.h"
#include "MessageBoxes.h"
#include "SpyLog.h"
#include "VelkBridge.h"
#include "WndDC.h"
#include "resource.h"

namespace {

// Answers numbered requests and sends replies. The listener wraps each socket request in a
// COPYDATASTRUCT and sends it to the frame's own window, so OnCopyData does the work and its
// result goes back as the answer. The server, the image section and the acquisition record live in
// TFrameLinks, made on first use by Links() and destroyed by StopControllerInterface. Page names
// and the image notice go out separately, to the controller remembered in m_hControllerWnd.
constexpr UINT_PTR kIpcPollTimer = 12;
constexpr UINT kIpcPollPeriod = 3000;
constexpr size_t kSectionSize = 2621940;  // 1280 x 1024 x 2 + 500
// Four 32-bit fields, two 16-bit ones and a last 32-bit one: 16 + 4 + 4 bytes. The bits follow
// directly.
constexpr size_t kSectionHeader = 24;
constexpr DWORD kReplyImage = 2;
constexpr DWORD kReplyPageNames = 34;
// Added to the language number: 1 gives command 33400 and 9 gives 33408.
constexpr UINT kLanguageBase = 33399;

CKXDocument* FrameDocument() {
  CApplication* app = GetApplication();
  return app ? app->GetActiveDocument() : nullptr;
}

CKXView* FrameView(CMainFrame* frame) { return dynamic_cast<CKXView*>(frame->GetActiveView()); }

// The payload's 32-bit little-endian integer i, FALSE when the payload is too short.
BOOL PayloadInt(const COPYDATASTRUCT* cds, int i, int& value) {
  // i counts integers, not bytes: i = 2 reads bytes 8 to 11 and needs at least 12. On failure
  // value is left untouched.
  const size_t at = static_cast<size_t>(i) * 4;
  if (!cds->lpData || cds->cbData < at + 4) return FALSE;
  const BYTE* p = static_cast<const BYTE*>(cds->lpData) + at;
  value = static_cast<int>(static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
                           static_cast<DWORD>(p[3]) << 24);
  return TRUE;
}

// UTF-16 text without terminator; FALSE for an odd or empty size.
BOOL PayloadText(const COPYDATASTRUCT* cds, CString& text) {
  if (!cds->lpData || cds->cbData == 0 || cds->cbData % 2 != 0) return FALSE;
  // Copied rather than cast, since the payload need not be aligned for WCHAR; the length comes
  // from the size alone.
  std::vector<WCHAR> chars(cds->cbData / 2);
  std::memcpy(chars.data(), cds->lpData, cds->cbData);
  text = CString(chars.data(), static_cast<int>(chars.size()));
  return TRUE;
}

// Lowest byte first, whatever the machine's order: 0x01020304 is stored as 04 03 02 01.
void PutU32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A window rectangle a controller may ask for: not empty, and within the screens' extent with a margin
// of that extent on every side (a caption pushed off the top, a window half off to the side), so that the
// frame's own adjustments and the window's size stay far from overflowing.
bool IsPlaceableRect(const int r[4]) {
  // For a virtual screen of 1920 x 1080, x may run from -1920 to 3840 and y from -1080 to 2160.
  // The 64-bit type keeps the doubled extent from overflowing.
  const int64_t w = std::max(1, GetSystemMetrics(SM_CXVIRTUALSCREEN)), h = std::max(1, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  auto within = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
  return r[0] < r[2] && r[1] < r[3] && within(r[0], -w, 2 * w) && within(r[2], -w, 2 * w) && within(r[1], -h, 2 * h) &&
         within(r[3], -h, 2 * h);
}

CKXDocument* ActiveDocumentOfFrame() {
  CMainFrame* frame = GetMainFrame();
  return frame ? FrameDocument() : nullptr;
}

}  // namespace

// The delete stands here because MainFrameLinks.h makes the type complete, so the destructors of
// its members run.
void TFrameLinksDeleter::operator()(TFrameLinks* p) const { delete p; }

TFrameLinks& CMainFrame::Links() {
  if (!m_pLinks) m_pLinks.reset(new TFrameLinks);
  return *m_pLinks;
}

// Unlike Links(), this never creates the record: null means that no links exist or no acquisition
// request has set one up.
CAcquisitionRefreshing* CMainFrame::GetAcquisitionRefreshing() const {
  return m_pLinks ? m_pLinks->pAcquisition.get() : nullptr;
}

BOOL CMainFrame::StartControllerInterface() {
  CAcquisitionRefreshing::s_pfnActiveDocument = &ActiveDocumentOfFrame;
  TFrameLinks& links = Links();
  links.pServer = std::make_unique<ipc::CIpcServer>();
  const BOOL ok = links.pServer->Listen(QGetTempFolder(), u"Quorlands.tmp",
                                        [this](UINT_PTR nConnection, DWORD dwCode, const BYTE* pData, DWORD cbData) {
                                          // The structure lives on the stack and borrows the
                                          // request's bytes. That holds because SendMessage
                                          // returns only after the request is handled; a posted
                                          // message would outlive both.
                                          COPYDATASTRUCT cds{static_cast<ULONG_PTR>(dwCode), cbData,
                                                             const_cast<BYTE*>(pData)};
                                          Links().nRequestConnection = nConnection;
                                          const LRESULT r = m_hWnd ? SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)) : 0;
                                          // Handling the request may have released the links, so
                                          // the pointer is tested; Links() would create a new set
                                          // here.
                                          if (m_pLinks) m_pLinks->nRequestConnection = 0;
                                          return r;
                                        });
  if (!ok) {
    SpyLogWrite(CString(u"INFOS: CMainFrame::StartControllerInterface : the controller interface is held by another program.\n"));
    // Only the server is dropped. The other links stay usable for WM_COPYDATA messages that come
    // from a window.
    links.pServer.reset();
  }
  return ok;
}

void CMainFrame::StopControllerInterface() {
  if (!m_pLinks) return;
  // The timer is stopped and the timed window closed while the links still exist, since the reset
  // destroys the acquisition record and that window's object.
  if (m_hWnd) KillTimer(kTimerAcquisition);
  CloseTimedInfoWindow();
  m_pLinks.reset();
}

// Every name is followed by the separator, the last one too: pages A and B give "A$$$B$$$", sent
// as 16 bytes without a terminator. Without page information an empty text is sent.
void CMainFrame::SendPageNames() {
  CKXDocument* doc = FrameDocument();
  if (!doc || !m_pLinks || !m_pLinks->pServer) return;
  CString names;
  if (CDocPagesInfo* info = doc->GetPagesInfo(TRUE))
    for (int page = 1; page <= doc->m_nPageCount; ++page) names += info->GetPageName(page) + u"$$$";
  m_pLinks->pServer->Send(m_hControllerWnd, kReplyPageNames, names.GetString(),
                          static_cast<DWORD>(names.GetLength()) * 2);
}

BOOL CMainFrame::OnCopyData(CWnd* pWnd, COPYDATASTRUCT* cds) {
  if (!cds) return FALSE;
  TFrameLinks& links = Links();
  // The socket connection goes before the sending window, so m_hControllerWnd holds either a
  // connection number or a window handle. It is kept after the request, for replies sent later.
  if (links.nRequestConnection) m_hControllerWnd = links.nRequestConnection;
  else if (pWnd && pWnd != this) m_hControllerWnd = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
  // The image file exists from the first request on, as the controller expects.
  if (!links.pSection) {
    links.pSection = std::make_unique<ipc::CIpcSection>();
    // A section that cannot be created is dropped, so the next request tries again and an image
    // request meanwhile answers FALSE.
    if (!links.pSection->Create(QGetTempFolder() + u"Test", kSectionSize)) links.pSection.reset();
  }
  CApplication* app = GetApplication();
  CKXDocument* doc = FrameDocument();
  CKXView* view = FrameView(this);
  const DWORD code = static_cast<DWORD>(cds->dwData);
  int a = 0, b = 0;
  switch (code) {
    case 1:
      return CaptureToSection();
    case 8: {
      // A short payload answers FALSE. A full one answers TRUE without moving anything when there
      // is no controller or application, or when screen mode is off.
      if (cds->cbData < 16 || !m_hControllerWnd || !app || !app->m_bScreenMode) return code == 8 && cds->cbData >= 16;
      int r[4];
      for (int i = 0; i < 4; ++i) PayloadInt(cds, i, r[i]);
      if (!IsPlaceableRect(r)) {
        SpyLogPrintf(u"ERROR: CMainFrame::OnCopyData : window rectangle %d,%d,%d,%d refused: outside the screens\n", r[0],
                     r[1], r[2], r[3]);
        return FALSE;
      }
      // Noted before the resize, which changes the page height the scroll position is counted in.
      const int page = view ? std::max(1, view->GetCurrentPage()) : 1;
      app->m_rectWindow = RECT{r[0], r[1], r[2], r[3]};
      // m_rectWindow keeps the rectangle as asked; only the window grows. 100,100,500,400 becomes
      // 90,81,510,400, so the window is 420 x 319.
      if (app->m_nUserMode == 6) {
        r[0] -= 10;
        r[1] -= 19;
        r[2] += 10;
      }
      SetWindowPos(nullptr, r[0], r[1], r[2] - r[0], r[3] - r[1], 0);
      if (doc) {
        // The old sizes are read before RecalcPageExtent, because RescaleReserves needs them after
        // the extent has been recalculated.
        const int width = doc->m_nPageWidth, height = doc->m_nTotalHeight;
        doc->RecalcPageExtent(nullptr);
        doc->RescaleReserves(FALSE, TRUE, 0, width, height);
        if (view) view->SmoothScrollTo(0, (page - 1) * doc->m_nPageHeight);
      }
      return TRUE;
    }
    case 9:
      ShowWindow(SW_HIDE);
      return TRUE;
    case 10:
      ShowWindow(SW_SHOWNORMAL);
      return TRUE;
    case 22:
      if (!PayloadInt(cds, 0, a)) return FALSE;
      // A number outside 1 to 9 is still answered with TRUE, but no language is switched.
      if (a >= 1 && a <= 9) SwitchLanguageKeepingDocument(a);
      return TRUE;
    case 23:
      // The answer is 1 or -1, never 0; having no document counts as not modified.
      return doc && doc->IsModified() ? 1 : -1;
    case 24:
      if (!PayloadInt(cds, 0, a)) return FALSE;
      if (doc) doc->SetModifiedFlag(a != 0);
      return TRUE;
    case 30: {
      const CString before = doc ? doc->GetPathName() : CString();
      // RunCommandFile leaves this value alone when it returns early, so the poll then goes on at
      // 3000 ms.
      UINT period = kIpcPollPeriod;
      RunCommandFile(period);
      if (m_hWnd && m_bCommandFilePolling) SetTimer(kIpcPollTimer, period);
      CKXDocument* after = FrameDocument();
      // The names are sent only if the commands have left a document with another path active.
      if (after && after->GetPathName() != before) SendPageNames();
      return TRUE;
    }
    case 31:
    case 32: {
      CString path;
      if (!PayloadText(cds, path)) return FALSE;
      // The two codes differ only in the flag that tells the loader to take the name from the
      // file.
      return ReplaceMeasuredStudiable(path, code == 31);
    }
    case 33: {
      if (!PayloadInt(cds, 0, a)) return FALSE;
      CString line;
      line.Format(u"Mainframe : message TRCOM_CHANGE_PAGE, page %d", a);
      SpyLogWrite(line);
      if (doc && view && a != view->GetCurrentPage()) {
        // Page numbers start at 1. In a document of 5 pages a request for 9 goes to page 5, whose
        // top is 4 page heights down, and 0 goes to page 1.
        a = std::clamp(a, 1, std::max(1, doc->m_nPageCount));
        view->SmoothScrollTo(0, (a - 1) * doc->m_nPageHeight, TRUE);
      }
      return TRUE;
    }
    case 50:
      if (!PayloadInt(cds, 0, a)) return FALSE;
      if (!links.pAcquisition) links.pAcquisition = std::make_unique<CAcquisitionRefreshing>();
      links.pAcquisition->m_nRefreshKind = a;
      links.pAcquisition->m_nSeriesIndex = 0;
      return TRUE;
    case 51:
      if (!PayloadInt(cds, 0, a)) return FALSE;
      // Stopped before the restart, so a timer left from the previous acquisition does not fire
      // into the new one.
      KillTimer(kTimerAcquisition);
      if (!links.pAcquisition) links.pAcquisition = std::make_unique<CAcquisitionRefreshing>();
      links.pAcquisition->Start(a, 250);
      // The controller gets the step back, which is also the number of samples each later data
      // block must hold.
      return links.pAcquisition->m_nStep;
    case 52: {
      CAcquisitionRefreshing* r = links.pAcquisition.get();
      const int samples = r ? std::max(1, r->m_nStep) : 0;
      // One leading integer and the samples: a step of 100 needs 404 bytes. Without a record the
      // leading integer is enough, and the block is accepted without being drawn.
      if (!PayloadInt(cds, 0, a) || (r && cds->cbData < 4 + 4 * static_cast<size_t>(samples))) {
        // A block cut short is refused whole: what is drawn stays the last good block.
        SpyLogPrintf(u"ERROR: CMainFrame::OnCopyData : acquisition block of %u bytes refused, %d samples expected\n",
                     static_cast<unsigned>(cds->cbData), samples);
        return FALSE;
      }
      KillTimer(kTimerAcquisition);
      if (!r) return TRUE;
      std::vector<LONG> values(static_cast<size_t>(samples));
      // Integer 0 is the leading value already read into a, so sample i stands at i + 1.
      for (int i = 0; i < samples; ++i) PayloadInt(cds, i + 1, values[static_cast<size_t>(i)]);
      if (!r->Update(a, values.data(), samples, view)) return FALSE;
      // Armed anew after each block drawn, so it fires only when the next one stays away for a
      // whole period. At least 1 ms is asked for.
      SetTimer(kTimerAcquisition, static_cast<UINT>(std::max(1, r->m_nPeriod)));
      return TRUE;
    }
    case 53:
      if (!links.pAcquisition) return TRUE;
      KillTimer(kTimerAcquisition);
      // Only a series profile carries a payload here, and its index must be in place before Stop
      // runs.
      if (links.pAcquisition->m_nRefreshKind == CAcquisitionRefreshing::kSeriesProfile) {
        if (!PayloadInt(cds, 0, a)) return FALSE;
        links.pAcquisition->m_nSeriesIndex = a;
      }
      links.pAcquisition->Stop();
      return TRUE;
    case 54:
      KillTimer(kTimerAcquisition);
      return TRUE;
    case 55:
      if (!links.pAcquisition) return TRUE;
      if (!PayloadInt(cds, 0, a)) return FALSE;
      // The second integer, the series index, is required only for this kind, and is set before
      // the count is passed on.
      if (links.pAcquisition->m_nRefreshKind == CAcquisitionRefreshing::kSeriesProfile) {
        if (!PayloadInt(cds, 1, b)) return FALSE;
        links.pAcquisition->m_nSeriesIndex = b;
      }
      links.pAcquisition->SetAcquiredCount(a);
      return TRUE;
    default:
      return TRUE;  // unknown codes are accepted and ignored
  }
}

// Copies the whole window, borders included, into a memory bitmap, writes header and bits into the
// section, and only then notifies the controller, so the notice never precedes the data.
BOOL CMainFrame::CaptureToSection() {
  TFrameLinks& links = Links();
  if (!links.pSection || !m_hWnd) return FALSE;
  CRect rc;
  GetWindowRect(&rc);
  const int w = rc.Width(), h = rc.Height();
  if (w <= 0 || h <= 0) return FALSE;
  CWindowDC dc(this);
  CDC mem;
  CBitmap bitmap;
  if (!mem.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, w, h)) return FALSE;
  CBitmap* old = mem.SelectObject(&bitmap);
  mem.BitBlt(0, 0, w, h, &dc, 0, 0, SRCCOPY);
  BITMAP bm{};
  bitmap.GetBitmap(&bm);
  BYTE* section = links.pSection->GetData();
  PutU32(section, static_cast<DWORD>(bm.bmType));
  PutU32(section + 4, static_cast<DWORD>(bm.bmWidth));
  PutU32(section + 8, static_cast<DWORD>(bm.bmHeight));
  PutU32(section + 12, static_cast<DWORD>(bm.bmWidthBytes));
  section[16] = static_cast<BYTE>(bm.bmPlanes);
  section[17] = static_cast<BYTE>(bm.bmPlanes >> 8);
  section[18] = static_cast<BYTE>(bm.bmBitsPixel);
  section[19] = static_cast<BYTE>(bm.bmBitsPixel >> 8);
  PutU32(section + 20, 0);
  // Width x height x 2 bytes of the bits, never past the section: a larger window keeps its upper rows.
  const size_t wanted = static_cast<size_t>(w) * static_cast<size_t>(h) * 2;
  // 1280 x 1024 wants 2621440 bytes and fits in the 2621916 after the header; 1920 x 1080 wants
  // 4147200 and is cut to that.
  const size_t count = std::min(wanted, links.pSection->GetSize() - kSectionHeader);
  const size_t total = static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(bm.bmHeight);
  // Sized for the larger of the two and zeroed, so the copy below stays inside the buffer even
  // when the bitmap holds fewer bytes than count.
  std::vector<BYTE> bits(std::max(total, count), 0);
  bitmap.GetBitmapBits(static_cast<DWORD>(total), bits.data());
  std::memcpy(section + kSectionHeader, bits.data(), count);
  // The bitmap must leave the memory DC before both are destroyed.
  mem.SelectObject(old);
  // The reply carries no data; its size is the view's mouse-interaction state (none here).
  if (links.pServer) links.pServer->Send(m_hControllerWnd, kReplyImage, nullptr, 0);
  return TRUE;
}

// Carries the document across the switch in a temporary copy: save it, start an empty document,
// change the language, reopen the copy. Path and page are read first, since the empty document
// replaces both. A document without a path is not saved or reopened.
void CMainFrame::SwitchLanguageKeepingDocument(int n) {
  CApplication* app = GetApplication();
  CKXDocument* doc = FrameDocument();
  CKXView* view = FrameView(this);
  const CString path = doc ? doc->GetPathName() : CString();
  const int page = view ? std::max(1, view->GetCurrentPage()) : 1;
  CString copy;
  // The process id keeps two running instances from writing the same copy.
  copy.Format(u"%sLanguageChmt%d.qrl", QGetTempFolder().GetString(), static_cast<int>(getpid()));
  if (!path.IsEmpty() && doc) {
    doc->SetModifiedFlag(TRUE);
    doc->OnSaveDocument(copy);
    doc->OnNewDocument();
  }
  OnLanguage(kLanguageBase + static_cast<UINT>(n));
  if (!path.IsEmpty() && app) {
    if (auto* reopened = dynamic_cast<CKXDocument*>(app->OpenDocumentFile(copy))) {
      // The reopened document would otherwise go on under the temporary copy's path.
      reopened->ChangeFileNameForMacro(path);
      if (CKXView* v = FrameView(this)) v->SmoothScrollTo(0, (page - 1) * reopened->m_nPageHeight);
    }
  }
  CString line;
  line.Format(u"Language %d", n - 1);
  SpyLogWrite(line);
}

BOOL CMainFrame::ReplaceMeasuredStudiable(const CString& strPath, BOOL bNameFromFile) {
  CKXDocument* doc = FrameDocument();
  // The first bank item is the one replaced, so an empty bank leaves nothing to do.
  if (!doc || doc->m_Bank.GetCount() == 0) return FALSE;
  // Only the own surface format is read from a controller's path.
  CKXObject* loaded = IsVelkFile(strPath) ? LoadVelkFile(strPath, TRUE, bNameFromFile, TRUE) : nullptr;
  if (!loaded) {
    CString text;
    text.Format(u"Can't load the studiable %s", strPath.GetString());
    MessageBoxText(text, MB_OK, 0);
    return FALSE;
  }
  CBankItem* first = doc->m_Bank.GetItemAt(0);
  if (!first || !first->m_pStudiable || loaded->GetStudiableType() != first->m_pStudiable->GetStudiableType()) {
    MessageBoxText(CString(u"Bad studiable type"), MB_OK, 0);
    delete loaded;
    return FALSE;
  }
  // The document owns the loaded object only when the replacement succeeds; otherwise it is still
  // ours to delete.
  if (!doc->ReplaceBankStudiable(0, loaded, 1)) delete loaded;
  return TRUE;
}
