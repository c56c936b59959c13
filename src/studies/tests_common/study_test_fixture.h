// What the study frame tests of every folder share: a main window for the frames' commands, pictures
// to draw frames into (at 96 dpi, or as a page of a printer's resolution), archive bytes laid out field
// by field, and a document test whose studiables the frames are bound to as the page view binds them.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CmdUI.h"
#include "DC.h"
#include "DocWindows.h"
#include "FileDialog.h"
#include "GdiQt.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "frames_fixture.h"

namespace study_test {

using frames_test::Bytes;

constexpr double kPi = 3.14159265358979323846;

// The frames' commands act only with a main window.
struct TMainWindowPresent : IDocumentWindows {
  TMainWindowPresent() : previous(SetDocumentWindows(this)) {}
  ~TMainWindowPresent() override { SetDocumentWindows(previous); }
  BOOL HasMainFrame() override { return TRUE; }
  IDocumentWindows* previous;
};

// The save dialogs answered with s_strPath (cancelled with s_bCancel) and the message boxes' texts kept
// in s_boxes, from construction to the end of the scope.
struct TAnsweredDialogs {
  TAnsweredDialogs() : m_pfnFile(CFileDialog::s_pfnAnswer), m_pfnBox(SetMessageBoxHook(&Record)) {
    CFileDialog::s_pfnAnswer = &Answer;
    s_boxes.clear();
    s_bCancel = false;
  }
  ~TAnsweredDialogs() {
    SetMessageBoxHook(m_pfnBox);
    CFileDialog::s_pfnAnswer = m_pfnFile;
  }
  TAnsweredDialogs(const TAnsweredDialogs&) = delete;
  TAnsweredDialogs& operator=(const TAnsweredDialogs&) = delete;
  static BOOL Answer(CFileDialog*, std::vector<CString>& files, DWORD&) {
    if (s_bCancel) return FALSE;
    files.assign(1, s_strPath);
    return TRUE;
  }
  static int Record(const CString& strText, UINT, UINT) {
    s_boxes.push_back(strText.ToUtf8());
    return IDOK;
  }
  static inline CString s_strPath;
  static inline bool s_bCancel = false;
  static inline std::vector<std::string> s_boxes;
  decltype(CFileDialog::s_pfnAnswer) m_pfnFile;
  PFN_MESSAGE_BOX m_pfnBox;
};

// A file's bytes (empty when it cannot be read).
inline std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The test program's folder, where the tests leave their pictures (the temporary folder when it cannot
// be read).
inline QString PictureFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return QDir::tempPath();
  buf[n] = 0;
  return QFileInfo(QString::fromUtf8(buf)).absolutePath();
}

// A command's state as the study bar would show it.
struct TCommandState : CCmdUI {
  BOOL enabled = TRUE;
  int check = -1;
  explicit TCommandState(UINT nID) { m_nID = nID; }
  void Enable(BOOL b) override { enabled = b; }
  void SetCheck(int n) override { check = n; }
  void SetRadio(BOOL b) override { check = b; }
};
template <class TFrame>
TCommandState CommandStateOf(TFrame& f, UINT nID) {
  TCommandState s(nID);
  f.OnUpdateCommandUI(&s);
  return s;
}

// A results list row by row: "cell|cell|...", a cell being its name, or its value and unit (a space
// between them with bSpacedUnit, when there is a unit).
inline std::vector<std::string> ListRows(const CListText* pList, bool bSpacedUnit) {
  std::vector<std::string> rows;
  if (!pList) return rows;
  for (int r = 0; r < pList->GetLineCount(); ++r) {
    std::string row;
    for (int c = 0; 3 * c < pList->GetColumnCount(); ++c) {
      auto text = [&](int k) { return std::string(pList->GetCellText(r, 3 * c + k).ToUtf8()); };
      const std::string unit = text(2);
      row += (c ? "|" : "") + text(0) + text(1) + (bSpacedUnit && !unit.empty() ? " " : "") + unit;
    }
    rows.push_back(row);
  }
  return rows;
}

