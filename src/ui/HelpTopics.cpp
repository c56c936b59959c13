/*
 * Maps command and dialog ids to pages of the compiled help and opens them. FindHelpTopic scans an
 * ordered table and, on a marker row, asks the installed source for the kind of the current
 * studiable and scans on for the matching variant. OpenHelpTopic takes a page, gets the help
 * file's path from a second installed source, lets HelpTopicAddress choose between that file and a
 * page's own one beside it, and calls HTML Help. Both sources are optional globals: without the
 * first, marker rows lead to the introduction page; without the second, the path is empty.
 */
#include "HelpTopics.h"

#include "FileSystem.h"
#include "HtmlHelp.h"
#include "MessageBoxes.h"
#include "SpyLog.h"
#include "resource.h"

namespace {

// One id and where it leads: a page path inside the help file, with an optional # anchor, or the
// marker text. The pointers refer to string literals, so the rows own nothing.
struct HelpRow {
  UINT nId;
  const char16_t* pszTopic;
};

// The rows repeat this text literally, and FindHelpTopic compares it by content. A marker row
// spelled differently would be taken for a page and its text returned as the topic.
constexpr const char16_t* kMarker = u"CheckForCurrentStudiable";
// The answer for an id without a row, for an unknown studiable kind and for a missing variant, so
// FindHelpTopic doesn't return an empty topic.
constexpr const char16_t* kDefaultTopic = u"/HTML/Introduction.htm";
// The ids a marker row searches for, by the kind of the current studiable.
constexpr UINT kPseudoProfile = 90000, kPseudoSurface = 90001, kPseudoSeries = 90002;

// In this order: ids may repeat and the first row found from the starting row wins; the rows right
// after a marker are its variants by studiable kind. Pages the help file in use has no name for
// follow its folder's pattern.
const HelpRow kRows[] = {
    {100000, u"/HTML/Introduction.htm"},
    {100001, u"/HTML/Operators/Operator.htm"},
    {100003, u"/HTML/Illustrations/Illustration.htm"},
    {289, u"/HTML/Studiables/StudiableOpen.htm"},
    {100505, u"/HTML/Studiables/StudiableOpen.htm"},
    {100516, u"/HTML/Parameters/Para100516.htm"},
    {100501, u"/HTML/Misc/Topic100501.htm"},
    {100503, u"/HTML/Misc/Topic100503.htm"},
    {523, u"/HTML/Document/DocumentTemplate.htm#ApplyToDirectory"},
    {100506, u"/HTML/Misc/Topic100506.htm"},
    {100504, u"/HTML/Misc/Topic100504.htm"},
    {100509, u"/HTML/Document/DocumentLocking.htm"},
    {100507, u"/HTML/Misc/Topic100507.htm"},
    {100510, u"/HTML/Parameters/Para100510.htm"},
    {100511, u"/HTML/Parameters/Para100511.htm"},
    {100512, u"/HTML/Parameters/Para100512.htm"},
    {100513, u"/HTML/Parameters/Para100513.htm"},
    {150022, u"/HTML/Misc/Section150022.htm"},
    {426, u"/HTML/Misc/Topic426.htm"},
    {240, u"/HTML/Options/OptionsPreferences.htm#MagneticGrid"},
    {241, u"/HTML/Options/OptionsPreferences.htm#Units"},
    {286, u"/HTML/Options/OptionsColourPalettes.htm"},
    {625, u"/HTML/Misc/Topic625.htm"},
    {327, u"/HTML/Misc/Topic327.htm"},
    {699, u"/HTML/Misc/Topic699.htm"},
    {879, u"/HTML/Misc/Topic879.htm"},
    {150024, u"/HTML/Misc/Section150024.htm"},
    {806, u"/HTML/Misc/Topic806.htm"},
    {10649, u"/HTML/Misc/Topic10649.htm"},
    {100514, u"/HTML/Parameters/Para.htm"},
    {100517, u"/HTML/Parameters/Para100517.htm"},
    {100518, u"/HTML/Parameters/Para100518.htm"},
    {100519, u"/HTML/Parameters/Para100519.htm"},
    {100520, u"/HTML/Parameters/Para100520.htm"},
    {100521, u"/HTML/Parameters/Para100521.htm"},
    {100522, u"/HTML/Parameters/Para100522.htm"},
    {100530, u"/HTML/Parameters/Para2DPelzor.htm"},
    {100523, u"/HTML/Parameters/Para100523.htm"},
    {100524, u"/HTML/Parameters/Para100524.htm"},
    {100525, u"/HTML/Parameters/Para100525.htm"},
    {100526, u"/HTML/Parameters/Para100526.htm"},
    {100527, u"/HTML/Parameters/Para100527.htm"},
    {100528, u"/HTML/Parameters/Para100528.htm"},
    {100531, u"/HTML/Parameters/Para3DPelzor.htm"},
    {150025, u"/HTML/Statistics/Statistics.htm"},
    {782, u"/HTML/Misc/Topic782.htm"},
    {100529, u"/HTML/Parameters/Para100529.htm"},
    {33054, u"/HTML/Statistics/Statistics33054.htm"},
    {33052, u"/HTML/Statistics/Statistics33052.htm"},
    {33053, u"/HTML/Statistics/Statistics33053.htm"},
    {33055, u"/HTML/Statistics/Statistics33055.htm"},
    {33051, u"/HTML/Statistics/StatisticsSummary.htm"},
    {100508, u"/HTML/Misc/Topic100508.htm"},
    {103, u"/HTML/Misc/Topic103.htm"},
    {570, u"/HTML/Misc/Topic570.htm"},
    {328, u"CheckForCurrentStudiable"},
    {90000, u"/HTML/Operators/Operator2DLevelling.htm"},
    {90002, u"/HTML/Operators/OperatorSeries2DLevelling.htm"},
    {0, u"/HTML/Introduction.htm"},
    {343, u"/HTML/Misc/Topic343.htm"},
    {392, u"/HTML/Misc/Topic392.htm"},
    {150013, u"/HTML/Misc/Section150013.htm"},
    {335, u"/HTML/Misc/Topic335.htm"},
    {150014, u"/HTML/Misc/Section150014.htm"},
    {150015, u"/HTML/Misc/Section150015.htm"},
    {150016, u"/HTML/Misc/Section150016.htm"},
    {340, u"/HTML/Misc/Topic340.htm"},
    {590, u"/HTML/Misc/Topic590.htm"},
    {328, u"/HTML/Operators/Operator2DLevelling.htm"},
    {150017, u"/HTML/Operators/Operator2DLevelling.htm#Methods"},
    {150018, u"/HTML/Misc/IncludeExcludeAreas2D.htm"},
    {150019, u"/HTML/Misc/Section150019.htm"},
    {10626, u"/HTML/Misc/Topic10626.htm"},
    {660, u"/HTML/Misc/Topic660.htm"},
    {658, u"/HTML/Misc/Topic658.htm"},
    {150020, u"/HTML/Misc/Section150020.htm"},
    {503, u"/HTML/Misc/Topic503.htm"},
    {150021, u"/HTML/Misc/Section150021.htm"},
    {882, u"/HTML/Misc/Topic882.htm"},
    {0, u"/HTML/Introduction.htm"},
    {0, u"/HTML/Introduction.htm"},
    {0, u"/HTML/Introduction.htm"},
    {413, u"/HTML/Misc/Topic413.htm"},
    {1045, u"/HTML/Misc/Topic1045.htm"},
    {262, u"/HTML/Misc/Topic262.htm"},
    {150009, u"/HTML/Misc/Section150009.htm"},
    {150010, u"/HTML/Misc/Section150010.htm"},
    {349, u"/HTML/Misc/Topic349.htm"},
    {150008, u"/HTML/Misc/Section150008.htm"},
    {337, u"/HTML/Misc/Topic337.htm"},
    {150003, u"/HTML/Misc/Section150003.htm"},
    {150004, u"/HTML/Misc/Section150004.htm"},
    {1044, u"/HTML/Misc/Topic1044.htm"},
    {277, u"/HTML/Operators/Operator3DLevelling.htm"},
    {150000, u"/HTML/Misc/Section150000.htm"},
    {150001, u"/HTML/Misc/IncludeExcludeAreas3D.htm"},
    {150002, u"/HTML/Misc/Section150002.htm"},
    {462, u"/HTML/Misc/Topic462.htm"},
    {150005, u"/HTML/Misc/Section150005.htm"},
    {10627, u"/HTML/Misc/Topic10627.htm"},
    {150006, u"/HTML/Misc/Section150006.htm"},
    {274, u"/HTML/Misc/Topic274.htm"},
    {630, u"/HTML/Misc/Topic630.htm"},
    {774, u"/HTML/Operators/Operator.htm"},
    {285, u"/HTML/Misc/Topic285.htm"},
    {150011, u"/HTML/Misc/Section150011.htm"},
    {611, u"/HTML/Misc/Topic611.htm"},
    {447, u"/HTML/Misc/Topic447.htm"},
    {276, u"/HTML/Misc/Topic276.htm"},
    {150012, u"/HTML/Misc/Section150012.htm"},
    {450, u"/HTML/Misc/Topic450.htm"},
    {150023, u"/HTML/Misc/Section150023.htm"},
    {10646, u"/HTML/Misc/Topic10646.htm"},
    {10644, u"/HTML/Misc/Topic10644.htm"},
    {10638, u"/HTML/Misc/Topic10638.htm"},
    {744, u"/HTML/Misc/Topic744.htm"},
    {1054, u"/HTML/Misc/Topic1054.htm"},
    {444, u"/HTML/Misc/Topic444.htm"},
    {443, u"/HTML/Misc/Topic443.htm"},
    {32916, u"CheckForCurrentStudiable"},
    {90000, u"/HTML/Studies/Study2DAbbottCurveInteractive.htm"},
    {90001, u"/HTML/Studies/Study3DAbbottCurveInteractive.htm"},
    {32904, u"CheckForCurrentStudiable"},
    {90000, u"/HTML/Studies/Study2DAbbottCurve.htm"},
    {90001, u"/HTML/Studies/Study3DAbbottCurve.htm"},
    {32907, u"CheckForCurrentStudiable"},
    {90000, u"/HTML/Parameters/Para.htm"},
    {90001, u"/HTML/Parameters/Para.htm"},
    {90002, u"/HTML/Parameters/Para.htm"},
    {32921, u"CheckForCurrentStudiable"},
    {90000, u"/HTML/Studies/Study2DPowerSpectralDensity.htm"},
    {90001, u"/HTML/Studies/Study3DPowerSpectralDensity.htm"},
    {32912, u"CheckForCurrentStudiable"},
    {90000, u"/HTML/Studies/Study2DSpectrum.htm"},
    {90001, u"/HTML/Studies/Study3DSpectrum.htm"},
    {32938, u"CheckForCurrentStudiable"},
    {90000, u"/HTML/Studies/Study2DFractalAnalysis.htm"},
    {90001, u"/HTML/Studies/Study3DFractalAnalysis.htm"},
    {32903, u"CheckForCurrentStudiable"},
    {90000, u"/HTML/Studies/Study2DMeasurementDistance.htm"},
    {90001, u"/HTML/Studies/Study3DMeasurementDistance.htm"},
    {32943, u"CheckForCurrentStudiable"},
    {90000, u"/HTML/Studies/Study2DMeasurementStepHeight.htm"},
    {90001, u"/HTML/Studies/Study3DMeasurementStepHeight.htm"},
    {32905, u"/HTML/Studies/Study2DProfileCurves.htm"},
    {32962, u"/HTML/Studies/Study32962.htm"},
    {32918, u"/HTML/Studies/Study32918.htm"},
    {32919, u"/HTML/Studies/Study32919.htm"},
    {32948, u"/HTML/Studies/Study32948.htm"},
    {32955, u"/HTML/Studies/Study32955.htm"},
    {32917, u"/HTML/Studies/Study32917.htm"},
    {32913, u"/HTML/Studies/Study32913.htm"},
    {32915, u"/HTML/Studies/Study32915.htm"},
    {32940, u"/HTML/Studies/Study32940.htm"},
    {32960, u"/HTML/Studies/Study32960.htm"},
    {32961, u"/HTML/Studies/Study32961.htm"},
    {32909, u"/HTML/Studies/Study32909.htm"},
    {32908, u"/HTML/Studies/Study32908.htm"},
    {32900, u"/HTML/Studies/Study3DImagePseudoColour.htm"},
    {32929, u"/HTML/Studies/Study32929.htm"},
    {32928, u"/HTML/Studies/Study32928.htm"},
    {32925, u"/HTML/Studies/Study32925.htm"},
    {32944, u"/HTML/Studies/Study32944.htm"},
    {32926, u"/HTML/Studies/Study32926.htm"},
    {32927, u"/HTML/Studies/Study32927.htm"},
    {32914, u"/HTML/Studies/Study32914.htm"},
    {32937, u"/HTML/Studies/Study32937.htm"},
    {32941, u"/HTML/Studies/Study32941.htm"},
    {32964, u"/HTML/Studies/Study32964.htm"},
    {32965, u"/HTML/Studies/Study32965.htm"},
    {32922, u"/HTML/Studies/StudyBinColouredImage.htm"},
    {32923, u"/HTML/Studies/Study32923.htm"},
    {32924, u"/HTML/Studies/Study32924.htm"},
    {32936, u"/HTML/Studies/Study32936.htm"},
    {32950, u"/HTML/Studies/Study32950.htm"},
    {33011, u"/HTML/Illustrations/IllustrationToleranceLimits.htm"},
    {532, u"/HTML/Illustrations/IllustrationToleranceLimits.htm"},
    {33000, u"/HTML/Illustrations/IllustrationTextBlock.htm"},
    {33015, u"/HTML/Illustrations/Illustration33015.htm"},
    {33001, u"/HTML/Illustrations/Illustration33001.htm"},
    {33002, u"/HTML/Illustrations/Illustration33002.htm"},
    {33006, u"/HTML/Illustrations/Illustration33006.htm"},
    {33007, u"/HTML/Illustrations/Illustration33007.htm"},
    {33010, u"/HTML/Illustrations/Illustration33010.htm"},
    {33008, u"/HTML/Illustrations/Illustration33008.htm"},
    {33013, u"/HTML/Illustrations/Illustration33013.htm"},
    {33012, u"/HTML/Illustrations/Illustration33012.htm"},
    {33011, u"/HTML/Illustrations/IllustrationToleranceLimits.htm"},
};

constexpr int kRowCount = static_cast<int>(sizeof kRows / sizeof kRows[0]);

PFN_CURRENT_STUDIABLE_KIND g_pfnKind = nullptr;
PFN_HELP_FILE_PATH g_pfnHelpFile = nullptr;

// Returns the index of the first row at or after nStart with this id, or -1. A negative start
// means the beginning, and a start past the end finds nothing. Id 328 shows why the start matters:
// from 0 the marker row is found, from the row after it the plain levelling page further down.
int FindRow(UINT nId, int nStart) {
  for (int i = nStart < 0 ? 0 : nStart; i < kRowCount; ++i)
    if (kRows[i].nId == nId) return i;
  return -1;
}

// Case-sensitive. A string shorter than the prefix doesn't match.
bool StartsWith(const CString& s, const char16_t* prefix) {
  const CString p(prefix);
  return s.GetLength() >= p.GetLength() && s.Left(p.GetLength()) == p;
}

}  // namespace

