// Naming measured profiles, the post-measurement script, the safe write and the folder clean-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "FileSystem.h"
#include "IIMorvatic3Plus.h"
#include "KXMatrix16.h"
#include "MeasurementIdentity.h"
#include "ProfileAccess.h"
#include "Registry.h"
#include "RegistryHelpers.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

namespace {

// The path goes through UTF-8, so a folder name outside ASCII reaches the driver's calls
// unchanged.
CString Native(const fs::path& p) { return CString::FromUtf8(p.string()); }

// GetNext returns the entry at pos and moves pos on, to null after the tail. The entries come out
// head to tail, so comparing the vectors also checks the order of the script's lines.
std::vector<CString> Lines(const CStringList& list) {
  std::vector<CString> out;
  for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(list.GetNext(pos));
  return out;
}

// The temporary stream closes at the end of the statement, so the file is complete on disk when
// Touch returns.
void Touch(const fs::path& p, const char* text = "x") { std::ofstream(p) << text; }

// A file that cannot be opened reads as an empty string, not as an error, so a caller comparing
// two reads must first check that one is not empty.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The identity's stored values gone (the drivers' sections beside them kept): a new identity reads the
// defaults, whatever an earlier test, or an earlier run of this one in the same process, stored.
void ForgetStoredIdentity() {
  HKEY app = nullptr, section = nullptr;
  if (!CRegistryHelpers::OpenAppRegistryKey(HKEY_CURRENT_USER, &app, KEY_ALL_ACCESS)) return;
  if (RegOpenKeyEx(app, u"Profilers", 0, KEY_ALL_ACCESS, &section) == ERROR_SUCCESS) {
    // The values go by name, because deleting the whole section would take the drivers'
    // subsections with it. An entry that was never stored is no failure: the result is ignored.
    for (const char16_t* entry : {u"Filename", u"Directory", u"Increment", u"IncrementMode", u"PostTreatment",
                                  u"bDisplayProfile", u"bLevelProfile", u"TemplateName"})
      RegDeleteValue(section, entry);
    RegCloseKey(section);
  }
  RegCloseKey(app);
}

}  // namespace

// Each row fills an identity, asks for the path and then for the script. The two files touched
// here occupy the first numbers of the counter row, and the rows with counter mode 0 ignore them
// and get the plain name.
TEST(MeasurementIdentity, PathsAndScripts) {
  QScratchFolder dir("identity");
  Touch(dir / "Profile1.pro");
  Touch(dir / "Profile2.pro");
  // One folder ends in a separator and the other does not: the second must come back joined with a
  // backslash, the first with nothing added.
  const CString folder = Native(dir.Path()) + u"/";
  const CString bare = Native(dir.Path());
  struct Case {
    const char* what;
    CString directory;
    int mode, post;
    CString templ;
    const CInstrumentInterfaceObject* driver;
    CString path;
    std::vector<CString> script;
  };
  CInstrumentInterfaceObject formDriver;
  // Id 13 is what turns the extension into .prf in the last row; the rows with a null driver get
  // .pro.
  formDriver.m_nInstrumentId = 13;
  const CString temp = QGetTempFolder();
  const Case cases[] = {
      {"default", folder, 0, 0, u"", nullptr, folder + u"Profile.pro", {u"LOAD_STUDIABLE " + folder + u"Profile.pro"}},
      {"counter past existing files", folder, 1, 0, u"", nullptr, folder + u"Profile3.pro",
       {u"LOAD_STUDIABLE " + folder + u"Profile3.pro"}},
      {"folder without its separator", bare, 0, 0, u"", nullptr, bare + u"\\Profile.pro",
       {u"LOAD_STUDIABLE " + bare + u"\\Profile.pro"}},
      {"empty folder", u"", 0, 0, u"", nullptr, temp + u"Profile.pro", {u"LOAD_STUDIABLE " + temp + u"Profile.pro"}},
      {"template", folder, 0, 1, u"C:\\T\\a.qrl", nullptr, folder + u"Profile.pro",
       {u"NEW_DOCUMENT", u"LOAD_STUDIABLE " + folder + u"Profile.pro", u"APPLY_TEMPLATE C:\\T\\a.qrl"}},
      {"form profiler", folder, 0, 0, u"", &formDriver, folder + u"Profile.prf", {u"LOAD_STUDIABLE " + folder + u"Profile.prf"}},
  };
  for (const Case& c : cases) {
    CMeasurementIdentity id;
    id.m_strFilename = u"Profile";
    id.m_strDirectory = c.directory;
    id.m_nIncrement = 1;
    id.m_nIncrementMode = c.mode;
    id.m_nPostTreatment = c.post;
    id.m_strTemplateName = c.templ;
    // The path is stored before the script is built, since the script is made from the identity
    // alone and its LOAD_STUDIABLE line must name this path.
    id.m_strPath = SaveMeasuredProfile(c.driver, id);
    EXPECT_EQ(id.m_strPath, c.path) << c.what;
    // The search for a free name leaves the counter alone: in the counter row Profile1 and
    // Profile2 exist, the path gets 3, and the identity still says 1.
    EXPECT_EQ(id.m_nIncrement, 1) << c.what;
    CStringList script;
    BuildPostMeasurementScript(script, id);
    EXPECT_EQ(Lines(script), c.script) << c.what;
  }
}