// A picture filled with one colour, drawn into at 96 dpi (nDpi 0) or as a page of that resolution,
// saved beside the test program.
struct Picture {
  QImage img;
  CDC dc;
  Picture(int w, int h, int nDpi = 0, QRgb fill = qRgb(255, 255, 255))
      : img(w * (nDpi ? nDpi : 96) / 96, h * (nDpi ? nDpi : 96) / 96, QImage::Format_RGB32) {
    img.fill(fill);
    if (nDpi) EXPECT_TRUE(dc.Attach(QGdiCreatePreviewDC(&img, nDpi, img.width(), img.height())));
    else EXPECT_TRUE(dc.CreateOnImage(&img));
  }
  ~Picture() { dc.DeleteDC(); }
  // Plain RGB, as a colour reference holds it.
  COLORREF At(int x, int y) const {
    const QRgb p = img.pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
  }
  void Save(const std::string& name) const {
    EXPECT_TRUE(img.save(QCoreApplication::applicationDirPath() + "/" + QString::fromStdString(name)));
  }
};

// What the frame draws over the rectangle on a w x h picture filled white, at 96 dpi.
template <class TFrame>
QImage DrawnPicture(TFrame& f, int w, int h, const CRect& rect) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(qRgb(255, 255, 255));
  CDC dc;
  EXPECT_TRUE(dc.CreateOnImage(&img));
  f.DoDrawings(&dc, rect.left, rect.top, rect.right, rect.bottom);
  dc.DeleteDC();
  return img;
}

// The frame's results list on the picture of the frame drawn over rect: measured in its fonts, it fits
// its band under the graph, and nothing is drawn in the band past it. The list's height.
template <class TFrame>
int ExpectListFitsItsBand(TFrame& f, const QImage& img, const CRect& rect) {
  const CRect graph = f.GetGraphRect(TRUE), results = f.GetResultsRect();
  const int w = f.m_pListText->GetWidth(), h = f.m_pListText->GetHeight();
  EXPECT_GT(w, 0);
  EXPECT_LE(graph.bottom, results.top);
  EXPECT_LE(results.top + 4 + h, results.bottom);
  EXPECT_LE(results.left + w, results.right);
  EXPECT_LE(results.bottom, rect.bottom);
  int beyond = 0;
  for (int y = results.top; y < results.bottom && y < img.height(); ++y)
    for (int x = results.left + w; x < results.right && x < img.width(); ++x)
      beyond += img.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_EQ(0, beyond);
  return h;
}

// ---- archive bytes, little-endian as stored ----

inline void PutInt(Bytes& b, int32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * k)));
}
inline void PutDouble(Bytes& b, double d) {
  uint64_t u = 0;
  std::memcpy(&u, &d, 8);
  for (int k = 0; k < 8; ++k) b.push_back(static_cast<BYTE>(u >> (8 * k)));
}
inline Bytes Ints(std::initializer_list<int32_t> values) {
  Bytes b;
  for (int32_t v : values) PutInt(b, v);
  return b;
}
inline Bytes Doubles(std::initializer_list<double> values) {
  Bytes b;
  for (double d : values) PutDouble(b, d);
  return b;
}
inline Bytes Zeros(size_t n) { return Bytes(n, 0); }
inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
inline Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }
// The object's schema in its new-class record, the first of the archive.
inline Bytes WithSchema(Bytes b, UINT schema) {
  b[2] = static_cast<BYTE>(schema);
  b[3] = static_cast<BYTE>(schema >> 8);
  return b;
}
// The head of a stored frame with another schema, then the body.
inline Bytes WithSchema(Bytes head, UINT schema, const Bytes& body) { return Join({WithSchema(head, schema), body}); }
// Where a class's fields start in a stored frame: the last place of key, its first fields as stored.
inline size_t FieldsAt(const Bytes& all, const Bytes& key) {
  const auto at = std::find_end(all.begin(), all.end(), key.begin(), key.end());
  EXPECT_NE(at, all.end());
  return static_cast<size_t>(at - all.begin());
}
// The first byte where two archives differ, -1 when they are the same.
inline long FirstDifference(const Bytes& a, const Bytes& b) {
  for (size_t k = 0; k < std::min(a.size(), b.size()); ++k)
    if (a[k] != b[k]) return static_cast<long>(k);
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}
// A CDefineDrawParam record with its class, one entry per second integer given.
inline Bytes DrawParam(std::initializer_list<int32_t> seconds = {}) {
  Bytes b = {0xFF, 0xFF, 1, 0, 16, 0};
  for (const char* s = "CDefineDrawParam"; *s; ++s) b.push_back(static_cast<BYTE>(*s));
  b = Join({b, Ints({0, 0, static_cast<int32_t>(seconds.size())})});
  for (int32_t v : seconds) b = Join({b, Ints({0, v, 0})});
  return b;
}

// ---- the document and its frames ----