// Returns the previous source so that a caller can put it back; null removes it, and marker rows
// then give the introduction page.
PFN_CURRENT_STUDIABLE_KIND SetHelpStudiableKindSource(PFN_CURRENT_STUDIABLE_KIND pfn) {
  PFN_CURRENT_STUDIABLE_KIND old = g_pfnKind;
  g_pfnKind = pfn;
  return old;
}

// For id 328 from row 0 the marker is found first; kind 1 then turns into 90000 and gives
// Operator2DLevelling.htm, kind 4 into 90002 and gives OperatorSeries2DLevelling.htm. An ordinary
// id such as 100509 returns its page at once, without asking for the kind.
CString FindHelpTopic(UINT nId, int nStartRow) {
  const int row = FindRow(nId, nStartRow);
  if (row < 0) return kDefaultTopic;
  // The CString makes this a comparison of text; two bare pointers would compare addresses, and
  // the table's literals need not share kMarker's.
  if (CString(kRows[row].pszTopic) != kMarker) return kRows[row].pszTopic;
  UINT pseudo = 0;
  // The source is asked at each lookup, so the answer follows the current studiable. Without a
  // source the kind is 0, which takes the default branch like any value other than 1, 2 and 4.
  switch (g_pfnKind ? g_pfnKind() : 0) {
    case 1: pseudo = kPseudoProfile; break;
    case 2: pseudo = kPseudoSurface; break;
    case 4: pseudo = kPseudoSeries; break;
    default: return kDefaultTopic;
  }
  // From the marker on, so its own variants come first; a pseudo id is never a marker.
  const int variant = FindRow(pseudo, row);
  // The scan runs on to the end of the table, so the position of a variant row matters as much as
  // its id. For 32921 with kind 4 no 90002 row follows the marker, and the introduction page is
  // returned.
  return variant < 0 ? CString(kDefaultTopic) : CString(kRows[variant].pszTopic);
}

