/*
 * Displays the header of a VELK file field by field, with its comment and private zones, and lets
 * the Z offset of the loaded surface be changed and saved to a file. Opening a file runs Inspect,
 * which checks the header, turns it into texts, reads the two variable zones behind it and finally
 * loads the studiable itself. The texts live in one array whose order matches the table of control
 * ids, and data exchange moves them to and from the screen. A new offset changes only the
 * studiable in memory; writing it out is a separate step, enabled by that change.
 */
#include "VelkInspectorDlg.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "File.h"
#include "FileDialog.h"
#include "KXMatrix16.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OpenWithPreviewFileDialog.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "TextHelpers.h"
#include "VelkBridge.h"
#include "ViewTextDlg.h"
#include "WideVelkHeader.h"
#include "ZOffsetEditDlg.h"
#include "resource.h"

namespace {

// The controls of the header texts, in the order of m_Texts.
constexpr UINT kFields[CVelkInspectorDlg::kFieldCount] = {
    IDC_VI_SIGNATURE,      IDC_VI_FORMAT,        IDC_VI_OBJECT_COUNT,  IDC_VI_VERSION,        IDC_VI_OBJECT_TYPE,
    IDC_VI_OBJECT_NAME,    IDC_VI_OPERATOR_NAME, IDC_VI_MATERIAL_CODE, IDC_VI_INSTRUMENT_TYPE, IDC_VI_RANGE_TYPE,
    IDC_VI_SPECIAL_POINTS, IDC_VI_ABSOLUTE,      IDC_VI_ZMIN,          IDC_VI_ZMAX,           IDC_VI_BITS_PER_POINT,
    IDC_VI_X_COUNT,        IDC_VI_Y_COUNT,       IDC_VI_X_STEP,        IDC_VI_Y_STEP,         IDC_VI_Z_STEP,
    IDC_VI_X_STEP_UNIT,    IDC_VI_Y_STEP_UNIT,   IDC_VI_Z_STEP_UNIT,   IDC_VI_X_LENGTH_UNIT,  IDC_VI_Y_LENGTH_UNIT,
    IDC_VI_Z_LENGTH_UNIT,  IDC_VI_X_RATIO,       IDC_VI_Y_RATIO,       IDC_VI_Z_RATIO,        IDC_VI_X_OFFSET,
    IDC_VI_Y_OFFSET,       IDC_VI_Z_OFFSET,      IDC_VI_INVERTED,      IDC_VI_LEVELLED,       IDC_VI_DURATION,
    IDC_VI_DURATION_HMS,   IDC_VI_DAY,           IDC_VI_MONTH,         IDC_VI_YEAR,           IDC_VI_HOUR,
    IDC_VI_MINUTE,         IDC_VI_SECOND,        IDC_VI_COMMENT_LENGTH, IDC_VI_PRIVATE_LENGTH};

constexpr const WCHAR* kFilter =
    u"Fichiers VELK (*.pro, *.vlk, *.spro, *.spr, *.svlk, *.disc)|*.vlk;*.pro;*.spro;*.spr;*.svlk;*.disc||";
constexpr DWORD kOpenFlags = 0x80246;  // explorer, multi-select, template, hide read-only, overwrite prompt
constexpr const WCHAR* kOpenSection = u"Settings\\OpenDialog";
constexpr const WCHAR* kOpenEntry = u"PreviousStudiablePath";
// The private zone begins right after these bytes, and the comment zone follows the private one.
constexpr int kHeaderSize = 512;

const WCHAR* const kObjectTypes[] = {u"Profile",
                                     u"Surface",
                                     u"Binary image",
                                     u"Series of profiles",
                                     u"Series of surfaces",
                                     u"Meridians of disc",
                                     u"Parallels of disc",
                                     u"Roundness",
                                     u"Parallels of cylinder",
                                     u"Lines of cylinders",
                                     u"Parallels of sphere",
                                     u"Meridians of sphere",
                                     u"X-Y-Z co-ordinates"};

// Types count from 1 in the header and from 0 in the table: 1 reads "Profile", while 0 and 14 read
// "Incorrect value!".
CString ObjectTypeText(int n) { return n >= 1 && n <= 13 ? CString(kObjectTypes[n - 1]) : CString(u"Incorrect value!"); }

CString InstrumentText(int n) {
  // Code 4 has no text of its own and reads "unknown", like any code outside the list.
  switch (n) {
    case 1: return u"contact gauge";
    case 2: return u"scanning laser gauge";
    case 3: return u"thermal gauge";
    case 5: return u"skid contact gauge";
    case 6: return u"AFM";
    case 7: return u"STM";
    case 8: return u"Video";
    case 9: return u"OIM";
    case 10: return u"structured light";
    default: return u"unknown";
  }
}

CString Number(double d) { return FormatNumberWithPrefs(d); }
CString YesNo(int n) { return n ? u"YES" : u"NO"; }

// A fixed-size header text up to its first null, without its trailing blanks.
CString Trimmed(const WCHAR* p, int nLength) {
  // The length bound matters because a text that fills its whole field has no null.
  int n = 0;
  while (n < nLength && p[n] != 0) ++n;
  CString s(p, n);
  s.TrimRight(u' ');
  return s;
}

// The word the header keeps in its reserved bytes, in the byte order of the file.
int ReservedWord(const BYTE* p, bool bBigEndian) {
  // Bytes 01 02 give 258 in big-endian order and 513 in little-endian order. The passage through
  // SHORT restores the sign, so FF FF gives -1.
  const unsigned v = bBigEndian ? (unsigned(p[0]) << 8) | p[1] : (unsigned(p[1]) << 8) | p[0];
  return static_cast<SHORT>(static_cast<WORD>(v));
}

enum class ZoneRead { kOk, kCannotOpen, kOutside, kFailed };

// Exactly nSize bytes at nOffset, the file opened for reading only; nothing is allocated before the
// zone is known to lie inside the file.
ZoneRead ReadZone(const CString& strPath, ULONGLONG nOffset, int nSize, std::vector<BYTE>& bytes) {
  CFile file;
  if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary)) return ZoneRead::kCannotOpen;
  try {
    // A negative size counts as outside. A zone that ends exactly at the end of the file is
    // accepted.
    if (nSize < 0 || nOffset + static_cast<ULONGLONG>(nSize) > file.GetLength()) return ZoneRead::kOutside;
    bytes.assign(static_cast<size_t>(nSize), 0);
    file.Seek(static_cast<LONGLONG>(nOffset), CFile::begin);
    UINT nRead = 0;
    // A read may return fewer bytes than asked, so it is repeated until the zone is full; 0 bytes
    // before that means the file ended early.
    while (nRead < static_cast<UINT>(nSize)) {
      const UINT n = file.Read(bytes.data() + nRead, static_cast<UINT>(nSize) - nRead);
      if (n == 0) return ZoneRead::kFailed;
      nRead += n;
    }
  } catch (CException&) {
    return ZoneRead::kFailed;
  }
  return ZoneRead::kOk;
}

