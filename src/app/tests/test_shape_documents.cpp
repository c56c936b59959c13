// Documents holding selection shapes, in a started program of its own: a document whose operator
// keeps a zone of every shape class is saved, opened through File > Open and saved again, and its
// shapes come back byte for byte; a document with a damaged shape fails with the document layer's
// message and keeps only what was read before the damage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "AppGui.h"
#include "Application.h"
#include "Archive.h"
#include "BankItem.h"
#include "FileDialogs.h"
#include "KXDocument.h"
#include "MainFrame.h"
#include "KXMatrix16.h"
#include "LevelOperation.h"
#include "Operator.h"
#include "SnakeClasses.h"
#include "SpyLog.h"
#include "WinApp.h"
#include "offscreen_screen.h"

namespace {

// An operator that keeps levelling zones as the operators with zones do: its input ids, then the
// zone steps, each with its shape.
class CShapeZonesOperator : public COperator {
  DECLARE_SERIAL(CShapeZonesOperator)
 public:
  ~CShapeZonesOperator() override {
    for (INT_PTR i = 0; i < m_Zones.GetSize(); ++i) delete m_Zones[i];
  }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      SerializeOperatorBase(ar);
      ar << static_cast<LONG>(m_Zones.GetSize() + (m_damagedZone.empty() ? 0 : 1));
      for (INT_PTR i = 0; i < m_Zones.GetSize(); ++i) ar.WriteObject(m_Zones[i]);
      if (!m_damagedZone.empty()) ar.Write(m_damagedZone.data(), static_cast<UINT>(m_damagedZone.size()));
      return;
    }
    ar.GetObjectSchema();
    SerializeOperatorBase(ar);
    LONG n = 0;
    ar >> n;
    ar.CheckRemaining(static_cast<ULONGLONG>(n < 0 ? 0 : n) * 8);
    for (LONG i = 0; i < n; ++i) m_Zones.Add(static_cast<CLevelOperation*>(ar.ReadOwnedObject(RUNTIME_CLASS(CLevelOperation))));
  }
  BOOL RunOperator() override {
    m_lstResults.Add(new CKXMatrix16(8, 8));
    return TRUE;
  }
  CLevelOpArray m_Zones;
  // Bytes written in place of one more zone: a step whose shape is damaged.
  std::vector<BYTE> m_damagedZone;
};
IMPLEMENT_SERIAL(CShapeZonesOperator, COperator, 1)

std::string ShapesFolder() {
  auto dir = std::filesystem::temp_directory_path() / ("quorlands-shapes-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

CString g_documentToOpen;
BOOL AnswerWithDocument(CFileDialog*, std::vector<CString>& files, DWORD&) {
  if (g_documentToOpen.IsEmpty()) return FALSE;
  files = {g_documentToOpen};
  return TRUE;
}

template <class T>
CSnake* Shape() {
  const RECT limits{0, 0, 10000, 10000};
  auto* s = new T(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  s->SetDefaultPoints();
  return s;
}

std::vector<CSnake*> EveryShape() {
  const RECT limits{0, 0, 10000, 10000};
  auto* polygon = new CSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
  for (CRealPoint p : {CRealPoint(0.1, 0.1), CRealPoint(0.6, 0.2), CRealPoint(0.4, 0.7)}) polygon->AddPoint(p);
  polygon->m_bClosed = 1;
  CKXMatrix16 spectrum(64, 32);
  auto* sector = new CFrequencyPortionSnake(&limits, 0, 0, 1, 1, CRealPoint(0, 0));
  sector->FitToStudiable(&spectrum);
  return {polygon, Shape<CRectangularSnake>(), Shape<CRectangularSnakeWithFixedHeight>(), Shape<CVerticalBarSnake>(),
          Shape<CEllipticSnake>(), Shape<CCircularSnake>(), Shape<COnePointSnake>(), Shape<CThreePointsSnake>(),
          Shape<CObliqueSnake>(), Shape<CHorizontalSnake>(), Shape<CVerticalSnake>(), sector,
          Shape<CObliqueBarSnake>(), Shape<CObliqueBandSnake>()};
}

// The zone steps with their shapes as the document writes them (the operator's own part records
// the results' names, which a run fills in).
std::vector<BYTE> Record(CKXDocument* doc, const CShapeZonesOperator* op) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar.m_pDocument = doc;
    for (INT_PTR i = 0; i < op->m_Zones.GetSize(); ++i) ar.WriteObject(op->m_Zones[i]);
    ar.Close();
  }
  return std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength());
}

CShapeZonesOperator* ZonesOf(CKXDocument* doc) {
  for (POSITION pos = doc->m_Bank.GetHeadPosition(); pos;)
    if (auto* op = dynamic_cast<CShapeZonesOperator*>(doc->m_Bank.GetNext(pos)->m_pOperator)) return op;
  return nullptr;
}

void OpenThroughMenu(CApplication& app, const CString& path) {
  g_documentToOpen = path;
  app.OnFileOpen();
}