// Looks at the id column only, so 0 and the pseudo ids count as known too, since they have rows. A
// marker row counts whether or not a variant exists for the current kind.
int IsHelpTopicId(UINT nId) { return FindRow(nId, 0) >= 0 ? 1 : 0; }

// Builds "file::topic". Pages of certain folders may live in a help file of their own beside the
// main one: /HTML/Studies/Study2DSpectrum.htm is looked for in Study2DSpectrum.chm and, if that
// exists, addressed there with the same topic path. Every other outcome falls back to the address
// in strHelpFile, so a missing page file does no harm.
CString HelpTopicAddress(const CString& strHelpFile, const CString& strTopic) {
  const CString address = strHelpFile + u"::" + strTopic;
  CString section = strTopic;
  // Leaves the folder at the front for the tests below: Studies/Study2DSpectrum.htm. A topic
  // without this prefix is tested as it stands.
  if (section.GetLength() >= 6 && section.Left(6).CompareNoCase(u"/HTML/") == 0) section = section.Mid(6);
  bool bOwnFile = false;
  for (const char16_t* s : {u"Operators", u"Studies", u"Parameters", u"Statistics", u"MetrologicalInformation"})
    if (StartsWith(section, s)) bOwnFile = true;
  // Folders such as Misc, Illustrations and Studiables end here, so their pages stay in the main
  // file and the disk isn't checked for them.
  if (!bOwnFile) return address;
  // The page name: after the first '/', up to its last '.'.
  const int slash = section.Find(u'/');
  CString page = slash >= 0 ? section.Mid(slash + 1) : CString();
  // Cutting at the last dot also drops an anchor: Operator2DLevelling.htm#Methods gives
  // Operator2DLevelling. The anchor survives in strTopic, which goes into the address whole. A
  // page without a dot becomes empty and stays in the main file.
  const int dot = page.ReverseFind(u'.');
  page = dot >= 0 ? page.Left(dot) : CString();
  if (page.IsEmpty()) return address;
  // Pages with exactly these names, in any case, stay in the main file:
  // /HTML/Operators/Operator.htm does, while Operator2DLevelling goes on to the file check.
  for (const char16_t* s : {u"Operator", u"Studies", u"Parameters", u"MetrologicalInformation"})
    if (page.CompareNoCase(s) == 0) return address;
  // What stands before "Help.chm" is kept for the new path, including any start of the file name:
  // EnHelp.chm would lead to EnStudy2DSpectrum.chm. A help file named otherwise has no page files.
  const int at = strHelpFile.Find(u"Help.chm");
  if (at < 0) return address;
  // The statistics pages share one file, so StatisticsSummary.htm is looked for in Statistics.chm
  // and not under its own name.
  const CString name = StartsWith(strTopic, u"/HTML/Statistics/") ? CString(u"Statistics") : page;
  const CString own = strHelpFile.Left(at) + name + u".chm";
  return PathFileExists(own) ? own + u"::" + strTopic : address;
}