// The number at the start of a text, 0 when it holds none.
double LeadingNumber(const CString& str) {
  const std::string s = str.ToUtf8();
  char* end = nullptr;
  // "12.5 mm" gives 12.5. A text without a leading number leaves the end pointer at the start and
  // gives 0, as do infinity and NaN.
  const double d = std::strtod(s.c_str(), &end);
  return end != s.c_str() && std::isfinite(d) ? d : 0.0;
}

// The comparison is exact: an object of a class derived from CKXMatrix16 does not pass, and
// neither does null.
bool IsPlainMatrix(const CKXObject* p) { return p && p->GetRuntimeClass() == RUNTIME_CLASS(CKXMatrix16); }

}  // namespace

BEGIN_MESSAGE_MAP(CVelkInspectorDlg, CBaseDialog)
ON_BN_CLICKED(IDC_VI_OPEN_FILE, &CVelkInspectorDlg::OnOpenFile)
ON_BN_CLICKED(IDC_VI_VIEW_COMMENT, &CVelkInspectorDlg::OnViewComment)
ON_BN_CLICKED(IDC_VI_VIEW_PRIVATE, &CVelkInspectorDlg::OnViewPrivate)
ON_BN_CLICKED(IDC_VI_CHANGE_Z_OFFSET, &CVelkInspectorDlg::OnChangeZOffset)
ON_BN_CLICKED(IDC_VI_SAVE_AS, &CVelkInspectorDlg::OnSaveAs)
END_MESSAGE_MAP()

