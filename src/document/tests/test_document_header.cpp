// Reading the head of a document file for its preview: signatures and versions, files that are not
// documents, damaged heads, and the preview record and bitmap scaling the dialogs use.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "DC.h"
#include "ControlItem.h"
#include "DialogServices.h"
#include "DocumentHeader.h"
#include "FileDialogs.h"
#include "KXDocument.h"
#include "resource.h"
#include "Storage.h"
#include "test_system_util.h"

using systest::ScratchDir;

namespace {

// A 200 x 100 picture, white with a black left quarter.
void Paint(CImage& image, int w = 200, int h = 100) {
  ASSERT_TRUE(image.Create(w, h, 32));
  HDC hdc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(hdc, static_cast<HBITMAP>(image));
  RECT all{0, 0, w, h}, left{0, 0, w / 4, h};
  ::FillRect(hdc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::FillRect(hdc, &left, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  ::SelectObject(hdc, old);
  ::DeleteDC(hdc);
}

using Writer = std::function<void(CArchive&)>;

// The bytes of an archive.
std::string ArchiveBytes(const Writer& write) {
  CMemFile file(1024);
  {
    CArchive ar(&file, CArchive::store);
    write(ar);
    ar.Close();
  }
  return std::string(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<size_t>(file.GetLength()));
}

// A compound file whose "Contents" stream holds the bytes.
void WriteDocumentFile(const CString& path, const std::string& contents) {
  std::unique_ptr<CStorageWriter> pWriter;
  ASSERT_EQ(S_OK, CStorageWriter::Create(path, pWriter));
  std::unique_ptr<CStorageStream> pStream;
  ASSERT_EQ(S_OK, pWriter->CreateStream(u"Contents", pStream));
  pStream->Write(contents.data(), static_cast<UINT>(contents.size()));
  pStream->Close();
  ASSERT_EQ(S_OK, pWriter->Commit());
}

// The head of a document: no items, the signature, the preview record, and what a document goes on
// with (here a compression level).
std::string Head(const WCHAR* signature, DWORD nItems = 0) {
  return ArchiveBytes([&](CArchive& ar) {
    CImage image;
    Paint(image);
    ar << nItems << CString(signature);
    SerializePreviewImage(ar, image, Gdiplus::ImageFormatJPEG);
    ar << DWORD(5);
  });
}

BITMAP Info(HBITMAP h) {
  BITMAP bm{};
  ::GetObject(h, sizeof(bm), &bm);
  return bm;
}

}  // namespace

TEST(DocumentHeader, PreviewByVersionAndSignature) {
  ScratchDir dir;
  struct Case {
    const WCHAR* signature;
    bool bPreview;
  } cases[] = {
      {u"ARVELO QUINT DOCUMENT 42", true},
      {u"ARVELO QUINT DOCUMENT 43", true},  // later versions keep the record
      {u"ARVELO QUINT DOCUMENT  42", true},
      {u"ARVELO QUINT DOCUMENT 41", false},
      {u"ARVELO QUINT DOCUMENT 17", false},
      {u"DOCUMENT ARVELO QUINT", false},
      {u"ARVELO QUINT DOCUMENT", false},
      {u"arvelo quint document 42", false},
      {u"VELK SURFACE FILE 42", false},
  };
  for (const Case& c : cases) {
    const CString path = dir.wide("d.qrl");
    WriteDocumentFile(path, Head(c.signature));
    HBITMAP h = ReadDocumentPreview(path);
    EXPECT_EQ(c.bPreview, h != nullptr) << CString(c.signature).ToUtf8();
    if (h != nullptr) {
      EXPECT_EQ(200, Info(h).bmWidth);  // the bitmap outlives the reading document
      EXPECT_EQ(100, Info(h).bmHeight);
      ::DeleteObject(h);
    }
  }
}

TEST(DocumentHeader, FilesThatAreNotDocumentsGiveNoPreview) {
  ScratchDir dir;
  // A flat archive (no compound file around it) is read as its contents.
  systest::WriteFileBytes(dir.native("flat.qrl"), Head(u"ARVELO QUINT DOCUMENT 42"));
  HBITMAP h = ReadDocumentPreview(dir.wide("flat.qrl"));
  EXPECT_NE(nullptr, h);
  ::DeleteObject(h);

  systest::WriteFileBytes(dir.native("surface.vlk"), std::string("VELK\x01\x02\x03\x04 not a document", 24));
  WriteDocumentFile(dir.wide("items.qrl"), Head(u"ARVELO QUINT DOCUMENT 42", 1));
  {  // a compound file without a contents stream
    std::unique_ptr<CStorageWriter> pWriter;
    ASSERT_EQ(S_OK, CStorageWriter::Create(dir.wide("other.qrl"), pWriter));
    std::unique_ptr<CStorageStream> pStream;
    ASSERT_EQ(S_OK, pWriter->CreateStream(u"Workbook", pStream));
    ASSERT_EQ(S_OK, pWriter->Commit());
  }
  // A record whose length runs past the end, and one whose picture does not decode.
  WriteDocumentFile(dir.wide("long.qrl"), ArchiveBytes([](CArchive& ar) {
                      ar << DWORD(0) << CString(u"ARVELO QUINT DOCUMENT 42") << DWORD(1) << DWORD(0xFFFFFFF0u);
                    }));
  WriteDocumentFile(dir.wide("bad.qrl"), ArchiveBytes([](CArchive& ar) {
                      ar << DWORD(0) << CString(u"ARVELO QUINT DOCUMENT 42") << DWORD(1) << DWORD(8);
                      ar.Write("notajpeg", 8);
                    }));
  for (const char* name : {"surface.vlk", "items.qrl", "other.qrl", "long.qrl", "bad.qrl", "missing.qrl", ""})
    EXPECT_EQ(nullptr, ReadDocumentPreview(dir.wide(name))) << name;
  EXPECT_EQ(nullptr, ReadDocumentPreview(nullptr));
  EXPECT_EQ(nullptr, ReadDocumentPreview(u""));
}

TEST(DocumentHeader, TruncatedHeadsGiveNoPreviewWithoutCrashing) {
  ScratchDir dir;
  const std::string head = Head(u"ARVELO QUINT DOCUMENT 42");
  const size_t nPictureEnd = head.size() - 4;  // before the compression level
  for (size_t n = 0; n < head.size(); n += (n < 80 ? 1 : 97)) {
    WriteDocumentFile(dir.wide("cut.qrl"), head.substr(0, n));
    HBITMAP h = ReadDocumentPreview(dir.wide("cut.qrl"));
    EXPECT_EQ(n >= nPictureEnd, h != nullptr) << n;
    if (h != nullptr) ::DeleteObject(h);
  }
}

TEST(DocumentHeader, AReadOnlyFileInAReadOnlyFolderGivesItsPreview) {
  ScratchDir dir;
  WriteDocumentFile(dir.wide("ro.qrl"), Head(u"ARVELO QUINT DOCUMENT 42"));
  ASSERT_EQ(0, ::chmod(dir.native("ro.qrl").c_str(), 0444));
  ASSERT_EQ(0, ::chmod(dir.path().c_str(), 0555));
  const std::string before = systest::ReadFileBytes(dir.native("ro.qrl"));
  HBITMAP h = ReadDocumentPreview(dir.wide("ro.qrl"));
  EXPECT_NE(nullptr, h);
  ::DeleteObject(h);
  EXPECT_EQ(before, systest::ReadFileBytes(dir.native("ro.qrl")));
  ::chmod(dir.path().c_str(), 0755);
}

TEST(DocumentHeader, TheReducedDocumentRefusesToStore) {
  KXSpecial::CKXDocument document;
  CMemFile file(1024);
  CArchive ar(&file, CArchive::store);
  EXPECT_THROW(document.Serialize(ar), CUserException);
}

TEST(DocumentHeader, PreviewRecordRoundTripAndSkip) {
  CImage image;
  Paint(image, 64, 48);
  const std::string bytes = ArchiveBytes([&](CArchive& ar) {
    SerializePreviewImage(ar, image, Gdiplus::ImageFormatJPEG);
    SerializePreviewImage(ar, image, Gdiplus::ImageFormatJPEG);
    ar << DWORD(0xC0FFEE);
  });
  // DWORD 1, DWORD length, then a JPEG picture.
  EXPECT_EQ(std::string("\x01\0\0\0", 4), bytes.substr(0, 4));
  EXPECT_EQ(std::string("\xFF\xD8", 2), bytes.substr(8, 2));
  CMemFile file(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  CImage back;
  SerializePreviewImage(ar, back, Gdiplus::ImageFormatJPEG);
  EXPECT_EQ(64, back.GetWidth());
  EXPECT_EQ(48, back.GetHeight());
  SkipPreviewImage(ar);
  DWORD tail = 0;
  ar >> tail;
  EXPECT_EQ(0xC0FFEEu, tail);

  // Saving without a picture fails with the encoder's code.
  CImage none;
  CMemFile out(1024);
  CArchive arOut(&out, CArchive::store);
  EXPECT_THROW(SerializePreviewImage(arOut, none, Gdiplus::ImageFormatJPEG), COleException);
}

TEST(DocumentHeader, ScaleBitmapKeepsTheDepth) {
  CImage image;
  Paint(image);
  // A wide 200 x 100 thumbnail fitted into 173 x 140 is 173 x 86; a tall or square one takes the height.
  EXPECT_EQ(CSize(173, 86), FitPreviewSize(CSize(200, 100), CSize(173, 140)));
  EXPECT_EQ(CSize(70, 140), FitPreviewSize(CSize(100, 200), CSize(173, 140)));
  EXPECT_EQ(CSize(140, 140), FitPreviewSize(CSize(50, 50), CSize(173, 140)));
  EXPECT_EQ(CSize(0, 0), FitPreviewSize(CSize(0, 50), CSize(173, 140)));
  const CSize fit = FitPreviewSize(CSize(image.GetWidth(), image.GetHeight()), CSize(173, 140));
  HBITMAP h = ScaleBitmap(image, fit.cx, fit.cy);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(173, Info(h).bmWidth);
  EXPECT_EQ(86, Info(h).bmHeight);
  EXPECT_EQ(image.GetBPP(), Info(h).bmBitsPixel * Info(h).bmPlanes);
  ::DeleteObject(h);
  EXPECT_EQ(nullptr, ScaleBitmap(nullptr, 10, 10));
  EXPECT_EQ(nullptr, ScaleBitmap(image, 0, 10));
  EXPECT_FALSE(image.IsNull());  // the source stays the caller's
}

TEST(DocumentHeader, NoPreviewPictureWritesItsTextInTheLowerHalf) {
  HBITMAP h = MakeNoPreviewBitmap(CSize(173, 140), nullptr);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(173, Info(h).bmWidth);
  EXPECT_EQ(140, Info(h).bmHeight);
  EXPECT_EQ(32, Info(h).bmBitsPixel);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), h);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  int nUpper = 0, nLower = 0;
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 173; ++x)
      if (dc.GetPixel(x, y) != face) ++(y < 70 ? nUpper : nLower);
  ::SelectObject(dc.GetSafeHdc(), old);
  ::DeleteObject(h);
  EXPECT_EQ(0, nUpper);
  EXPECT_GT(nLower, 20);
  EXPECT_EQ(nullptr, MakeNoPreviewBitmap(CSize(0, 10), nullptr));
}