// Returns the previous source, so it can be restored. The path is asked for at each OpenHelpTopic,
// so a source may change its answer between calls.
PFN_HELP_FILE_PATH SetHelpFilePathSource(PFN_HELP_FILE_PATH pfn) {
  PFN_HELP_FILE_PATH old = g_pfnHelpFile;
  g_pfnHelpFile = pfn;
  return old;
}

// Takes a page path as FindHelpTopic returns it, not an id. TRUE means HTML Help left no error;
// otherwise the reason is logged, the user gets a message box and the result is FALSE.
BOOL OpenHelpTopic(const CString& strTopic) {
  const CString file = g_pfnHelpFile ? g_pfnHelpFile() : CString();
  // The part after > names the help window the topic is shown in. It is added last, after the
  // choice of file, so it doesn't get into the path that is checked on disk.
  const CString address = HelpTopicAddress(file, strTopic) + u">$global_main";
  ::HtmlHelp(nullptr, address, HH_DISPLAY_TOPIC, 0);
  // Read straight after the call, since the logging and the message box below may replace the
  // thread's last error.
  const DWORD error = ::GetLastError();
  if (error == 0) return TRUE;
  if (error == ERROR_ACCESS_DENIED)
    SpyLogPrintf(u"WARNING: help file outside the help folder refused: %s\n", static_cast<LPCTSTR>(address));
  else
    SpyLogPrintf(u"INFOS: help topic %s asked, no help file installed\n", static_cast<LPCTSTR>(address));
  // Both failures show the user the same message; only the log tells a refused file from a missing
  // one.
  MessageBoxById(IDS_NO_HELP_FILE, MB_OK | MB_ICONINFORMATION, 0);
  return FALSE;
}