CVelkInspectorDlg::CVelkInspectorDlg(CWnd* pParent) : CBaseDialog(IDD_VELK_INSPECTOR, pParent) {}

CVelkInspectorDlg::~CVelkInspectorDlg() = default;

// The index found in kFields is used in m_Texts, so a field added to one needs its place in the
// other. An unknown id asserts in debug builds and otherwise returns a shared scratch string,
// emptied on each such call, so that a write through the reference hits no real field.
CString& CVelkInspectorDlg::Text(UINT nControl) {
  for (int i = 0; i < kFieldCount; ++i)
    if (kFields[i] == nControl) return m_Texts[i];
  ASSERT(FALSE);
  static CString none;
  none.Empty();
  return none;
}

CString CVelkInspectorDlg::BuildPrivateDump(const BYTE* pBytes, int nCount) {
  CString dump;
  for (int row = 0; pBytes && row < nCount; row += 8) {
    // Ten bytes make two rows, of 8 and 2. A short last row is not padded, so its characters start
    // further left than those above.
    const int n = std::min(8, nCount - row);
    CString hex, chars;
    for (int i = 0; i < n; ++i) {
      const BYTE b = pBytes[row + i];
      CString h;
      h.Format(u"%02X ", unsigned(b));
      hex += h;
      // Spaces, control codes below them and bytes above 127 appear as dots, so line breaks inside
      // the data cannot split a row. Byte 41 in hex gives "41 " on the left and "A" on the right.
      chars += b <= 32 || b > 127 ? WCHAR(u'.') : WCHAR(b);
    }
    dump += hex + u"   " + chars + u"\r\n";
  }
  return dump;
}

CString CVelkInspectorDlg::DurationBreakdown(double d) {
  // For 3725.8 seconds: 1 hour leaves 125.8, then 2 minutes leave 5.8, shown as 5 s. Fractions of
  // a second are dropped, not rounded.
  const double h = std::trunc(d / 3600);
  const double m = std::trunc((d - 3600 * h) / 60);
  const double s = std::trunc(d - 3600 * h - 60 * m);
  return u"( " + Number(h) + u" h " + Number(m) + u" m " + Number(s) + u" s )";
}

BOOL CVelkInspectorDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  Reset();
  return TRUE;
}

void CVelkInspectorDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_VI_FILE_NAME, m_strFileName);
  // Both directions go through here, so UpdateData(TRUE) overwrites the texts with what the
  // controls hold.
  for (int i = 0; i < kFieldCount; ++i) DDX_Text(pDX, kFields[i], m_Texts[i]);
}

void CVelkInspectorDlg::EnableControl(UINT nID, BOOL bEnable) {
  if (CWnd* p = GetDlgItem(nID)) p->EnableWindow(bEnable);
}

void CVelkInspectorDlg::Reset() {
  // The two length texts keep their contents here. The loaded studiable is not touched either;
  // Inspect replaces it.
  for (int i = 0; i < kFieldCount; ++i)
    if (kFields[i] != IDC_VI_COMMENT_LENGTH && kFields[i] != IDC_VI_PRIVATE_LENGTH) m_Texts[i].Empty();
  m_strComment.Empty();
  m_strPrivateDump.Empty();
  m_strFileName.Empty();
  for (UINT id : {IDC_VI_VIEW_COMMENT, IDC_VI_VIEW_PRIVATE, IDC_VI_SAVE_AS}) EnableControl(id, FALSE);
}

