// The small pieces: status paths cut at their separators, the archive record of a metafile (empty,
// full, and hostile sizes and bytes), the two-caption button, the rich edit's UTF-16 text read in
// growing requests, and the folder picker setting the current folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Archive.h"
#include "DC.h"
#include "Exceptions.h"
#include "File.h"
#include "FileSystem.h"
#include "FolderPicker.h"
#include "MsgMap.h"
#include "SmallControls.h"
#include "afxres.h"
#include "resource.h"

namespace {

using Bytes = std::vector<BYTE>;

// Serializes into a memory file and returns a copy of its bytes. The archive lives in its own
// scope, so it has flushed and is gone before the file's buffer and length are read. Read earlier,
// the record could lack its buffered tail.
Bytes Store(CEnhMetafile& metafile) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    ar.SetObjectSchema(1);
    metafile.Serialize(ar);
    ar.Close();
  }
  return Bytes(file.GetBuffer(), file.GetBuffer() + static_cast<size_t>(file.GetLength()));
}

// Loads the bytes into a metafile; FALSE when the archive refused them.
BOOL Load(Bytes bytes, CEnhMetafile& metafile) {
  // The memory file works directly on the vector's storage, and taking the bytes by value gives it
  // a writable copy that outlives both file and archive. The caller's record stays as it was.
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  ar.SetObjectSchema(1);
  try {
    metafile.Serialize(ar);
  } catch (const CException&) {
    return FALSE;
  }
  return TRUE;
}

// Records one filled rectangle, so that the metafile has real content. CloseEnhanced ends the
// recording and hands back the handle, so all drawing must come before it.
HENHMETAFILE SmallMetafile() {
  CDC ref;
  ref.CreateCompatibleDC(nullptr);
  CMetaFileDC dc;
  dc.CreateEnhanced(&ref, nullptr, nullptr, u"");
  dc.FillSolidRect(CRect(2, 3, 40, 30), RGB(200, 10, 10));
  return dc.CloseEnhanced();
}

}  // namespace

TEST(SmallControls, StatusPathsAreCutAtSeparators) {
  // One separator and 59 letters make exactly 60 characters, which still come back uncut.
  const CString sixty = u"/" + CString(std::u16string(59, u'a').c_str());
  EXPECT_EQ(ShortenPathForStatus(sixty), sixty);
  // 61 characters: the last component goes, and " ..." follows.
  const CString longer = CString(u"/home/someone/measurements/2026/december/plates") + u"/surface-0001.vlk";
  // The folders take 47 characters and the file name with its separator 17, so the text is 64
  // long. The cut falls at the last separator, and the result is 47 + 4 = 51 characters.
  ASSERT_GT(longer.GetLength(), 60);
  EXPECT_EQ(ShortenPathForStatus(longer), CString(u"/home/someone/measurements/2026/december/plates ..."));
  // The cut goes back to a separator even when that drops nearly everything: of 73 characters "/a"
  // remains.
  const CString deep = u"/a/" + CString(std::u16string(70, u'b').c_str());
  EXPECT_EQ(ShortenPathForStatus(deep), CString(u"/a ..."));
}

TEST(SmallControls, MetafileRecordRoundTrips) {
  CEnhMetafile empty;
  const Bytes none = Store(empty);
  // An empty metafile still writes the frame around the bits: 4 bytes of size and 64 bytes of
  // reserve, all zero.
  EXPECT_EQ(none, Bytes(68, 0));
  // The target starts with a picture, so the null handle below shows that loading an empty record
  // drops the old one.
  CEnhMetafile loaded(SmallMetafile());
  ASSERT_TRUE(Load(none, loaded));
  EXPECT_EQ(loaded.m_hEnhMetafile, nullptr);

  CEnhMetafile full(SmallMetafile());
  const Bytes bytes = Store(full);
  // Called without a buffer, the function returns the number of bytes the bits need.
  const UINT size = ::GetEnhMetaFileBits(full.m_hEnhMetafile, 0, nullptr);
  ASSERT_EQ(bytes.size(), 4 + size + 64);
  CEnhMetafile back;
  ASSERT_TRUE(Load(bytes, back));
  ASSERT_NE(back.m_hEnhMetafile, nullptr);
  // The reloaded metafile has a handle of its own, so the two are compared by the records they
  // write.
  EXPECT_EQ(Store(back), bytes);
}

