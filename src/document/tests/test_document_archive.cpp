// A whole document through its file: written and read back equal, master-page files, archives of
// every format version built by hand, refused signatures, the beta question, failures and their
// messages, damaged files and the mini-macro merge.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <fstream>
#include <iterator>
#include <map>

#include "BinaryMatrix.h"
#include "ControlItem.h"
#include "DiscMatrix.h"
#include "DocPagesInfo.h"
#include "DocumentFile.h"
#include "DocumentHeader.h"
#include "KXMatrix16Series.h"
#include "KXPalette.h"
#include "LoadBudget.h"
#include "MessageBoxes.h"
#include "PrinterDefaults.h"
#include "ResultManager.h"
#include "StatisticsFiles.h"
#include "Storage.h"
#include "doc_fixture.h"
#include "objects_fixture.h"
#include "resource.h"

using namespace doc_test;
using objects_test::B;
using objects_test::Bytes;

namespace document_archive_test {

std::vector<UINT> g_boxes;  // string ids of the boxes shown (those this file knows)
std::vector<CString> g_captions;  // their captions
int g_betaAnswer = IDYES;

std::vector<CString> g_texts;  // every box's text

int RecordBox(const CString& text, UINT, UINT) {
  g_texts.push_back(text);
  for (UINT id : {IDS_BANK_LOAD_ERROR, IDS_RESERVES_LOAD_ERROR, IDS_MASTER_RESERVES_LOAD_ERROR,
                  IDS_OPERATORS_REPLAY_ERROR, IDS_DOCUMENT_LOAD_ERROR, IDS_DOCUMENT_STORE_ERROR,
                  IDS_UNDEFINED_OPERATION_ERROR, IDS_DOCUMENT_TOO_RECENT, IDS_DOCUMENT_BETA_VERSION}) {
    if (text == LoadStringById(id)) {
      g_boxes.push_back(id);
      g_captions.push_back(GetMessageBoxCaption());
      return id == IDS_DOCUMENT_BETA_VERSION ? g_betaAnswer : IDOK;
    }
  }
  return IDOK;
}

std::string ReadAll(const CString& path) {
  std::ifstream in(std::filesystem::path(CStringA(path).GetString()), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const CString& path, const void* p, size_t n) {
  std::ofstream(std::filesystem::path(CStringA(path).GetString()), std::ios::binary)
      .write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
}

// The archive of a saved document (its "Contents" stream).
Bytes ContentsOf(const CString& path) {
  std::unique_ptr<CStorageReader> storage;
  std::unique_ptr<CStorageStream> stream;
  if (FAILED(CStorageReader::Open(path, storage)) || FAILED(storage->OpenStream(kDocumentStreamName, stream)))
    return {};
  Bytes bytes(static_cast<size_t>(stream->GetLength()));
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

CKXPalette* MakePalette(BYTE red, LONG nUses) {
  auto* p = new CKXPalette;
  p->AddControlPoint(0, red, 0, 0);
  p->AddControlPoint(255, 255, 255, red);
  p->m_nRefCount = nUses;
  return p;
}

std::vector<CString> g_settings;  // "Memo", "Default", "-Default" as the newer frames see them

// The newer frame class that replaces CObsoleteFrame on reading.
class CNewerFrame : public CTestFrame {
  DECLARE_SERIAL(CNewerFrame)

 public:
  BOOL LoadSettings(BOOL, const CString& s) override {
    g_settings.push_back(s);
    return TRUE;
  }
  void DeleteSettings(const CString& s) override { g_settings.push_back(u"-" + s); }
  BOOL InitReserve() override { return s_bInitOk; }
  static BOOL s_bInitOk;
};
IMPLEMENT_SERIAL(CNewerFrame, CTestFrame, CReserve::kSchema)
BOOL CNewerFrame::s_bInitOk = TRUE;

class CObsoleteFrame : public CTestFrame {
  DECLARE_SERIAL(CObsoleteFrame)

 public:
  CReserve* CreateReplacementReserve(const CRect& rect, int nBankPosition, CView*) override {
    auto* f = new CNewerFrame;
    f->SetRect(rect);
    f->m_nBankPosition = nBankPosition;
    return f;
  }
};
IMPLEMENT_SERIAL(CObsoleteFrame, CTestFrame, CReserve::kSchema)

class DocumentArchiveTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    g_boxes.clear();
    g_captions.clear();
    g_betaAnswer = IDYES;
    m_previousBox = SetMessageBoxHook(RecordBox);
  }
  void TearDown() override {
    SetMessageBoxHook(m_previousBox);
    m_other.reset();
    DocumentTest::TearDown();
  }
  CString PathOf(const char* name) const { return CString::FromUtf8((m_root / name).string().c_str()); }
  // A second document to read into; operators read from files work on it.
  CKXDocument& Other() {
    m_other = std::make_unique<CKXDocument>();
    CCopyOperator::s_pDoc = m_other.get();
    return *m_other;
  }
  // A document with a source and a derived entry, palettes, frames on the page and on the master
  // page, pages information, a lock and a statistics population file.
  void Fill() {
    AddSource(5, 4, 10, u"Source");
    CCopyOperator* op = AddDerived({1});
    op->m_nAdd = 7;  // from now on: the entry read back is rebuilt, not stored
    m_doc->m_Palettes[4] = MakePalette(40, 1);
    m_doc->m_Palettes[5] = MakePalette(80, 0);  // not the document's own: not written
    m_doc->m_nPaletteCount = 6;
    auto* frame = new CTestFrame(CRect(20, 30, 220, 180), 1);
    frame->m_nReserveId = 4;
    m_doc->m_Reserves.AddTail(frame);
    auto* master = new CTestFrame(CRect(10, 900, 300, 960));
    master->m_nReserveId = 9;
    m_doc->m_MasterReserves.AddTail(master);
    m_doc->m_nPageCount = 3;
    m_doc->RecalcPageExtent(nullptr);
    m_doc->GetPagesInfo(TRUE)->SetPageName(2, u"Results");
    m_doc->m_bLocked = TRUE;
    m_doc->m_strPassword = u"p4ss";
    m_doc->m_strStatPopulationFile = u"/data/population.txt";
    m_doc->m_nOrientation = 2;
    m_doc->m_nCompressionLevel = 6;
  }
  std::unique_ptr<CKXDocument> m_other;
  PFN_MESSAGE_BOX m_previousBox = nullptr;
};

TEST_F(DocumentArchiveTest, ADocumentComesBackAsSavedAndIsWrittenAgainByteIdentical) {
  Fill();
  const CString first = PathOf("a.qrl"), second = PathOf("b.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(first));
  CKXDocument& back = Other();
  ASSERT_TRUE(back.OnOpenDocument(first));
  EXPECT_TRUE(back.m_bSerializeOK);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(back.m_nFormatVersion, 42);

  ASSERT_EQ(back.m_Bank.GetCount(), 2);
  EXPECT_EQ(back.m_nNextBankId, 3);
  CBankItem* source = back.m_Bank.FindItemById(1);
  CBankItem* derived = back.m_Bank.FindItemById(2);
  ASSERT_TRUE(source && derived && derived->m_pStudiable && derived->m_pOperator);
  EXPECT_EQ(source->m_strName, m_doc->m_Bank.FindItemById(1)->m_strName);
  EXPECT_EQ(derived->m_SourceIds.GetSize(), 1);
  EXPECT_EQ(static_cast<CKXMatrix16*>(derived->m_pStudiable)->GetSamples()[0], 17);  // rebuilt: 10 + 7
  EXPECT_EQ(back.m_pCurrentStudiable, source->m_pStudiable);

  ASSERT_NE(back.m_Palettes[4], nullptr);
  EXPECT_TRUE(back.m_Palettes[4]->IsEqual(m_doc->m_Palettes[4]));
  EXPECT_EQ(back.m_Palettes[5], nullptr);
  EXPECT_EQ(back.m_nPaletteCount, 5);

  ASSERT_EQ(back.m_Reserves.GetCount(), 1);
  ASSERT_EQ(back.m_MasterReserves.GetCount(), 1);
  EXPECT_EQ(back.m_Reserves.GetHead()->GetRect(), CRect(20, 30, 220, 180));
  EXPECT_EQ(back.m_Reserves.GetHead()->m_nBankPosition, 1);
  EXPECT_EQ(back.m_MasterReserves.GetHead()->GetRect(), CRect(10, 900, 300, 960));
  EXPECT_EQ(back.m_nNextReserveId, 5);

  EXPECT_EQ(back.m_nPageCount, 3);
  ASSERT_NE(back.m_pPagesInfo, nullptr);
  EXPECT_EQ(back.m_pPagesInfo->GetPageName(2), CString(u"Results"));
  EXPECT_TRUE(back.m_bLocked);
  EXPECT_EQ(back.m_strPassword, CString(u"p4ss"));
  EXPECT_EQ(back.m_strStatPopulationFile, CString(u"/data/population.txt"));
  EXPECT_EQ(back.m_nOrientation, 2);
  EXPECT_EQ(back.m_nCompressionLevel, 6);
  EXPECT_FALSE(back.IsModified());

  // Studiables are stored in metric units: once read back, the document is written byte-identical.
  const CString third = PathOf("c.qrl");
  ASSERT_TRUE(back.OnSaveDocument(second));
  CKXDocument again;
  ASSERT_TRUE(again.OnOpenDocument(second));
  ASSERT_TRUE(again.OnSaveDocument(third));
  EXPECT_TRUE(ReadAll(second) == ReadAll(third));

  // The thumbnail is page 1 as the document draws it, made without any page view.
  HBITMAP h = ReadDocumentPreview(first);
  ASSERT_NE(h, nullptr);
  BITMAP bm{};
  ::GetObject(h, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, m_doc->m_nPageWidth + 2);
  EXPECT_EQ(bm.bmHeight, m_doc->m_nPageHeight - 4);
  ::DeleteObject(h);
}

// A mask with every point measured but one.
void MarkNotMeasured(CKXMatrix16* m, int x, int y) {
  m->NewMask();
  m->GetMask()->Fill(MASK_MEASURED);
  m->GetMask()->Cell(x, y) = MASK_NOT_MEASURED;
}

// Same size, steps (in mm), samples and non-measured points; for a series, member by member.
void ExpectSameMatrices(const CKXObject* pRead, const CKXObject* pSaved) {
  ASSERT_TRUE(pRead && pSaved);
  std::vector<std::pair<const CKXMatrix16*, const CKXMatrix16*>> pairs;
  if (auto* series = dynamic_cast<const CKXMatrix16Series*>(pSaved)) {
    auto* other = dynamic_cast<const CKXMatrix16Series*>(pRead);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->GetMemberArraySize(), series->GetMemberArraySize());
    EXPECT_EQ(other->m_dSeriesStep, series->m_dSeriesStep);
    for (INT_PTR i = 0; i < series->GetMemberArraySize(); ++i) pairs.push_back({other->GetMember(i), series->GetMember(i)});
  } else {
    pairs.push_back({dynamic_cast<const CKXMatrix16*>(pRead), dynamic_cast<const CKXMatrix16*>(pSaved)});
  }
  for (auto [a, b] : pairs) {
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->m_nx, b->m_nx);
    ASSERT_EQ(a->m_ny, b->m_ny);
    for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) EXPECT_NEAR(a->GetStepMm(axis), b->GetStepMm(axis), 1e-12) << axis;
    EXPECT_TRUE(std::equal(a->GetSamples(), a->GetSamples() + a->GetSampleCount(), b->GetSamples()));
    ASSERT_EQ(a->GetMask() != nullptr, b->GetMask() != nullptr);
    if (a->GetMask()) {
      EXPECT_TRUE(a->GetMask()->IsEqual(b->GetMask()));
    }
  }
}