void CVelkInspectorDlg::FillHeaderTexts(const VelkObjectHeader& h) {
  // Any nonzero format selects the Macintosh text conversion, but only 257 selects big-endian
  // order for the reserved words below.
  const bool bMac = h.nFileFormat != 0;
  // The text is taken by value because the conversions work in place.
  auto codePage = [bMac](CString s) {
    if (bMac)
      ConvertMacTextToAnsi(s);
    else
      ConvertOemTextToAnsi(s);
    return s;
  };
  auto name = [&](const WCHAR* p, int n) {
    const CString s = Trimmed(p, n);
    // The "<empty>" marker stands for a name that is blank after trimming, and it bypasses the
    // code page conversion.
    return s.IsEmpty() ? CString(u"<empty>") : codePage(s);
  };
  const bool bBigEndian = h.nFileFormat == 257;
  Text(IDC_VI_SIGNATURE) = Trimmed(h.strCode, 12);
  Text(IDC_VI_FORMAT) = bMac ? u"Macintosh" : u"PC";
  Text(IDC_VI_OBJECT_COUNT) = Number(h.nObjectCount);
  Text(IDC_VI_VERSION) = Number(h.nVersion);
  Text(IDC_VI_OBJECT_TYPE) = ObjectTypeText(h.nObjectType);
  Text(IDC_VI_OBJECT_NAME) = name(h.strObjectName, 30);
  Text(IDC_VI_OPERATOR_NAME) = name(h.strOperatorName, 30);
  // This word is still raw bytes in the header structure, so its byte order is handled here; the
  // named numeric fields are used as they stand.
  Text(IDC_VI_MATERIAL_CODE) = Number(ReservedWord(h.reserved80, bBigEndian));
  Text(IDC_VI_INSTRUMENT_TYPE) = InstrumentText(h.nAcquisitionType);
  Text(IDC_VI_RANGE_TYPE) = h.nTracking ? u"Tracking" : u"Normal";
  Text(IDC_VI_SPECIAL_POINTS) = YesNo(h.nSpecialPoints);
  Text(IDC_VI_ABSOLUTE) = YesNo(h.nAbsolute);
  Text(IDC_VI_ZMIN) = Number(h.nZMin);
  Text(IDC_VI_ZMAX) = Number(h.nZMax);
  Text(IDC_VI_BITS_PER_POINT) = Number(h.nBitsPerPoint);
  Text(IDC_VI_X_COUNT) = Number(h.nXCount);
  Text(IDC_VI_Y_COUNT) = Number(h.nYCount);
  Text(IDC_VI_X_STEP) = Number(h.fXStep);
  Text(IDC_VI_Y_STEP) = Number(h.fYStep);
  Text(IDC_VI_Z_STEP) = Number(h.fZStep);
  Text(IDC_VI_X_STEP_UNIT) = codePage(Trimmed(h.strXStepUnit, 16));
  Text(IDC_VI_Y_STEP_UNIT) = codePage(Trimmed(h.strYStepUnit, 16));
  Text(IDC_VI_Z_STEP_UNIT) = codePage(Trimmed(h.strZStepUnit, 16));
  Text(IDC_VI_X_LENGTH_UNIT) = codePage(Trimmed(h.strXLengthUnit, 16));
  Text(IDC_VI_Y_LENGTH_UNIT) = codePage(Trimmed(h.strYLengthUnit, 16));
  Text(IDC_VI_Z_LENGTH_UNIT) = codePage(Trimmed(h.strZLengthUnit, 16));
  Text(IDC_VI_X_RATIO) = Number(h.fXUnitRatio);
  Text(IDC_VI_Y_RATIO) = Number(h.fYUnitRatio);
  Text(IDC_VI_Z_RATIO) = Number(h.fZUnitRatio);
  Text(IDC_VI_X_OFFSET) = Number(h.fXOffset);
  Text(IDC_VI_Y_OFFSET) = Number(h.fYOffset);
  Text(IDC_VI_Z_OFFSET) = Number(h.fZOffset);
  const int inverted = ReservedWord(h.reserved288, bBigEndian);
  // Codes 1, 2 and 3 name the inverted axes; any other value, negative ones included, reads "NO".
  Text(IDC_VI_INVERTED) = inverted == 1 ? u"Z" : inverted == 2 ? u"Z + X" : inverted == 3 ? u"Z + Y" : u"NO";
  Text(IDC_VI_LEVELLED) = YesNo(h.nRectified);
  // Only the exact bits of -1.0 mean "not measured".
  UINT bits = 0;
  // Copying the bits avoids reading a float through an integer pointer. Another negative duration,
  // such as -2.0, is shown as a number.
  std::memcpy(&bits, &h.fAcquisitionLength, sizeof bits);
  const bool bUnknown = bits == 0xBF800000u;
  Text(IDC_VI_DURATION) = bUnknown ? CString(u"?") : Number(h.fAcquisitionLength);
  Text(IDC_VI_DURATION_HMS) = bUnknown ? CString() : DurationBreakdown(h.fAcquisitionLength);
  Text(IDC_VI_DAY) = Number(h.nDay);
  Text(IDC_VI_MONTH) = Number(h.nMonth);
  Text(IDC_VI_YEAR) = Number(h.nYear);
  Text(IDC_VI_HOUR) = Number(h.nHour);
  Text(IDC_VI_MINUTE) = Number(h.nMinute);
  Text(IDC_VI_SECOND) = Number(h.nSecond);
  Text(IDC_VI_COMMENT_LENGTH) = Number(h.nCommentSize);
  Text(IDC_VI_PRIVATE_LENGTH) = Number(h.nPrivateSize);
}