// The constructor reads the stored values, so a second identity shows what the first one saved.
// The store outlives the test, hence the clearing at the start, in the middle and at the end.
TEST(MeasurementIdentity, StoredValuesAndDescriptions) {
  ForgetStoredIdentity();
  CMeasurementIdentity fresh;
  EXPECT_EQ(fresh.m_strFilename, CString(u"Profile"));
  EXPECT_EQ(fresh.m_nIncrement, 1);
  EXPECT_TRUE(fresh.m_bDisplayProfile);
  EXPECT_EQ(fresh.GetDescription(), CString(u"Display profile."));
  fresh.m_strFilename = u"Part";
  fresh.m_nPostTreatment = 1;
  fresh.m_strTemplateName = u"t.qrl";
  fresh.SaveToRegistry();
  CMeasurementIdentity again;
  EXPECT_EQ(again.m_strFilename, CString(u"Part"));
  EXPECT_EQ(again.GetDescription(), CString(u"Apply the template t.qrl"));
  // With post-treatment 1 the description names the template. Back at 0 it is made from the two
  // flags, and the rows cover the three pairs that the fresh identity above did not.
  again.m_nPostTreatment = 0;
  const struct {
    BOOL display, level;
    const char16_t* text;
  } rows[] = {{1, 1, u"Level and display profile."}, {0, 1, u"Level profile."}, {0, 0, u""}};
  for (const auto& r : rows) {
    again.m_bDisplayProfile = r.display;
    again.m_bLevelProfile = r.level;
    EXPECT_EQ(again.GetDescription(), CString(r.text));
  }
  // Removes what SaveToRegistry wrote; otherwise a default read below could not be told from a
  // value left over from the first half.
  ForgetStoredIdentity();
  // Values of the wrong type read as the defaults.
  ShellWriteProfileString(u"Profilers", u"Increment", u"abc");
  ShellWriteProfileInt(u"Profilers", u"Filename", 5);
  ShellWriteProfileString(u"Profilers", u"bDisplayProfile", u"yes");
  const CMeasurementIdentity odd;
  EXPECT_EQ(odd.m_nIncrement, 1);
  EXPECT_EQ(odd.m_strFilename, CString(u"Profile"));
  EXPECT_TRUE(odd.m_bDisplayProfile);
  ForgetStoredIdentity();
}

// The second write is made to fail by a directory standing under the temporary name, and the
// target must keep its bytes from the first write.
TEST(MeasurementIdentity, AFailedWriteKeepsTheEarlierProfile) {
  QScratchFolder dir("identity-write");
  CKXMatrix16 profile(10, 1);
  for (int i = 0; i < 10; ++i) profile.GetSamples()[i] = i;
  // The samples were written straight through the pointer, so the range of heights is worked out
  // again before the profile is written.
  profile.RecomputeZRange();
  const fs::path target = dir / "Profile.pro";
  ASSERT_TRUE(WriteMeasuredProfile(Native(target), &profile));
  const std::string first = Read(target);
  // Without this check a first write that left no file would read as empty, and the comparison at
  // the end would pass on two empty strings.
  ASSERT_FALSE(first.empty());
  // Whatever stands where the new file is written first makes the write fail.
  fs::create_directory(dir / "Profile.pro.saving");
  EXPECT_FALSE(WriteMeasuredProfile(Native(target), &profile));
  EXPECT_EQ(Read(target), first);
}

// The folder holds one entry for each reason to be kept: another extension, a directory whose name
// ends in .pro with a file inside it, and a link to a profile elsewhere.
TEST(MeasurementIdentity, CleanUpDeletesOnlyPlainProfilesOfTheFolder) {
  QScratchFolder dir("identity-clean");
  QScratchFolder elsewhere("identity-kept");
  Touch(dir / "a.pro");
  Touch(dir / "B.PRO");
  Touch(dir / "c.prf");
  Touch(dir / "notes.txt");
  fs::create_directory(dir / "sub.pro");
  Touch(dir / "sub.pro" / "d.pro");
  Touch(elsewhere / "kept.pro");
  fs::create_symlink(elsewhere / "kept.pro", dir / "link.pro");
  // The two are a.pro and B.PRO, so the extension is matched whatever its case, and neither the
  // link nor the directory is counted.
  EXPECT_EQ(CleanUpMeasuredProfiles(Native(dir.Path()), u".pro"), 2);
  EXPECT_FALSE(fs::exists(dir / "a.pro"));
  EXPECT_TRUE(fs::exists(dir / "c.prf"));
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
  EXPECT_TRUE(fs::exists(dir / "sub.pro" / "d.pro"));
  // is_symlink looks at the link itself, while exists follows it. The link and its target are
  // therefore checked separately.
  EXPECT_TRUE(fs::is_symlink(dir / "link.pro"));
  EXPECT_TRUE(fs::exists(elsewhere / "kept.pro"));
  // An empty or missing folder answers -1, which keeps it apart from a folder where nothing
  // matched.
  EXPECT_EQ(CleanUpMeasuredProfiles(u"", u".pro"), -1);
  EXPECT_EQ(CleanUpMeasuredProfiles(Native(dir / "missing"), u".pro"), -1);
}