// ---- the custom file and print dialogs ----

namespace {

struct CustomSeen {
  BOOL bChecked1 = FALSE;
  BOOL bOption2Visible = TRUE;
  CString strLink;
  UINT nTopic = 0;
  CSize sizeArea, sizeShown;
};
std::vector<CustomSeen> g_customSeen;
std::vector<CString> g_customFiles;  // selected one after the other; the last is accepted
BOOL g_untick = FALSE;

BOOL AnswerCustom(CFileDialog* pDlg, std::vector<CString>& files, DWORD&) {
  auto* dlg = dynamic_cast<CCustomFileDialog*>(pDlg);
  if (!dlg || g_customFiles.empty()) return FALSE;
  files = {g_customFiles.front()};
  g_customFiles.erase(g_customFiles.begin());
  if (g_customFiles.empty() && g_untick) dlg->CheckDlgButton(IDC_CUSTOM_OPTION_1, BST_UNCHECKED);
  return TRUE;
}

// What the dialog showed after each selection, taken from OnFileNameChange's result.
class CSeenDialog : public CCustomFileDialog {
 public:
  using CCustomFileDialog::CCustomFileDialog;
  void OnFileNameChange() override {
    CCustomFileDialog::OnFileNameChange();
    CustomSeen seen;
    seen.bChecked1 = IsDlgButtonChecked(IDC_CUSTOM_OPTION_1) == BST_CHECKED;
    if (CWnd* p = GetDlgItem(IDC_CUSTOM_OPTION_2)) seen.bOption2Visible = p->IsWindowVisible();
    seen.strLink = m_HyperLink.GetLinkText();
    seen.nTopic = m_HyperLink.GetHelpTopic();
    if (m_Preview.m_hWnd) {
      CRect r;
      m_Preview.GetClientRect(&r);
      seen.sizeArea = CSize(r.Width(), r.Height());
    }
    if (HBITMAP h = GetShownPicture()) seen.sizeShown = CSize(Info(h).bmWidth, Info(h).bmHeight);
    g_customSeen.push_back(seen);
  }
  // Every selection but the last is only looked at.
  BOOL OnFileNameOK() override { return g_customFiles.empty() ? CCustomFileDialog::OnFileNameOK() : TRUE; }
};

UINT g_nHelpTopic = 0;
void RecordHelp(UINT nId) { g_nHelpTopic = nId; }

}  // namespace