void RoundTrip(CApplication& app, const std::string& folder) {
  CFileDialog::s_pfnAnswer = &AnswerWithDocument;
  CKXDocument* doc = app.GetActiveDocument();
  doc->AddToBank(nullptr, new CKXMatrix16(16, 16), TRUE);
  auto* op = new CShapeZonesOperator;
  op->m_aInputIds.Add(1);
  int mode = LEVELOP_INCLUDE;
  for (CSnake* s : EveryShape()) {
    op->m_Zones.Add(new CLevelOperation(s, mode));
    mode = mode == LEVELOP_INCLUDE ? LEVELOP_EXCLUDE : LEVELOP_INCLUDE;
  }
  doc->AddToBank(op, new CKXMatrix16(8, 8), TRUE);
  const std::vector<BYTE> built = Record(doc, op);

  const CString first = CString::FromUtf8(folder + "/zones.qrl"), second = CString::FromUtf8(folder + "/again.qrl");
  doc->OnSaveDocument(first);
  app.OnFileNew();
  OpenThroughMenu(app, first);
  doc = app.GetActiveDocument();
  CShapeZonesOperator* opened = ZonesOf(doc);
  std::string classes;
  if (opened)
    for (INT_PTR i = 0; i < opened->m_Zones.GetSize(); ++i)
      classes += std::string(opened->m_Zones[i]->GetSnake()->GetRuntimeClass()->m_lpszClassName) + " ";
  std::fprintf(stderr, "opened=%d zones=%d same=%d\n", doc->GetPathName() == first, opened ? static_cast<int>(opened->m_Zones.GetSize()) : -1,
               opened && Record(doc, opened) == built);
  std::fprintf(stderr, "classes=%s\n", classes.c_str());

  // Saved again and opened again: still the same records.
  doc->OnSaveDocument(second);
  app.OnFileNew();
  OpenThroughMenu(app, second);
  doc = app.GetActiveDocument();
  opened = ZonesOf(doc);
  std::fprintf(stderr, "again opened=%d same=%d\n", doc->GetPathName() == second, opened && Record(doc, opened) == built);

  // A step whose rectangle holds seven points.
  auto* damaged = new CShapeZonesOperator;
  damaged->m_aInputIds.Add(1);
  const std::vector<BYTE> rectangle7 = [] {
    std::vector<BYTE> b;
    auto u16 = [&](unsigned v) { b.push_back(BYTE(v)), b.push_back(BYTE(v >> 8)); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto name = [&](const char* s, unsigned schema) {
      u16(0xFFFF), u16(schema), u16(static_cast<unsigned>(std::strlen(s)));
      while (*s) b.push_back(BYTE(*s++));
    };
    name("CLevelOperation", 1);
    u32(LEVELOP_INCLUDE);
    name("CRectangularSnake", 2);
    name("CSnake", 3);
    u32(7);
    for (int i = 0; i < 7 * 16 + 64; ++i) b.push_back(0);
    return b;
  }();
  damaged->m_damagedZone = rectangle7;
  app.OnFileNew();
  doc = app.GetActiveDocument();
  doc->AddToBank(nullptr, new CKXMatrix16(16, 16), TRUE);
  doc->AddToBank(damaged, new CKXMatrix16(8, 8), TRUE);
  const CString broken = CString::FromUtf8(folder + "/damaged.qrl");
  doc->OnSaveDocument(broken);
  app.OnFileNew();
  OpenThroughMenu(app, second);
  OpenThroughMenu(app, broken);
  doc = app.GetActiveDocument();
  // The document layer's message for a file it could not read whole, in place of a box when the
  // program runs unattended; what was read before the damage (the source) stays, the entry whose
  // operator could not be read goes.
  std::string log;
  if (FILE* f = std::fopen(GetSpyLogPath().ToUtf8().c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) log.append(buffer, n);
    std::fclose(f);
  }
  const size_t at = log.rfind("Masked error msg: ");
  std::fprintf(stderr, "damaged message=%s bank=%d source=%d\n",
               at == std::string::npos ? "none" : log.substr(at, log.find('\n', at) - at).c_str(),
               static_cast<int>(doc->m_Bank.GetCount()), doc->m_Bank.GetCount() == 1 && !doc->m_Bank.GetHead()->IsDerived());
}

void RunProgram(const std::string& folder) {
  setenv("QUORLANDS_REGISTRY", folder.c_str(), 1);
  setenv("TMPDIR", folder.c_str(), 1);
  UseOffscreenScreen(folder);
  CApplication app;
  QEnsureApplication();
  if (!app.InitInstance()) std::_Exit(2);
  if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
  RoundTrip(app, folder);
  std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
}

}  // namespace

TEST(ShapeDocuments, EveryShapeClassSurvivesSaveOpenAndSaveAgain) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string folder = ShapesFolder();
  EXPECT_EXIT(RunProgram(folder), testing::ExitedWithCode(0),
              "opened=1 zones=14 same=1\n"
              "classes=CSnake CRectangularSnake CRectangularSnakeWithFixedHeight CVerticalBarSnake CEllipticSnake "
              "CCircularSnake COnePointSnake CThreePointsSnake CObliqueSnake CHorizontalSnake CVerticalSnake "
              "CFrequencyPortionSnake CObliqueBarSnake CObliqueBandSnake \n"
              ".*again opened=1 same=1\n"
              ".*damaged message=Masked error msg: An error occured when loading the bank of studiables![^\n]* "
              "bank=1 source=1\n");
  std::filesystem::remove_all(folder);
}