CKXMatrix16Series* MakeSeries(int nx, int ny, const char16_t* name) {
  auto* s = new CKXMatrix16Series;
  for (int i = 0; i < 3; ++i) s->InsertProfile(i, MakeMatrix(nx, ny, 100 * i, u"M"));
  MarkNotMeasured(s->GetMember(1), 2, 0);
  s->m_dSeriesStep = 0.25;
  s->SetName(name);
  return s;
}

TEST_F(DocumentArchiveTest, EveryKindOfStudiableComesBackAsSavedWithItsDerivedEntry) {
  // Matrices get a derived copy (the test operator copies any matrix); series are sources only.
  struct Kind {
    int nType;
    std::function<CKXObject*()> make;
  };
  const std::vector<Kind> kinds = {
      {STUDIABLE_PROFILE, [] {
         CKXMatrix16* m = MakeMatrix(12, 1, -5, u"Profile");
         MarkNotMeasured(m, 3, 0);
         return m;
       }},
      {STUDIABLE_SURFACE, [] {
         CKXMatrix16* m = MakeMatrix(6, 5, 100, u"Surface");
         MarkNotMeasured(m, 5, 4);
         return m;
       }},
      {STUDIABLE_PROFILE_SERIES, [] { return MakeSeries(10, 1, u"Profiles"); }},
      {STUDIABLE_SURFACE_SERIES, [] { return MakeSeries(4, 3, u"Surfaces"); }},
      {STUDIABLE_DISC, [] {
         std::unique_ptr<CKXMatrix16> m(MakeMatrix(8, 6, 7, u"Disc"));
         auto* d = new CDiscMatrix(*m);
         d->SetStepUnit(AXIS_Y, u"\u00B0");
         d->SetLengthUnit(AXIS_Y, u"\u00B0");
         d->SetStep(AXIS_Y, 60);
         MarkNotMeasured(d, 0, 2);
         return d;
       }},
      {STUDIABLE_BINARY_IMAGE, [] {
         auto* b = new CBinaryMatrix(5, 4);
         b->At(1, 1) = b->At(3, 2) = BINARY_SET;
         b->LabelRegions();
         b->SetName(u"Particles");
         return b;
       }},
  };
  std::vector<int> derivedFrom;  // source id of each derived entry, in bank order after the sources
  for (const Kind& k : kinds) {
    CKXObject* p = k.make();
    ASSERT_EQ(p->GetStudiableType(), k.nType);
    m_doc->AddToBank(nullptr, p, FALSE);
  }
  for (int id = 1; id <= static_cast<int>(kinds.size()); ++id)
    if (dynamic_cast<CKXMatrix16*>(m_doc->m_Bank.FindStudiableById(id))) {
      AddDerived({static_cast<UINT>(id)});
      derivedFrom.push_back(id);
    }

  const CString first = PathOf("kinds.qrl"), second = PathOf("kinds2.qrl"), third = PathOf("kinds3.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(first));
  CKXDocument& back = Other();
  ASSERT_TRUE(back.OnOpenDocument(first));
  EXPECT_TRUE(back.m_bSerializeOK);
  EXPECT_TRUE(g_boxes.empty());
  ASSERT_EQ(back.m_Bank.GetCount(), m_doc->m_Bank.GetCount());
  for (POSITION pos = m_doc->m_Bank.GetHeadPosition(); pos;) {
    const CBankItem* saved = m_doc->m_Bank.GetNext(pos);
    SCOPED_TRACE(CStringA(saved->m_strName).GetString());
    const CBankItem* read = back.m_Bank.FindItemById(saved->m_nId);
    ASSERT_TRUE(read && read->m_pStudiable);
    EXPECT_EQ(read->m_strName, saved->m_strName);
    EXPECT_EQ(read->m_pOperator != nullptr, saved->m_pOperator != nullptr);
    EXPECT_EQ(read->m_pStudiable->GetStudiableType(), saved->m_pStudiable->GetStudiableType());
    EXPECT_EQ(read->m_pStudiable->GetNx(), saved->m_pStudiable->GetNx());
    EXPECT_EQ(read->m_pStudiable->HasNonMeasuredPoints(), saved->m_pStudiable->HasNonMeasuredPoints());
    // Units come back normalised (stored metric): the physical steps are what must not change.
    ExpectSameMatrices(read->m_pStudiable, saved->m_pStudiable);
  }
  for (size_t i = 0; i < derivedFrom.size(); ++i) {
    const CBankItem* derived = back.m_Bank.FindItemById(static_cast<int>(kinds.size() + 1 + i));
    ASSERT_TRUE(derived && derived->m_pOperator);
    ExpectSameMatrices(derived->m_pStudiable, back.m_Bank.FindStudiableById(derivedFrom[i]));
  }

  ASSERT_TRUE(back.OnSaveDocument(second));
  CKXDocument again;
  ASSERT_TRUE(again.OnOpenDocument(second));
  ASSERT_TRUE(again.OnSaveDocument(third));
  EXPECT_TRUE(ReadAll(second) == ReadAll(third));
}

// The two readers of a document file each read with their own item class, in either order: the
// name "CControlItem" stays with the class of the last reader.
TEST_F(DocumentArchiveTest, TheFullReaderAndThePreviewReadOneFileInEitherOrder) {
  Fill();
  const CString path = PathOf("both.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(path));
  CRuntimeClass* const preview = &KXSpecial::CControlItem::classCControlItem;
  for (bool bPreviewFirst : {true, false}) {
    SCOPED_TRACE(bPreviewFirst);
    for (int step = 0; step < 2; ++step) {
      if ((step == 0) == bPreviewFirst) {
        HBITMAP h = ReadDocumentPreview(path);
        ASSERT_NE(h, nullptr);
        ::DeleteObject(h);
        EXPECT_EQ(CRuntimeClass::FromName("CControlItem"), preview);
      } else {
        CKXDocument& doc = Other();
        ASSERT_TRUE(doc.OnOpenDocument(path));
        EXPECT_TRUE(doc.m_bSerializeOK);
        EXPECT_EQ(doc.m_Bank.GetCount(), 2);
        EXPECT_EQ(CRuntimeClass::FromName("CControlItem"), RUNTIME_CLASS(CControlItem));
      }
    }
  }
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(DocumentArchiveTest, AMasterPageFileHoldsOnlyTheMasterPageAndOpensInNormalMode) {
  Fill();
  m_doc->OnMasterPage();
  ASSERT_TRUE(m_doc->m_bMasterPageMode);
  const CString path = PathOf("layout.qpg");
  ASSERT_TRUE(m_doc->OnSaveDocument(path));
  const Bytes contents = ContentsOf(path);
  // No palette, bank or page frame in it: the source's name is nowhere.
  const std::u16string name = u"Source";
  const auto* bytes = reinterpret_cast<const BYTE*>(name.data());
  EXPECT_EQ(std::search(contents.begin(), contents.end(), bytes, bytes + name.size() * 2), contents.end());

  // Opened as a document (the master-page commands read them so too).
  const CString copy = PathOf("layout.qrl");
  std::filesystem::copy_file(std::filesystem::path(CStringA(path).GetString()),
                             std::filesystem::path(CStringA(copy).GetString()));
  CKXDocument& back = Other();
  ASSERT_TRUE(back.OnOpenDocument(copy));
  EXPECT_TRUE(back.m_bSerializeOK);
  EXPECT_FALSE(back.m_bMasterPageMode);
  EXPECT_TRUE(back.m_Reserves.IsEmpty());
  ASSERT_EQ(back.m_MasterReserves.GetCount(), 1);
  EXPECT_EQ(back.m_MasterReserves.GetHead()->GetRect(), CRect(10, 900, 300, 960));
  EXPECT_TRUE(back.m_Bank.IsEmpty());
  EXPECT_EQ(back.m_nNextBankId, 1);
  EXPECT_EQ(back.m_nPageCount, 1);
  EXPECT_EQ(back.m_Palettes[4], nullptr);
}

// Frames saved for a printer page half as wide come back twice as wide; frames without ids are
// numbered in list order.
TEST_F(DocumentArchiveTest, FramesFollowThePrinterPageAndGetIdsWhenTheyHaveNone) {
  ASSERT_TRUE(m_doc->OnNewDocument());
  for (int x : {20, 100}) {
    auto* f = new CTestFrame(CRect(x, 30, x + 60, 180));
    f->m_nReserveId = 0;
    m_doc->m_Reserves.AddTail(f);
  }
  const CSize printer = m_doc->m_sizePrinterPage;
  ASSERT_GT(printer.cx, 0);
  m_doc->m_sizePrinterPage = CSize(printer.cx / 2, printer.cy);
  const CString path = PathOf("narrow.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(path));
  CKXDocument& back = Other();
  ASSERT_TRUE(back.OnOpenDocument(path));
  ASSERT_EQ(back.m_sizePrinterPage, printer);
  ASSERT_EQ(back.m_Reserves.GetCount(), 2);
  const double scale = double(back.m_nPageWidth) / int(double(back.m_nPageWidth) * (printer.cx / 2) / printer.cx);
  const CReserve* first = back.m_Reserves.GetHead();
  const CReserve* second = back.m_Reserves.GetTail();
  EXPECT_NEAR(first->GetRect().left, 20 * scale, 1.0);
  EXPECT_NEAR(second->GetRect().right, 160 * scale, 1.0);
  EXPECT_EQ(first->GetRect().top, 30);
  EXPECT_EQ(first->m_nReserveId, 1);
  EXPECT_EQ(second->m_nReserveId, 2);
  EXPECT_EQ(back.m_nNextReserveId, 3);
}

// Frames of obsolete classes are replaced on reading, on both pages, with new ids and their
// settings; one whose replacement cannot be initialised stays.
TEST_F(DocumentArchiveTest, ObsoleteFramesAreReplacedWhenTheirReplacementStarts) {
  auto* obsolete = new CObsoleteFrame;
  obsolete->SetRect(CRect(10, 20, 110, 120));
  obsolete->m_nReserveId = 3;
  m_doc->m_Reserves.AddTail(obsolete);
  auto* kept = new CTestFrame(CRect(200, 20, 300, 120));
  kept->m_nReserveId = 5;
  m_doc->m_Reserves.AddTail(kept);
  m_doc->m_MasterReserves.AddTail(new CObsoleteFrame);
  const CString path = PathOf("obsolete.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(path));
  for (BOOL bInitOk : {TRUE, FALSE}) {
    SCOPED_TRACE(bInitOk);
    g_settings.clear();
    CNewerFrame::s_bInitOk = bInitOk;
    CKXDocument& back = Other();
    ASSERT_TRUE(back.OnOpenDocument(path));
    ASSERT_EQ(back.m_Reserves.GetCount(), 2);
    ASSERT_EQ(back.m_MasterReserves.GetCount(), 1);
    CReserve* page = back.m_Reserves.GetHead();
    CReserve* master = back.m_MasterReserves.GetHead();
    EXPECT_EQ(page->IsKindOf(RUNTIME_CLASS(CNewerFrame)), bInitOk);
    EXPECT_EQ(master->IsKindOf(RUNTIME_CLASS(CNewerFrame)), bInitOk);
    EXPECT_EQ(page->GetRect(), CRect(10, 20, 110, 120));
    EXPECT_EQ(page->m_nReserveId, bInitOk ? 6 : 3);
    EXPECT_EQ(back.m_Reserves.GetTail()->m_nReserveId, 5);
    // Replaced frames are not what the file holds: closing must offer to save them.
    EXPECT_EQ(back.IsModified(), bInitOk);
    const std::vector<CString> once = {u"Memo", u"Default", u"-Default"};
    std::vector<CString> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(g_settings, twice);
  }
  CNewerFrame::s_bInitOk = TRUE;
}

// An archive of format version v, built by hand: an empty document with a statistics file where
// the version has one.
Bytes ArchiveOfVersion(int v, const char16_t* signature, BOOL bScreen = FALSE, DWORD nMajor = 4, DWORD nBuild = 4000) {
  B b;
  b.u32(0).wide(signature);
  if (v >= 42) {
    CImage thumbnail;
    thumbnail.Create(4, 3, 32);
    b.bytes(objects_test::Store([&](CArchive& ar) { SerializePreviewImage(ar, thumbnail, Gdiplus::ImageFormatJPEG); }));
  }
  if (v >= 16) b.u32(3);
  if (v >= 9) b.u32(nMajor).u32(1).u32(0).u32(nBuild);
  if (v >= 15) b.u32(bScreen ? 1 : 0);
  if (v >= 41 || (v >= 15 && bScreen)) b.u32(700).u32(1000);
  b.u32(2).u32(0);  // pages, master-page flag
  if (v >= 5) b.u32(0).u32(0).zeros(56);
  if (v >= 4) b.u16(2);
  if (v >= 7) b.u32(1).u32(1).wide(u"");
  b.u32(1).u32(0).u16(0);  // bank id counter, palettes, bank
  if (v >= 40) b.wide(u"stat.txt");
  b.u16(0).u16(0);  // frame lists
  if (v >= 17) b.u32(0);
  return b.v;
}

CString SignatureOf(int v) { return DocumentSignatureOfVersion(v); }

TEST_F(DocumentArchiveTest, ArchivesOfEveryVersionOpenWithTheirFields) {
  for (int v : {1, 2, 4, 5, 7, 9, 15, 16, 17, 19, 40, 41, 42}) {
    SCOPED_TRACE(v);
    const CString sig = SignatureOf(v);
    const Bytes bytes = ArchiveOfVersion(v, sig.GetString());
    const CString path = PathOf("old.qrl");
    WriteAll(path, bytes.data(), bytes.size());  // a flat file: read as the document stream
    CKXDocument& doc = Other();
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(doc.m_bSerializeOK);
    EXPECT_EQ(doc.m_nPageCount, 2);
    EXPECT_EQ(doc.m_nCompressionLevel, v >= 16 ? 3 : 0);
    EXPECT_EQ(doc.m_nOrientation, v >= 4 ? 2 : 1);
    EXPECT_EQ(doc.m_bLocked, v >= 7);
    EXPECT_EQ(doc.m_strStatPopulationFile, v >= 40 ? CString(u"stat.txt") : CString());
    EXPECT_EQ(doc.m_sizeStoredPage, v >= 41 ? CSize(700, 1000) : CSize(-1, -1));
    EXPECT_EQ(doc.m_nFormatVersion, 42);
    EXPECT_TRUE(g_boxes.empty());
  }
}

// A document is outside input: the population file it names is imported again on opening, but the
// values table goes only beside that definition file, never through a link at the table's name.
TEST_F(DocumentArchiveTest, OpeningWritesThePopulationTableOnlyBesideItsDefinitionFile) {
  const CString member = PathOf("member.qrl");
  std::ofstream(member.ToUtf8()) << "doc";
  m_doc->m_pResultManager->AddResult(1, u"Sa", u"um", 1.5, u"");
  ASSERT_TRUE(m_doc->m_pResultManager->WriteResultsForStatistics(GetDocumentResultsFileName(member)));
  TStatFileGroupList groups;
  groups.push_back(std::make_unique<TStatFileGroup>());
  groups[0]->m_strName = u"Lot";
  groups[0]->m_Files.AddTail(member);
  const CString definition = PathOf("pop.sts");
  ASSERT_TRUE(WriteStatisticsDefinitionFile(definition, groups, *m_doc->m_pResultManager));
  const std::filesystem::path values = m_root / "pop_values.txt", outside = m_root / "outside.txt";
  m_doc->m_strStatPopulationFile = definition;
  const CString path = PathOf("with-population.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(path));
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link at the table's name" : "free name");
    std::filesystem::remove(values);
    std::ofstream(outside) << "keep";
    if (link) std::filesystem::create_symlink(outside, values);
    CKXDocument& back = Other();
    ASSERT_TRUE(back.OnOpenDocument(path));
    EXPECT_TRUE(back.m_pResultManager->IsStatisticsLoaded());
    EXPECT_EQ(ReadAll(PathOf("outside.txt")), "keep");
    EXPECT_EQ(std::filesystem::is_symlink(values), link);
    if (!link) {
      EXPECT_GT(std::filesystem::file_size(values), 0u);
    }
  }
}

TEST_F(DocumentArchiveTest, SignaturesOfNoVersionAreRefusedAndTheDocumentIsReset) {
  // A text file named as a document has no signature of ours either.
  const std::string text = "Sample,Height\n1,0.25\n2,0.5\n";
  std::vector<Bytes> files{Bytes(text.begin(), text.end())};
  for (const char16_t* sig : {u"ARVELO QUINT DOCUMENT 18", u"ARVELO QUINT DOCUMENT 43", u"arvelo quint document 42"})
    files.push_back(ArchiveOfVersion(42, sig));
  for (const Bytes& bytes : files) {
    SCOPED_TRACE(std::string(bytes.begin(), bytes.begin() + 12));
    g_boxes.clear();
    const CString path = PathOf("later.qrl");
    WriteAll(path, bytes.data(), bytes.size());
    CKXDocument& doc = Other();
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_EQ(g_boxes, std::vector<UINT>{IDS_DOCUMENT_TOO_RECENT});
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    EXPECT_EQ(doc.m_nPageCount, 1);
    EXPECT_EQ(doc.m_nFormatVersion, 42);
  }
}

// A FIFO, a socket or a folder under a document's name is refused at once, by name: the FIFO held the
// open for good.
TEST_F(DocumentArchiveTest, OnlyRegularFilesOpenAsDocuments) {
  const CString fifo = PathOf("pipe.qrl"), socketPath = PathOf("socket.qrl"), folder = PathOf("folder.qrl");
  ASSERT_EQ(::mkfifo(fifo.ToUtf8().c_str(), 0600), 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.ToUtf8().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::filesystem::create_directory(folder.ToUtf8());
  for (const CString& path : {fifo, socketPath, folder}) {
    g_texts.clear();
    CKXDocument& doc = Other();
    EXPECT_FALSE(doc.OnOpenDocument(path)) << path;
    ASSERT_EQ(g_texts.size(), 1u) << path;
    EXPECT_EQ(g_texts[0], path + u" is not a regular file.");
    EXPECT_TRUE(doc.GetPathName().IsEmpty());
    // The storage layer alone does not wait on it either.
    std::unique_ptr<CStorageReader> storage;
    EXPECT_TRUE(FAILED(CStorageReader::Open(path, storage))) << path;
    EXPECT_NE(StgIsStorageFile(path), S_OK) << path;
  }
  ::close(s);
}

TEST_F(DocumentArchiveTest, OnlyBuildsBeforeTheFirstReleaseOfVersion4AskAndNoStopsSilently) {
  struct Case {
    DWORD nMajor, nBuild;
    int nAnswer;
    bool bAsked, bLoaded;
  };
  for (const Case& c : {Case{4, 3637, IDYES, true, true}, Case{4, 3637, IDNO, true, false},
                        Case{4, 3638, IDNO, false, true}, Case{5, 100, IDNO, false, true}}) {
    SCOPED_TRACE(c.nBuild);
    g_boxes.clear();
    g_betaAnswer = c.nAnswer;
    g_captions.clear();
    CTestWindows windows;
    windows.m_strVersion = u"Quorlands 4.2.1";
    WindowsScope scope(&windows);
    const Bytes bytes = ArchiveOfVersion(42, SignatureOf(42).GetString(), FALSE, c.nMajor, c.nBuild);
    const CString path = PathOf("beta.qrl");
    WriteAll(path, bytes.data(), bytes.size());
    CKXDocument& doc = Other();
    EXPECT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(doc.m_bSerializeOK, c.bLoaded);
    // No message follows a refusal.
    EXPECT_EQ(g_boxes, c.bAsked ? std::vector<UINT>{IDS_DOCUMENT_BETA_VERSION} : std::vector<UINT>{});
    EXPECT_EQ(g_captions, c.bAsked ? std::vector<CString>{u"Quorlands 4.2.1"} : std::vector<CString>{});
  }
  EXPECT_TRUE(GetMessageBoxCaption().IsEmpty());
}

// Opening with the operators' dialogs (with or without substitution) changes the document even when
// the lock turned it into a plain open; a plain open does not. The open mode is at rest afterwards.
TEST_F(DocumentArchiveTest, OpensWithOperatorDialogsMarkTheDocumentModified) {
  struct Case {
    int nVersion;  // 7 and later files are locked
    int nMode;
    bool bModified;
  };
  for (const Case& c : {Case{5, OPEN_PLAIN, false}, Case{42, OPEN_PLAIN, false}, Case{5, OPEN_DIALOGS, true},
                        Case{42, OPEN_DIALOGS, true}}) {
    SCOPED_TRACE(testing::Message() << c.nVersion << " mode " << c.nMode);
    const Bytes bytes = ArchiveOfVersion(c.nVersion, SignatureOf(c.nVersion).GetString());
    const CString path = PathOf("modes.qrl");
    WriteAll(path, bytes.data(), bytes.size());
    CKXDocument& doc = Other();
    doc.m_nOpenMode = c.nMode;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_TRUE(doc.m_bSerializeOK);
    EXPECT_EQ(doc.IsModified(), c.bModified);
    EXPECT_EQ(doc.m_nOpenMode, OPEN_PLAIN);
  }
}

// The page view takes the interface the file was saved in when it differs from the application's;
// files older than the flag leave it alone.
TEST_F(DocumentArchiveTest, OpeningSwitchesTheViewToTheFilesInterface) {
  struct Case {
    int nVersion;
    BOOL bFileScreen, bAppScreen;
    const char* calls;
  };
  for (const Case& c : {Case{42, TRUE, FALSE, "S"}, Case{42, FALSE, TRUE, "D"}, Case{42, TRUE, TRUE, ""},
                        Case{42, FALSE, FALSE, ""}, Case{15, TRUE, FALSE, "S"}, Case{9, FALSE, TRUE, ""}}) {
    SCOPED_TRACE(testing::Message() << c.nVersion << " file " << c.bFileScreen << " app " << c.bAppScreen);
    CTestWindows windows;
    windows.m_pView = &m_view;
    windows.m_bScreen = c.bAppScreen;
    WindowsScope scope(&windows);
    const Bytes bytes = ArchiveOfVersion(c.nVersion, SignatureOf(c.nVersion).GetString(), c.bFileScreen);
    const CString path = PathOf("screen.qrl");
    WriteAll(path, bytes.data(), bytes.size());
    CKXDocument& doc = Other();
    ASSERT_TRUE(doc.OnOpenDocument(path));
    EXPECT_EQ(windows.m_calls, c.calls);
  }
}

// A template whose studiables all came from its substitutes shows the first one in the study of its
// kind; a template that brought its own studiables gets none.
class CFillingDocument : public CKXDocument {
 public:
  BOOL SubstituteStudiables(BOOL) override {
    if (m_pFill) AddToBank(nullptr, std::exchange(m_pFill, nullptr), TRUE);
    return TRUE;
  }
  CKXObject* m_pFill = nullptr;
};

TEST_F(DocumentArchiveTest, ATemplateFilledBySubstitutesGetsTheDefaultStudyOfItsFirstStudiable) {
  struct Case {
    const char* name;
    std::function<CKXObject*()> make;
    UINT nCommand;
  };
  const Case cases[] = {
      {"surface", [] { return MakeMatrix(4, 3); }, ID_STUDIES_PSEUDO_COLOR},
      {"profile", [] { return MakeMatrix(6, 1); }, ID_STUDIES_PROFILE},
      {"binary", [] { return new CBinaryMatrix(4, 4); }, ID_STUDIES_BINARY_IMAGE},
      {"disc", [] { return new CDiscMatrix(4, 4); }, ID_STUDIES_DISC_IMAGE},
  };
  const Bytes bytes = ArchiveOfVersion(5, SignatureOf(5).GetString());  // an empty bank, not locked
  const CString path = PathOf("template.qrl");
  WriteAll(path, bytes.data(), bytes.size());
  // The study made becomes the view's current frame; it ends up recorded, inactive, with the
  // toolbar rebuilt for the view.
  class CStudyWindows : public CTestWindows {
   public:
    CReserve* GetCurrentReserve(CView*) override { return &m_frame; }
    void SetLastActiveReserve(CView*, CReserve* r) override { m_pLast = r; }
    void UpdateToolBarForReserve(CView*) override { ++m_nToolBars; }
    CTestFrame m_frame;
    CReserve* m_pLast = nullptr;
    int m_nToolBars = 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CStudyWindows windows;
    windows.m_pView = &m_view;
    windows.m_frame.m_bActive = TRUE;
    WindowsScope scope(&windows);
    CFillingDocument doc;
    doc.m_pFill = c.make();
    doc.m_nOpenMode = OPEN_TEMPLATE;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_TRUE(doc.m_bSerializeOK);
    ASSERT_EQ(doc.m_Bank.GetCount(), 1);
    EXPECT_EQ(windows.m_studies, (std::vector<std::pair<UINT, int>>{{c.nCommand, 0}}));
    EXPECT_EQ(windows.m_pLast, &windows.m_frame);
    EXPECT_FALSE(windows.m_frame.m_bActive);
    EXPECT_EQ(windows.m_nToolBars, 1);
  }
  // The saved document brings a studiable of its own: no study is added.
  AddSource();
  const CString own = PathOf("own.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(own));
  CTestWindows windows;
  windows.m_pView = &m_view;
  WindowsScope scope(&windows);
  CFillingDocument doc;
  doc.m_nOpenMode = OPEN_TEMPLATE;
  ASSERT_TRUE(doc.OnOpenDocument(own));
  EXPECT_TRUE(windows.m_studies.empty());
}

TEST_F(DocumentArchiveTest, AFailedRebuildKeepsTheSourcesAndSaysSo) {
  AddSource(4, 4, 0, u"Source");
  CCopyOperator* op = AddDerived({1});
  op->m_bRunOk = FALSE;  // stored with the operator: its rebuild fails
  // Stored without a kind, no placeholder can stand in for its result.
  CBankItem* derived = m_doc->m_Bank.FindItemById(2);
  CKXObject* result = derived->m_pStudiable;
  derived->m_pStudiable = nullptr;
  const CString path = PathOf("replay.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(path));
  derived->m_pStudiable = result;
  CKXDocument& doc = Other();
  EXPECT_TRUE(doc.OnOpenDocument(path));
  EXPECT_FALSE(doc.m_bSerializeOK);
  EXPECT_TRUE(doc.IsModified());
  ASSERT_EQ(doc.m_Bank.GetCount(), 1);
  EXPECT_NE(doc.m_Bank.GetHead()->m_pStudiable, nullptr);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), IDS_OPERATORS_REPLAY_ERROR);
}

TEST_F(DocumentArchiveTest, AFailedStoreSaysSoAndLeavesNoFile) {
  class CUnwritable : public CTestFrame {
   public:
    void Serialize(CArchive& ar) override {
      if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::genericException);
    }
  };
  m_doc->m_MasterReserves.AddTail(new CUnwritable);
  EXPECT_FALSE(m_doc->OnSaveDocument(PathOf("never.qrl")));
  EXPECT_EQ(g_boxes, std::vector<UINT>{IDS_DOCUMENT_STORE_ERROR});
  EXPECT_FALSE(std::filesystem::exists(m_root / "never.qrl"));
}

// Every cut of a saved document opens or is refused, with at most one message and no change to the
// file; cuts in the frames keep the bank, with the message of the list being read.
TEST_F(DocumentArchiveTest, CutDocumentsOpenWhatTheyCanWithTheMessageOfTheirStage) {
  Fill();
  // A small page keeps the thumbnail, read as one block, short.
  m_doc->m_nPageWidth = 24;
  m_doc->m_nPageHeight = 20;
  const CString saved = PathOf("whole.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(saved));
  const Bytes whole = ContentsOf(saved);
  ASSERT_GT(whole.size(), 400u);
  std::map<UINT, int> seen;
  const CString path = PathOf("cut.qrl");
  // Every offset of the head, then a stride through the rest (each object spans more than it).
  // One document opens them all, as the program's single document does.
  CKXDocument& doc = Other();
  for (size_t n = 0; n < whole.size(); n += n < 120 ? 1 : 11) {
    g_boxes.clear();
    WriteAll(path, whole.data(), n);
    const std::string before = ReadAll(path);
    const BOOL bOpened = doc.OnOpenDocument(path);
    EXPECT_EQ(ReadAll(path), before) << n;
    // Without its whole head (items, signature and the rest up to the lock) a file is no document.
    if (n < 56) {
      EXPECT_FALSE(bOpened) << n;
    }
    if (!bOpened) continue;
    EXPECT_FALSE(doc.m_bSerializeOK) << n;
    ASSERT_LE(g_boxes.size(), 2u) << n;  // a frame list may also report a dropped frame
    if (!g_boxes.empty()) ++seen[g_boxes.back()];
    // Whatever was read of the bank is whole: sources with their studiables.
    for (POSITION pos = doc.m_Bank.GetHeadPosition(); pos;) EXPECT_NE(doc.m_Bank.GetNext(pos)->m_pStudiable, nullptr);
  }
  for (UINT id : {IDS_DOCUMENT_LOAD_ERROR, IDS_BANK_LOAD_ERROR, IDS_RESERVES_LOAD_ERROR, IDS_MASTER_RESERVES_LOAD_ERROR,
                  IDS_UNDEFINED_OPERATION_ERROR})
    EXPECT_GT(seen[id], 0) << id;
}

// The macro's entries 1 (source), 2 (from 1) and 3 (from 2) merged into a document of five entries
// whose current studiable is entry 4 become entries 6 (from 4) and 7 (from 6).
TEST_F(DocumentArchiveTest, AMiniMacroMergesAfterTheBankOnTheCurrentStudiable) {
  AddSource(4, 4, 0, u"Placeholder");
  AddDerived({1});
  AddDerived({2});
  m_doc->m_Palettes[4] = MakePalette(90, 1);
  const CString macro = PathOf("macro.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(macro));

  CKXDocument& doc = Other();
  doc.OnNewDocument();
  for (int i = 0; i < 5; ++i) doc.AddToBank(nullptr, MakeMatrix(4, 4, 100 * (i + 1)), FALSE);
  doc.m_pCurrentStudiable = doc.m_Bank.FindStudiableById(4);
  doc.m_nOpenMode = OPEN_MERGE;
  ASSERT_TRUE(doc.OnOpenDocument(macro));
  doc.m_nOpenMode = OPEN_PLAIN;
  EXPECT_TRUE(doc.m_bSerializeOK);
  ASSERT_EQ(doc.m_Bank.GetCount(), 7);
  CBankItem* six = doc.m_Bank.FindItemById(6);
  CBankItem* seven = doc.m_Bank.FindItemById(7);
  ASSERT_TRUE(six && seven);
  ASSERT_EQ(six->m_SourceIds.GetSize(), 1);
  ASSERT_EQ(seven->m_SourceIds.GetSize(), 1);
  EXPECT_EQ(six->m_SourceIds[0], 4u);
  EXPECT_EQ(seven->m_SourceIds[0], 6u);
  ASSERT_NE(seven->m_pStudiable, nullptr);
  EXPECT_EQ(static_cast<CKXMatrix16*>(seven->m_pStudiable)->GetSamples()[0], 400);
  // The macro's palette takes the first free slot; merged again, an equal palette is not added twice.
  const int palettes = doc.m_nPaletteCount;
  ASSERT_NE(doc.m_Palettes[palettes - 1], nullptr);
  EXPECT_TRUE(doc.m_Palettes[palettes - 1]->IsEqual(m_doc->m_Palettes[4]));
  doc.m_nOpenMode = OPEN_MERGE;
  ASSERT_TRUE(doc.OnOpenDocument(macro));
  doc.m_nOpenMode = OPEN_PLAIN;
  EXPECT_EQ(doc.m_nPaletteCount, palettes);
  EXPECT_EQ(doc.m_Bank.GetCount(), 9);
}

// A landscape document turns the application's portrait printer and the page it prints on.
TEST_F(DocumentArchiveTest, TheOrientationReadTurnsTheDefaultPrinter) {
  DEVMODE portrait{};
  portrait.dmOrientation = 1;
  portrait.dmPaperSize = 9;
  SetDefaultPrinter(u"Office printer", &portrait);
  const Bytes bytes = ArchiveOfVersion(42, SignatureOf(42).GetString());  // orientation 2
  const CString path = PathOf("landscape.qrl");
  WriteAll(path, bytes.data(), bytes.size());
  CKXDocument& doc = Other();
  ASSERT_TRUE(doc.OnNewDocument());
  const CSize before = doc.m_sizePrinterPage;
  ASSERT_TRUE(doc.OnOpenDocument(path));
  CString device;
  DEVMODE now{};
  ASSERT_TRUE(GetDefaultPrinter(device, now));
  SetDefaultPrinter(nullptr, nullptr);
  EXPECT_EQ(now.dmOrientation, 2);
  EXPECT_EQ(doc.m_nOrientation, 2);
  EXPECT_EQ(doc.m_sizePrinterPage, CSize(before.cy, before.cx));
}

}  // namespace document_archive_test

namespace document_archive_test {

Bytes Words(const std::vector<LONG>& v) {
  Bytes b;
  for (LONG x : v)
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<BYTE>(static_cast<DWORD>(x) >> (8 * k)));
  return b;
}

// Where the first run of 32-bit words begins in the archive (its size when absent).
size_t OffsetOfWords(const Bytes& bytes, const std::vector<LONG>& words) {
  const Bytes w = Words(words);
  return static_cast<size_t>(std::search(bytes.begin(), bytes.end(), w.begin(), w.end()) - bytes.begin());
}

// The archive with the first run of 32-bit words `from` replaced by `to` (empty when absent).
Bytes WithWords(Bytes bytes, const std::vector<LONG>& from, const std::vector<LONG>& to) {
  const size_t at = OffsetOfWords(bytes, from);
  if (at == bytes.size()) return {};
  const Bytes t = Words(to);
  std::copy(t.begin(), t.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  return bytes;
}

// One frame whose rectangle, borders and id are words easy to find in the archive.
const std::vector<LONG> kFrameRect = {1111, 2222, 3333, 4444, 1108, 2219, 3336, 4447, 1114, 2225, 3330, 4441};
constexpr LONG kFrameId = 5555;
constexpr LONG kBound = kMaxDocumentCoordinate;

// The saved frame with its rectangle words (frame, outer, inner) and its id replaced; empty when
// they are not found.
Bytes WithFrame(const Bytes& saved, LONG nId, const std::vector<LONG>& rect) {
  std::vector<LONG> words = kFrameRect;
  std::copy(rect.begin(), rect.end(), words.begin());
  const Bytes framed = WithWords(saved, kFrameRect, words);
  return framed.empty() ? framed : WithWords(framed, {kFrameId}, {nId});
}

class HostileDocumentTest : public DocumentArchiveTest {
 protected:
  // The archive of a document holding the frame, with the page and printer page given.
  Bytes SavedFrame(CSize printer) {
    EXPECT_TRUE(m_doc->OnNewDocument());
    AddSource();
    auto* f = new CTestFrame(CRect(1111, 2222, 3333, 4444));
    f->m_nReserveId = kFrameId;
    m_doc->m_Reserves.AddTail(f);
    m_doc->m_sizePrinterPage = printer;
    m_doc->m_nPageWidth = 24;
    m_doc->m_nPageHeight = 20;
    const CString path = PathOf("frame.qrl");
    EXPECT_TRUE(m_doc->OnSaveDocument(path));
    return ContentsOf(path);
  }
  // Opens the archive as a file; the file is left as it was.
  BOOL Open(CKXDocument& doc, const Bytes& bytes) {
    const CString path = PathOf("hostile.qrl");
    WriteAll(path, bytes.data(), bytes.size());
    const std::string before = ReadAll(path);
    const BOOL bOpened = doc.OnOpenDocument(path);
    EXPECT_EQ(ReadAll(path), before);
    return bOpened;
  }
  static void ExpectWithinBounds(const CKXDocument& doc) {
    for (POSITION pos = doc.m_Reserves.GetHeadPosition(); pos;) {
      const CRect r = doc.m_Reserves.GetNext(pos)->GetRect();
      for (LONG v : {r.left, r.top, r.right, r.bottom}) {
        EXPECT_GE(v, -kBound);
        EXPECT_LE(v, kBound);
      }
    }
  }
};

// Frame coordinates near the int range and ids that leave no next id are archive errors of the
// frame list; frames at the bounds open, and the next id follows the largest.
TEST_F(HostileDocumentTest, FrameCoordinatesAndIdsBeyondTheBoundsAreArchiveErrors) {
  const Bytes saved = SavedFrame(m_doc->m_sizePrinterPage);
  struct Case {
    const char* what;
    LONG nId;
    std::vector<LONG> rect;  // frame, then outer and inner borders
    bool bOpens;
  };
  const Case cases[] = {
      {"at the bounds", kMaxFrameId, {-kBound, -kBound, kBound, kBound}, true},
      {"stored borders at the int limit are not used", kMaxFrameId,
       {-kBound, -kBound, kBound, kBound, INT_MIN, INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MIN, INT_MIN}, true},
      {"id at the int limit", INT_MAX, {1, 2, 30, 40}, false},
      {"id past its bound", kMaxFrameId + 1, {1, 2, 30, 40}, false},
      {"id below 0", -1, {1, 2, 30, 40}, false},
      {"id at the int minimum", INT_MIN, {1, 2, 30, 40}, false},
      {"rectangle across the int range", 1, {INT_MIN, 2, INT_MAX, 40}, false},
      {"right past the bound", 1, {1, 2, kBound + 1, 40}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_boxes.clear();
    const Bytes bytes = WithFrame(saved, c.nId, c.rect);
    ASSERT_FALSE(bytes.empty());
    CKXDocument& doc = Other();
    ASSERT_TRUE(Open(doc, bytes));
    EXPECT_EQ(bool(doc.m_bSerializeOK), c.bOpens);
    if (c.bOpens) {
      ASSERT_EQ(doc.m_Reserves.GetCount(), 1);
      EXPECT_EQ(doc.m_Reserves.GetHead()->GetRect(), CRect(-kBound, -kBound, kBound, kBound));
      EXPECT_EQ(doc.m_nNextReserveId, kMaxFrameId + 1);
    } else {
      EXPECT_EQ(g_boxes, std::vector<UINT>({IDS_RESERVES_LOAD_ERROR}));
      EXPECT_TRUE(doc.m_Reserves.IsEmpty());
    }
  }
}

// A head naming a page beyond ten metres (printer page in millimetres, stored page in page units)
// makes no document: the open fails and nothing is kept of it.
TEST_F(HostileDocumentTest, PageSizesBeyondAFewMetresAreNoDocument) {
  const Bytes saved = SavedFrame(CSize(187, 271));
  // stored page, page count, master-page flag, printer page
  const std::vector<LONG> head = {24, 20, 1, 0, 187, 271};
  for (size_t at : {size_t(1), size_t(4)}) {
    for (LONG bad : {LONG(40000), INT_MAX, LONG(-5)}) {
      SCOPED_TRACE(testing::Message() << at << " -> " << bad);
      std::vector<LONG> words = head;
      words[at] = bad;
      const Bytes bytes = WithWords(saved, head, words);
      ASSERT_FALSE(bytes.empty());
      CKXDocument& doc = Other();
      EXPECT_FALSE(Open(doc, bytes));
      EXPECT_TRUE(doc.m_Reserves.IsEmpty());
    }
  }
  // ten metres still open
  CKXDocument& doc = Other();
  EXPECT_TRUE(Open(doc, WithWords(saved, head, {24, 20, 1, 0, 10000, 10000})));
  EXPECT_TRUE(doc.m_bSerializeOK);
}

// Frames at the bounds rescaled fifty times larger (a printer page of another size), or from a
// small stored page in the production screen interface, saturate at the bounds.
TEST_F(HostileDocumentTest, RescaledFramesSaturateAtTheBounds) {
  ASSERT_TRUE(m_doc->OnNewDocument());
  const CSize printer = m_doc->m_sizePrinterPage;
  ASSERT_GT(printer.cx, 100);
  const std::vector<LONG> atBounds = {-kBound, -kBound, kBound, kBound};
  const Bytes small = WithFrame(SavedFrame(CSize(printer.cx / 50, printer.cy / 50)), 1, atBounds);
  ASSERT_FALSE(small.empty());
  {
    CKXDocument& doc = Other();
    ASSERT_TRUE(Open(doc, small));
    EXPECT_TRUE(doc.m_bSerializeOK);
    ASSERT_EQ(doc.m_Reserves.GetCount(), 1);
    EXPECT_EQ(doc.m_Reserves.GetHead()->GetRect(), CRect(-kBound, -kBound, kBound, kBound));
  }
  CTestWindows windows;
  windows.m_pView = &m_view;
  windows.m_bScreen = TRUE;
  windows.m_nKind = 5;
  windows.m_client = CRect(0, 0, 800, 600);
  WindowsScope scope(&windows);
  CKXDocument& doc = Other();
  ASSERT_TRUE(Open(doc, WithFrame(SavedFrame(printer), 1, atBounds)));
  ASSERT_EQ(doc.m_Reserves.GetCount(), 1);
  EXPECT_EQ(doc.m_Reserves.GetHead()->GetRect(), CRect(-kBound, -kBound, kBound, kBound));
}

// A mini-macro whose frame spans the whole coordinate range, merged again and again below the
// frames of an open document: the frames stay within the bounds, and so does the document's height.
TEST_F(HostileDocumentTest, FramesMergedFromAHostileMacroStayWithinTheBounds) {
  const Bytes macro = WithFrame(SavedFrame(m_doc->m_sizePrinterPage), 1, {-kBound, -kBound, kBound, kBound});
  ASSERT_FALSE(macro.empty());
  CKXDocument& doc = Other();
  ASSERT_TRUE(doc.OnNewDocument());
  doc.m_Reserves.AddTail(new CTestFrame(CRect(10, 10, 200, 300)));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    doc.m_nOpenMode = OPEN_MERGE;
    EXPECT_TRUE(Open(doc, macro));
    doc.m_nOpenMode = OPEN_PLAIN;
    EXPECT_EQ(doc.m_Reserves.GetCount(), i + 2);
    ExpectWithinBounds(doc);
    EXPECT_LE(static_cast<long long>(doc.m_nPageHeight) * doc.m_nPageCount, kBound);
  }
  EXPECT_EQ(doc.m_Reserves.GetHead()->GetRect(), CRect(10, 10, 200, 300));
  // a macro that fails in its bank, before its frames, moves none of the document's
  const size_t nHead = OffsetOfWords(macro, {24, 20, 1, 0}), nFrame = OffsetOfWords(macro, {-kBound, -kBound, kBound});
  ASSERT_LT(nHead, nFrame);
  ASSERT_LT(nFrame, macro.size());
  std::vector<CRect> before;
  for (POSITION pos = doc.m_Reserves.GetHeadPosition(); pos;) before.push_back(doc.m_Reserves.GetNext(pos)->GetRect());
  doc.m_nOpenMode = OPEN_MERGE;
  g_boxes.clear();
  Open(doc, Bytes(macro.begin(), macro.begin() + static_cast<std::ptrdiff_t>((nHead + nFrame) / 2)));
  EXPECT_EQ(g_boxes, std::vector<UINT>({IDS_BANK_LOAD_ERROR}));
  doc.m_nOpenMode = OPEN_PLAIN;
  std::vector<CRect> after;
  for (POSITION pos = doc.m_Reserves.GetHeadPosition(); pos;) after.push_back(doc.m_Reserves.GetNext(pos)->GetRect());
  EXPECT_EQ(after, before);
}

// Many blocks, each inflating within its own bound, together past what a load may unpack: the
// reading stops at the block that passes it, before that block is made, and says why. A caller's
// tighter budget stands in for the load's own, whose bound is too large to reach in a test.
TEST_F(HostileDocumentTest, BlocksThatTogetherUnpackPastTheLoadsBoundAreRefused) {
  ASSERT_TRUE(m_doc->OnNewDocument());
  constexpr int kSide = 256, kSurfaces = 24;
  for (int i = 0; i < kSurfaces; ++i) {
    CKXMatrix16* m = AddSource(kSide, kSide, 0, u"Surface");
    std::fill_n(m->GetSamples(), m->GetSampleCount(), LONG(i));  // flat: each block inflates a lot
  }
  m_doc->m_nCompressionLevel = 9;
  const CString path = PathOf("blocks.qrl");
  ASSERT_TRUE(m_doc->OnSaveDocument(path));
  const ULONGLONG nSamples = ULONGLONG(kSurfaces) * kSide * kSide * sizeof(LONG);
  ASSERT_LT(ReadAll(path).size() * 8, nSamples);  // the blocks inflate, each within its bound
  struct Case {
    const char* what;
    ULONGLONG nMax;
    bool bRead;
  };
  const Case cases[] = {
      {"a bound above all its blocks", 2 * nSamples, true},
      {"a bound of a quarter of its blocks", nSamples / 4, false},
      {"a bound below its first block", 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_texts.clear();
    CKXDocument& doc = Other();
    CLoadBudget budget(c.nMax, CLoadBudget::READS_PER_INPUT_BYTE, CLoadBudget::READ_SLACK_BYTES);
    doc.OnOpenDocument(path);
    EXPECT_EQ(bool(doc.m_bSerializeOK), c.bRead);
    EXPECT_LE(budget.GetUnpacked(), c.nMax);
    if (c.bRead) {
      EXPECT_GE(budget.GetUnpacked(), nSamples);
      EXPECT_EQ(doc.m_Bank.GetCount(), kSurfaces);
      EXPECT_TRUE(g_texts.empty());
    } else {
      EXPECT_TRUE(budget.WasRefused());
      EXPECT_LT(doc.m_Bank.GetCount(), kSurfaces);
      ASSERT_EQ(g_texts.size(), 1u);
      EXPECT_NE(g_texts[0].Find(u"unpacks to more than"), -1) << g_texts[0].ToUtf8();
    }
  }
}

// Geometry on values a file can bring saturates instead of wrapping.
TEST(ReserveGeometry, BordersAndRoundingSaturate) {
  CReserve r;
  r.SetRect(CRect(INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1));
  EXPECT_EQ(r.m_rectOuter, CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  EXPECT_EQ(r.m_rectInner, CRect(INT_MIN + 3, INT_MIN + 4, INT_MAX - 3, INT_MAX - 4));
  r.SetRectPrecise(TRectD{-1e300, std::nan(""), 3e9, 12.5});
  EXPECT_EQ(r.GetRect(), CRect(-kBound, 0, kBound, 13));
  EXPECT_EQ(r.m_rectPrecise.right, 3e9);  // the precise copy keeps what it was given
}

}  // namespace document_archive_test