TEST(CustomFileDialog, OptionsLinkAndPreviewFollowTheKind) {
  ScratchDir dir;
  WriteDocumentFile(dir.wide("wide.qrl"), Head(u"ARVELO QUINT DOCUMENT 42"));
  CFileDialog::s_pfnAnswer = &AnswerCustom;
  // A document preview dialog: a folder and a studiable file show "No preview", a document its
  // thumbnail scaled into the picture; option 1 keeps the caller's first state until unticked.
  g_customSeen.clear();
  g_customFiles = {CString::FromUtf8(dir.path()), dir.wide("wide.qrl")};
  g_untick = TRUE;
  CSeenDialog dlg(u"Documents (*.qrl)|*.qrl||", OFN_FILEMUSTEXIST, TRUE, nullptr, nullptr, nullptr, FALSE, TRUE,
                  CUSTOM_FILE_TEMPLATE);
  dlg.SetOption1Text(IDS_DISPLAY_OPERATOR_DIALOGS);
  dlg.SetOption2Text(IDS_EXPORT_RESULTS_TEXT_FILE);  // hidden: no text taken
  dlg.m_bOption1 = TRUE;
  EXPECT_TRUE(dlg.m_ofn.Flags & OFN_ENABLESIZING);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(dlg.m_bOption1);
  EXPECT_TRUE(dlg.m_strOption2.IsEmpty());
  ASSERT_EQ(g_customSeen.size(), 2u);
  const CSize area = g_customSeen[0].sizeArea;
  ASSERT_GT(area.cx, 0);
  EXPECT_EQ(g_customSeen[0].sizeShown, area);  // the no-preview picture fills the area
  EXPECT_EQ(g_customSeen[1].sizeShown, CSize(area.cx, 100 * area.cx / 200));
  EXPECT_TRUE(g_customSeen[0].bChecked1);
  EXPECT_FALSE(g_customSeen[0].bOption2Visible);
  EXPECT_EQ(g_customSeen[0].strLink, CString(u"More about Templates..."));
  EXPECT_EQ(g_customSeen[0].nTopic, 100501u);

  // The operator kind keeps the template's own link text; a plain one has no template at all.
  g_customSeen.clear();
  g_customFiles = {dir.wide("wide.qrl")};
  g_untick = FALSE;
  CSeenDialog op(u"Documents (*.qrl)|*.qrl||", 0, TRUE, nullptr, nullptr, nullptr, FALSE, TRUE, CUSTOM_FILE_OPERATOR);
  ASSERT_EQ(op.DoModal(), IDOK);
  ASSERT_EQ(g_customSeen.size(), 1u);
  EXPECT_EQ(g_customSeen[0].strLink, CString(u"More about documents..."));
  EXPECT_EQ(g_customSeen[0].nTopic, 100516u);
  CCustomFileDialog plain(u"All (*.*)|*.*||", 0, TRUE, nullptr, nullptr, nullptr, FALSE, FALSE, CUSTOM_FILE_PLAIN);
  EXPECT_FALSE(plain.m_ofn.Flags & OFN_ENABLETEMPLATE);
  CFileDialog::s_pfnAnswer = nullptr;
}