// The frame tests' document with the folder's frame classes registered (pfnRegister, when given).
template <void (*pfnRegister)() = nullptr>
class StudyFramesTest : public frames_test::FramesTest {
 protected:
  void SetUp() override {
    FramesTest::SetUp();
    if constexpr (pfnRegister != nullptr) pfnRegister();
  }
  // nx x ny samples z(i, j) in counts of 1 nm; X and Y steps dStepMm, in mm; Z in µm.
  static CKXMatrix16* NewSurface(int nx, int ny, const std::function<double(int, int)>& z, double dStepMm = 0.001) {
    auto* m = new CKXMatrix16(nx, ny);
    m->SetMatrixAxesAndLengths(u"mm", u"mm", u"\u00B5m", dStepMm * (nx - 1), dStepMm * (ny - 1), FALSE, 0.001);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) m->At(i, j) = static_cast<LONG>(std::lround(z(i, j)));
    m->RecomputeZRange();
    return m;
  }
  // The studiable into the bank; its position there.
  int Add(CKXObject* p) {
    m_doc->AddToBank(nullptr, p, FALSE);
    return LastPosition();
  }
  CKXMatrix16* AddSurface(int nx, int ny, const std::function<double(int, int)>& z, double dStepMm = 0.001) {
    CKXMatrix16* m = NewSurface(nx, ny, z, dStepMm);
    Add(m);
    return m;
  }
  CKXMatrix16* AddProfile(int nx, const std::function<double(int)>& z, double dStepMm = 0.001) {
    return AddSurface(nx, 1, [&](int i, int) { return z(i); }, dStepMm);
  }
  int LastPosition() const { return static_cast<int>(m_doc->m_Bank.GetCount()) - 1; }
  // A frame of the document bound to the studiable at nBankPosition, on rect, not yet initialised.
  template <class T>
  std::unique_ptr<T> BoundFrame(int nBankPosition, const CRect& rect) {
    auto f = std::make_unique<T>();
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = m_doc->m_nNextReserveId++;
    f->m_nBankPosition = nBankPosition;
    f->SetRect(rect);
    return f;
  }
  // A frame bound to the studiable at nBankPosition, initialised (unless bInit is FALSE) as the page
  // view makes it.
  template <class T>
  std::unique_ptr<T> NewFrame(int nBankPosition, const CRect& rect, BOOL bInit = TRUE) {
    auto f = BoundFrame<T>(nBankPosition, rect);
    if (bInit) EXPECT_TRUE(f->InitReserve());
    return f;
  }
  // A frame on the bank's last studiable, set up by before (when given), then initialised; with
  // bExpectInit the initialisation must succeed.
  template <class T>
  std::unique_ptr<T> NewFrameOnLast(const CRect& rect, const std::function<void(T&)>& before, BOOL bExpectInit) {
    auto f = BoundFrame<T>(LastPosition(), rect);
    if (before) before(*f);
    const BOOL initialised = f->InitReserve();
    if (bExpectInit) EXPECT_TRUE(initialised);
    return f;
  }
  template <class T>
  std::unique_ptr<T> NewFrame(int nBankPosition) {
    return NewFrame<T>(nBankPosition, m_frameRect);
  }
  // A frame on a new n x n surface z(i, j), initialised.
  template <class T>
  std::unique_ptr<T> NewFrameOnSurface(int n, const std::function<double(int, int)>& z) {
    AddSurface(n, n, z);
    return NewFrame<T>(LastPosition());
  }
  // The value the frame published under the label (under a label starting so with bPrefix); null
  // without one.
  const CResultHolder* Published(const CReserve& f, const CString& label, bool bPrefix = false) const {
    for (POSITION pos = m_doc->m_pResultManager->GetHolders().GetHeadPosition(); pos;) {
      const CResultHolder* h = m_doc->m_pResultManager->GetHolders().GetNext(pos);
      if (h->m_nOwnerId == f.m_nReserveId && (bPrefix ? h->m_strLabel.Left(label.GetLength()) : h->m_strLabel) == label)
        return h;
    }
    return nullptr;
  }

  // The frame stored and read back as a T, the copy storing the same bytes (a failure otherwise); the
  // stored bytes into pStored when given. Null when it does not load.
  template <class T>
  std::unique_ptr<T> StoreLoadStore(const CObject& f, Bytes* pStored = nullptr) {
    const Bytes stored = Store(&f);
    auto back = Load<T>(stored);
    if (back) EXPECT_EQ(stored, Store(back.get()));
    if (pStored) *pStored = stored;
    return back;
  }

  // Where NewFrame puts a frame unless told.
  CRect m_frameRect{20, 20, 420, 380};
};

}  // namespace study_test