TEST(SmallControls, HostileMetafileRecordsAreRefused) {
  CEnhMetafile full(SmallMetafile());
  const Bytes good = Store(full);
  // Each case damages another part of a good record. Setting b[3], the top byte of the
  // little-endian size, claims about two billion bytes. Cutting 10 bytes leaves 54 of the 64
  // reserve bytes. Overwriting the bits keeps size and reserve right, so the refusal must come
  // from the metafile data itself.
  struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"size past the end", [&] { Bytes b = good; b[3] = 0x7F; return b; }()},
      {"truncated reserve", Bytes(good.begin(), good.end() - 10)},
      {"bits that are not a metafile", [&] { Bytes b = good; std::fill(b.begin() + 4, b.end() - 64, 0xAB); return b; }()},
  };
  for (const auto& c : cases) {
    CEnhMetafile m;
    EXPECT_FALSE(Load(c.bytes, m)) << c.what;
  }
}

namespace {

// Counts the clicks that reach the parent through its message map. The id 31 in the map must match
// the id given to the button below.
class CHost : public CWnd {
 public:
  int m_nClicks = 0;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnButton() { ++m_nClicks; }
};

BEGIN_MESSAGE_MAP(CHost, CWnd)
ON_BN_CLICKED(31, &CHost::OnButton)
END_MESSAGE_MAP()

CString g_chosen;
// Answers the folder picker: an empty g_chosen means cancelled and leaves folder untouched.
BOOL Choose(HWND, CString& folder) {
  if (g_chosen.IsEmpty()) return FALSE;
  folder = g_chosen;
  return TRUE;
}

}  // namespace

TEST(SmallControls, ButtonRichEditAndFolderPicker) {
  CHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), u"h", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));

  CPushTextButton button(IDS_CHOOSE_DIRECTORY, IDS_MEASURE_BUTTON_STOP);
  ASSERT_TRUE(button.Create(u"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(0, 0, 120, 24), &host, 31));
  button.Reset();
  CString text;
  for (const char16_t* expected : {u"STOP", u"Choose a directory"}) {
    button.Click();
    button.GetWindowText(text);
    EXPECT_EQ(text, CString(expected));
  }
  EXPECT_EQ(host.m_nClicks, 2);  // the parent sees every click

  CRichEditCtrl20 edit;
  ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(0, 30, 280, 180), &host, 32));
  for (int n : {0, 12, 4095, 4096, 9000}) {
    std::u16string s(static_cast<size_t>(n), u'x');
    // The accented letter is one UTF-16 unit but two bytes in UTF-8, so a length counted in bytes
    // would be wrong. With n = 12 only index 0 is replaced, giving 12 units but 13 bytes.
    for (size_t i = 0; i < s.size(); i += 97) s[i] = u'\u00e9';
    edit.SetWindowText(CString(s.c_str()));
    EXPECT_EQ(edit.GetTextLengthUnicode(), n);
    EXPECT_EQ(edit.GetTextUnicode(), CString(s.c_str())) << n;
  }

  // The process id keeps test runs going on side by side out of each other's folder.
  const std::string folder = std::filesystem::temp_directory_path() / ("quorlands-browse-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  WCHAR before[MAX_PATH] = {};
  ::GetCurrentDirectory(MAX_PATH, before);
  // This answer and the current directory belong to the whole process, so both are put back at the
  // end of the test.
  QSetFolderPickerAnswer(&Choose);
  g_chosen.Empty();
  // The constructor itself runs the picker, so g_chosen must be set before the object is made.
  CBrowseForFolder cancelled(&host);
  EXPECT_TRUE(cancelled.m_strFolder.IsEmpty());
  WCHAR now[MAX_PATH] = {};
  ::GetCurrentDirectory(MAX_PATH, now);
  EXPECT_EQ(CString(now), CString(before));
  g_chosen = CString::FromUtf8(folder.c_str());
  CBrowseForFolder chosen(&host);
  EXPECT_EQ(chosen.m_strFolder, g_chosen);
  ::GetCurrentDirectory(MAX_PATH, now);
  EXPECT_EQ(CString(now), g_chosen);
  QSetFolderPickerAnswer(nullptr);
  ::SetCurrentDirectory(before);
  // The current directory has been moved back by now, so the folder is no longer in use as such
  // when it goes.
  std::filesystem::remove_all(folder);
}