void CVelkInspectorDlg::OnOpenFile() {
  Reset();
  const CString initial = ShellGetProfileString(kOpenSection, kOpenEntry, u"");
  // The last inspected path is the initial name. No format ids are given to this dialog, so its
  // preview loads are started with -1.
  COpenWithPreviewFileDialog dlg(TRUE, nullptr, initial.GetString(), kOpenFlags, kFilter, this);
  if (dlg.DoModal() != IDOK) return;
  // Inspect may fail after it has filled the name, the texts or the private dump, so the partial
  // result is cleared.
  if (!Inspect(dlg.GetPathName())) Reset();
}

BOOL CVelkInspectorDlg::Inspect(const CString& strPath) {
  m_strFileName = strPath;
  CFileStatus status;
  // The path is remembered as soon as the file is known to exist, even if its contents are then
  // refused.
  if (CFile::GetStatus(strPath, status)) ShellWriteProfileString(kOpenSection, kOpenEntry, strPath.GetString());
  // Another file replaces the surface of the last one, whatever this one holds.
  m_pStudiable.reset();

  VelkObjectHeader h;
  std::memset(&h, 0, sizeof h);
  CFile header;
  if (!CheckAndRepairVelkHeader(strPath, &h, header, TRUE)) return FALSE;
  FillHeaderTexts(h);

  const bool bMac = h.nFileFormat != 0;
  std::vector<BYTE> bytes;
  // The size is signed, so a negative value is treated like 0: there is no zone to read.
  if (h.nPrivateSize < 1) {
    m_strPrivateDump.Empty();
    EnableControl(IDC_VI_VIEW_PRIVATE, FALSE);
  } else {
    const ZoneRead r = ReadZone(strPath, kHeaderSize, h.nPrivateSize, bytes);
    if (r == ZoneRead::kOutside)
      SpyLogPrintf(u"ERROR: CVelkInspectorDlg, nPrivateSize (%d) runs past the end of \"%s\".\n", int(h.nPrivateSize),
                   strPath.GetString());
    // Any failure in the private zone ends the inspection, whereas a comment zone that cannot be
    // opened is tolerated below.
    if (r != ZoneRead::kOk) return FALSE;
    m_strPrivateDump = BuildPrivateDump(bytes.data(), h.nPrivateSize);
    EnableControl(IDC_VI_VIEW_PRIVATE, TRUE);
  }

  if (h.nCommentSize < 1) {
    m_strComment = u"<no comment>";
    EnableControl(IDC_VI_VIEW_COMMENT, FALSE);
  } else {
    // With 100 private bytes the comment starts at 512 + 100 = 612. A negative private size counts
    // as 0, so that the offset never falls inside the header.
    const ULONGLONG offset = kHeaderSize + static_cast<ULONGLONG>(std::max<SHORT>(h.nPrivateSize, 0));
    const ZoneRead r = ReadZone(strPath, offset, h.nCommentSize, bytes);
    if (r == ZoneRead::kOutside) {
      SpyLogPrintf(u"ERROR: CVelkInspectorDlg, nCommentSize (%d) runs past the end of \"%s\".\n", int(h.nCommentSize),
                   strPath.GetString());
      return FALSE;
    }
    if (r == ZoneRead::kFailed) return FALSE;
    // The zone reader opens the file by name again. If that fails, the header texts are still
    // shown, without a comment to view.
    if (r == ZoneRead::kCannotOpen) {
      m_strComment.Empty();
      EnableControl(IDC_VI_VIEW_COMMENT, FALSE);
    } else {
      CString comment;
      // Each byte becomes one character from 0 to 255, and the conversion then maps those codes
      // according to the file's origin.
      for (BYTE b : bytes) comment += static_cast<WCHAR>(b);
      if (bMac)
        ConvertMacTextToAnsi(comment);
      else
        ConvertOemTextToAnsi(comment);
      m_strComment = comment;
      EnableControl(IDC_VI_VIEW_COMMENT, TRUE);
    }
  }

  // The result is not tested here: the header stays on display even if no studiable was loaded,
  // and the handlers that use the pointer check it for null.
  m_pStudiable.reset(LoadVelkFile(strPath, FALSE, FALSE, FALSE));
  // The texts reach the controls only now, after every step that can end the inspection.
  UpdateData(FALSE);
  return TRUE;
}