TEST(CustomPrintDialog, HelpOpensItsTopic) {
  PFN_SHOW_HELP_TOPIC old = SetHelpTopicHandler(&RecordHelp);
  CCustomPrintDialog dlg(TRUE, 0, nullptr);
  EXPECT_TRUE(dlg.m_pd.Flags & PD_SHOWHELP);
  for (BOOL bKey : {TRUE, FALSE}) {
    g_nHelpTopic = 0;
    dlg.OnHelpRequested(bKey);
    EXPECT_EQ(g_nHelpTopic, 100500u);
  }
  SetHelpTopicHandler(old);
}

TEST(DocumentHeader, ItemsBeforeTheSignatureAreReadWithTheReducedItemClassAndGiveThePreview) {
  ScratchDir dir;
  RegisterDocumentClasses();
  // Two items as the document writes them, the second written twice (a reference the second time).
  CControlItem first, second;
  first.SetExtent(CSize(2540, 1270));
  WriteDocumentFile(dir.wide("items.qrl"), ArchiveBytes([&](CArchive& ar) {
                      CImage image;
                      Paint(image);
                      ar << DWORD(3);
                      ar.WriteObject(&first);
                      ar.WriteObject(&second);
                      ar.WriteObject(&second);
                      ar << CString(u"ARVELO QUINT DOCUMENT 42");
                      SerializePreviewImage(ar, image, Gdiplus::ImageFormatJPEG);
                    }));
  HBITMAP h = ReadDocumentPreview(dir.wide("items.qrl"));
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(200, Info(h).bmWidth);
  ::DeleteObject(h);
  // The preview's item class keeps the name: a document read afterwards makes its own class current.
  EXPECT_EQ(&KXSpecial::CControlItem::classCControlItem, CRuntimeClass::FromName("CControlItem"));
  // An item record cut short: no preview.
  WriteDocumentFile(dir.wide("cut.qrl"), ArchiveBytes([&](CArchive& ar) {
                      ar << DWORD(1);
                      ar.WriteObject(&first);
                    }).substr(0, 40));
  EXPECT_EQ(nullptr, ReadDocumentPreview(dir.wide("cut.qrl")));
}
