/*
 * Drives the twist evaluation through a library loaded at run time and checks both the returned
 * numbers and the lines written to the trace log. The fixture points TMPDIR at a fresh folder, so
 * each test reads a log of its own. A test loads one of the library folders, sets the external
 * values through a lookup function and then evaluates a wavy surface. The loaded library and the
 * lookup outlast a call, so the fixture undoes both afterwards.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "KernelTestUtils.h"
#include "NoValue.h"
#include "SurfaceFixtures.h"
#include "Twist.h"
#include "ComputationContext.h"

namespace {

// The trace log goes to a temporary folder of the test's own.
class TwistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old TMPDIR is noted before it is replaced, with a flag that tells an unset variable from
    // an empty one. mkdtemp writes the final name into the string itself, hence data() on a
    // non-const string.
    const char* pOld = getenv("TMPDIR");
    m_bHadTmp = pOld != nullptr;
    if (pOld) m_strOldTmp = pOld;
    std::string name = (std::filesystem::temp_directory_path() / "q_twist_XXXXXX").string();
    ASSERT_TRUE(mkdtemp(name.data()));
    m_dir = name;
    setenv("TMPDIR", name.c_str(), 1);
    std::ofstream(m_dir / "QuorlandsSpy4.txt");  // the log is started at start-up; lines are appended
  }
  // The library and the lookup go first, then the environment is put back, and the folder is
  // removed last.
  void TearDown() override {
    FreeTwistLibrary();
    SetExternalValueLookup(nullptr);
    if (m_bHadTmp) setenv("TMPDIR", m_strOldTmp.c_str(), 1);
    else unsetenv("TMPDIR");
    std::filesystem::remove_all(m_dir);
  }
  // Reads the whole file again on each call, so the text also contains lines from earlier steps of
  // the same test.
  std::string Log() const {
    std::ifstream in(m_dir / "QuorlandsSpy4.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static CString Folder(const char* kind) { return CString(Utf8ToUtf16(std::string(Q_TWIST_STANDIN_DIR "/") + kind).c_str()); }

  std::filesystem::path m_dir;
  bool m_bHadTmp = false;
  std::string m_strOldTmp;
};

// A surface with one strong wave along X.
std::unique_ptr<CKXMatrix16> WavySurface(int nx, int ny) {
  // At 0.4 radians per column a wave takes about 15.7 columns, so 64 columns hold about four.
  return fixtures::Metric(MakeSurface(nx, ny, [](int x, int) { return static_cast<LONG>(1000 * std::sin(x * 0.4)); }));
}

// Kept in a function-local static because Lookup is passed as a plain function and can carry no
// state of its own.
std::map<std::string, double>& Values() {
  static std::map<std::string, double> values;
  return values;
}
double Lookup(const CString& strName) {
  auto it = Values().find(strName.ToUtf8());
  return it == Values().end() ? NO_VALUE : it->second;
}

void ExpectNoResults(const TTwistResults& r) {
  for (double d : {r.dLambda, r.dDepth, r.dPitch, r.dFq, r.dThreads, r.dAngle}) EXPECT_EQ(d, NO_VALUE);
}

}  // namespace

TEST_F(TwistTest, WithoutTheLibraryNothingIsEvaluated) {
  EXPECT_FALSE(LoadTwistLibrary(Folder("absent")));
  EXPECT_NE(Log().find("Loading Drall.dll... Fail! (Error code = 126)"), std::string::npos);
  EXPECT_FALSE(IsTwistLibraryLoaded());
  auto s = WavySurface(64, 64);
  TTwistResults r{};
  EXPECT_EQ(EvaluateTwist(s.get(), r, nullptr, CurrentComputationContext()), 0);
  ExpectNoResults(r);
  EXPECT_NE(Log().find("Starting Spin Evaluation..."), std::string::npos);
  EXPECT_EQ(Log().find("Spin Evaluation, 5"), std::string::npos);
  // A relative folder is never searched.
  EXPECT_FALSE(LoadTwistLibrary(u"twist_standin/with"));
}

TEST_F(TwistTest, ALibraryWithoutItsFunctionFails) {
  // Loading succeeds here; the missing function only shows when an evaluation needs it.
  ASSERT_TRUE(LoadTwistLibrary(Folder("without")));
  EXPECT_NE(Log().find("Loading Drall.dll... Success!"), std::string::npos);
  auto s = WavySurface(64, 64);
  TTwistResults r{};
  EXPECT_EQ(EvaluateTwist(s.get(), r, nullptr, CurrentComputationContext()), 0);
  ExpectNoResults(r);
  EXPECT_NE(Log().find("Error: Drall.dll not found!"), std::string::npos);
}

TEST_F(TwistTest, TheLibraryReceivesFrequenciesAndExternalValues) {
  ASSERT_TRUE(LoadTwistLibrary(Folder("with")));
  auto s = WavySurface(64, 64);
  TTwistResults r{};
  // Without the external values: failure after the frequencies were written.
  Values() = {{"Diameter", 20.0}, {"Rpk", 0.5}};
  // Rvk is still absent from the map, so Lookup answers NO_VALUE for it and the evaluation must
  // fail.
  SetExternalValueLookup(Lookup);
  EXPECT_EQ(EvaluateTwist(s.get(), r, nullptr, CurrentComputationContext()), 0);
  ExpectNoResults(r);
  const std::string log = Log();
  EXPECT_NE(log.find("LambdaY in 1/mm : "), std::string::npos);
  EXPECT_NE(log.find("Error: at least one external parameter not found in log file!"), std::string::npos);

  Values()["Rvk"] = 0.25;
  ASSERT_EQ(EvaluateTwist(s.get(), r, nullptr, CurrentComputationContext()), 1);
  // The library hands the diameter, Rpk and Rvk straight back, so these three fields show that
  // each value arrived in its own argument.
  EXPECT_EQ(r.dDepth, 20.0);
  EXPECT_EQ(r.dPitch, 0.5);
  EXPECT_EQ(r.dFq, 0.25);
  EXPECT_GT(r.dLambda, 0);  // the sum of the five amplitudes
  EXPECT_GT(r.dThreads, 0);  // the strongest frequency is a wave along X
  // The library returns 12 degrees and 30 minutes: 12 + 30 / 60 = 12.5.
  EXPECT_DOUBLE_EQ(r.dAngle, 12.5);
  EXPECT_NE(Log().find("Winkel=12\xB0 30'"), std::string::npos);
  EXPECT_NE(Log().find("Calling DrallPar in Drall.dll..."), std::string::npos);

  // Other sizes are brought to powers of two first.
  auto odd = WavySurface(50, 30);
  TTwistResults o{};
  // The three external values are still set, so this call differs from the last only in its
  // surface.
  EXPECT_EQ(EvaluateTwist(odd.get(), o, nullptr, CurrentComputationContext()), 1);
  EXPECT_EQ(o.dDepth, 20.0);
}