void CVelkInspectorDlg::OnViewComment() {
  CViewTextDlg dlg(this);
  dlg.m_strText = m_strComment;
  dlg.DoModal();
}

void CVelkInspectorDlg::OnViewPrivate() {
  CViewTextDlg dlg(this);
  dlg.m_strText = m_strPrivateDump;
  dlg.DoModal();
}

void CVelkInspectorDlg::OnChangeZOffset() {
  UpdateData(TRUE);
  // A reference into m_Texts, so the assignment further down is what the final UpdateData(FALSE)
  // shows.
  CString& zText = Text(IDC_VI_Z_OFFSET);
  CZOffsetEditDlg dlg;
  dlg.m_strCurrentOffset = zText + u" mm";
  dlg.m_dNewOffset = LeadingNumber(zText);
  if (dlg.DoModal() != IDOK) return;
  // For anything but a plain matrix, accepting the dialog changes neither the studiable nor the
  // text, and saving stays as it was.
  if (IsPlainMatrix(m_pStudiable.get())) {
    static_cast<CKXMatrix16*>(m_pStudiable.get())->SetAxisOffset(AXIS_Z, dlg.m_dNewOffset);
    zText = Number(dlg.m_dNewOffset);
    EnableControl(IDC_VI_SAVE_AS, TRUE);
  }
  UpdateData(FALSE);
}

void CVelkInspectorDlg::OnSaveAs() {
  if (!m_pStudiable) return;
  const WCHAR* ext = nullptr;
  // A matrix of more than one line is offered as "vlk", a single line as "pro". Other studiables
  // get no default extension, so the name is used as typed.
  if (IsPlainMatrix(m_pStudiable.get()))
    ext = static_cast<const CKXMatrix16*>(m_pStudiable.get())->GetNy() > 1 ? u"vlk" : u"pro";
  CFileDialog dlg(FALSE, ext, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this);
  if (dlg.DoModal() != IDOK) return;
  // A failed save is reported in the log only; the studiable keeps its new offset, so saving can
  // be tried again.
  if (!SaveVelkObject(dlg.GetPathName(), m_pStudiable.get()))
    SpyLogPrintf(u"ERROR: CVelkInspectorDlg, the studiable could not be saved to \"%s\".\n",
                 dlg.GetPathName().GetString());
}
