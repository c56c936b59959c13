/*
 * Turns a square grey-level picture into a height map, taking each byte either as a height or as a
 * slope to integrate. GetGrsImportSettings supplies the settings, from the defaults or from the
 * registry and the user's answers, and LoadGrsImpl derives the lateral and Z steps from them. The
 * loader fills a 256 x 256 buffer, crops it, then resamples the crop back to full size. Bad input
 * leaves LoadGrsImpl by exception, and GuardLoad around it turns that into a null result.
 */
#include "SedermaGrsFile.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "KXMatrix16.h"
#include "LoadQuestions.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "ReaderCore.h"
#include "RegistryHelpers.h"
#include "Resample.h"
#include "WideVelkHeader.h"
#include "ComputationContext.h"

namespace {

constexpr int GRS_SIDE = 256;
constexpr int GRS_KERNEL = 20;
constexpr int GRS_ROWS_KEPT = 252;
constexpr int GRS_FIRST_COLUMN = 10;
constexpr int GRS_COLUMNS_KEPT = 236;
constexpr const WCHAR* GRS_SECTION = u"Dialogs\\ImportGRS";

// A value other than 0 or 1 keeps the default.
int ReadFlag(const WCHAR* pszName, int nDefault) {
  // The default also serves as the fallback for a stored value such as 7, so callers can rely on 0
  // or 1 as long as their default is one of them.
  const int n = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, GRS_SECTION, pszName, nDefault);
  return n == 0 || n == 1 ? n : nDefault;
}

CKXMatrix16* LoadGrsImpl(const CString& strPath, const TGrsSettings& s) {
  // A size of 10 mm gives 39.2157 µm, which is 10000 µm over the 255 intervals between 256 pixels.
  const float fStep = static_cast<float>(s.dSize * 3.9215686);  // µm: size x 1000 / 255
  CheckPositiveStep(fStep, "GRS size");
  // At 30 degrees and a step of 39.2157 µm this is 39.2157 x 0.57735 x 50, about 1132 nm per
  // level.
  const double dZStep = fStep * std::tan(s.dAngle * std::numbers::pi / 180) * 50;  // nm
  // The header holds this step as a float, so a value that is finite as a double but overflows a
  // float is refused too.
  if (!std::isfinite(dZStep) || !std::isfinite(static_cast<float>(dZStep))) ReaderFailBadValue("GRS light angle");

  const std::vector<BYTE> data = ReadFileHead(strPath, GRS_SIDE * GRS_SIDE);
  if (data.size() < size_t(GRS_SIDE) * GRS_SIDE) ReaderFailTruncated("GRS picture");

  // R[y][x]; under grazing light each grey level is a slope integrated by a decaying signed kernel.
  std::vector<LONG> r(size_t(GRS_SIDE) * GRS_SIDE, 0);
  auto at = [&](int y, int x) -> LONG& { return r[size_t(y) * GRS_SIDE + x]; };
  for (int i = 0; i < GRS_SIDE; ++i)
    for (int j = 0; j < GRS_SIDE; ++j) {
      const LONG v = data[size_t(i) * GRS_SIDE + j];
      if (s.nGrazing == 0) {
        at(i, j) = v;
        continue;
      }
      LONG a = v * (s.nSens < 0 ? -1 : 1);
      // The weight shrinks by 13/16 in integer arithmetic: a grey level of 100 contributes 100,
      // 81, 65, 52 and so on at distances 1, 2, 3, 4. It is added before the centre and subtracted
      // after it; a pixel adds nothing to itself.
      for (int k = 1; k <= GRS_KERNEL; ++k, a = a * 13 / 16) {
        // North or south: the kernel runs across the lines and lands in the transposed picture.
        const int row = s.nNordSud == 1 ? j : i;
        const int centre = s.nNordSud == 1 ? i : j;
        // Terms that would land outside the picture are dropped, so pixels near a border sum fewer
        // of them.
        if (centre - k >= 0) at(row, centre - k) += a;
        if (centre + k < GRS_SIDE) at(row, centre + k) -= a;
      }
    }

  // Under grazing light columns 10 to 245 stay, which cuts 10 columns from each side, where the
  // kernel sums are the least complete. The last 4 rows go in both modes.
  const int nFirst = s.nGrazing ? GRS_FIRST_COLUMN : 0;
  const int nColumns = s.nGrazing ? GRS_COLUMNS_KEPT : GRS_SIDE;
  auto cropped = std::make_unique<CKXMatrix16>(nColumns, GRS_ROWS_KEPT);
  for (int y = 0; y < GRS_ROWS_KEPT; ++y)
    for (int x = 0; x < nColumns; ++x) cropped->At(x, y) = at(y, nFirst + x);

  VelkObjectHeader header;
  InitDefaultVelkHeader(header);
  header.nXCount = GRS_SIDE;
  header.nYCount = GRS_SIDE;
  header.nXYCount = GRS_SIDE * GRS_SIDE;
  header.fXStep = header.fYStep = fStep;
  header.fZStep = static_cast<float>(dZStep);
  cropped->FromWideHeader(header);
  cropped->RecomputeZRange();
  cropped->CompactZRange(CurrentComputationContext());

  // Back to 256 x 256 with as many levels as the range: the heights keep their scale.
  const int64_t nLevels = int64_t(cropped->GetZMax()) - cropped->GetZMin();
  std::unique_ptr<CKXMatrix16> m;
  if (!ResampleMatrix16(cropped.get(), m, GRS_SIDE, GRS_SIDE, static_cast<int>(std::min<int64_t>(nLevels, INT32_MAX)),
                        FALSE, TRUE, TRUE, ShowUserMessage, CurrentComputationContext()) ||
      !m)
    ReaderFailBadValue("GRS resampling");
  FinishMatrix(*m, strPath);
  // The resampled steps drift from the picture's: the settings' step is the one that holds.
  m->SetStep(1, fStep);
  m->SetStep(2, fStep);
  return m.release();
}

}  // namespace

BOOL IsSedermaGrsFile(const CString& strPath) { return HasFileExtension(strPath, u".GRS") ? TRUE : FALSE; }

int GetGrsImportSettings(TGrsSettings& s, BOOL bQuiet) {
  s = TGrsSettings();
  ILoadQuestions* q = GetLoadQuestions();
  // Quiet loads skip the registry as well, so their result does not depend on what the user last
  // chose.
  if (bQuiet || q == nullptr) return 1;
  s.dSize = ReadUserRegistryDouble(GRS_SECTION, u"size", s.dSize);
  s.dAngle = ReadUserRegistryDouble(GRS_SECTION, u"angle", s.dAngle);
  s.nSens = static_cast<int>(ShellGetProfileInt(GRS_SECTION, u"sens", s.nSens));
  s.nNordSud = ReadFlag(u"nord_sud", s.nNordSud);
  s.nGrazing = ReadFlag(u"lumiere_rasante", s.nGrazing);
  // The dialog edits a whole angle.
  if (std::isfinite(s.dAngle) && std::fabs(s.dAngle) < 1e9) s.dAngle = std::trunc(s.dAngle);
  // A Cancel returns before the writes below, so the registry keeps its former values although s
  // has already changed.
  if (!q->EditGrsImportSettings(s.dSize, s.dAngle, s.nSens, s.nNordSud, s.nGrazing)) return 0;
  CRegistryHelpers::WriteUserRegistryDouble(GRS_SECTION, u"size", s.dSize);
  CRegistryHelpers::WriteUserRegistryDouble(GRS_SECTION, u"angle", s.dAngle);
  ShellWriteProfileInt(GRS_SECTION, u"sens", s.nSens);
  if (s.nNordSud == 0 || s.nNordSud == 1)
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, GRS_SECTION, u"nord_sud", s.nNordSud);
  if (s.nGrazing == 0 || s.nGrazing == 1)
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, GRS_SECTION, u"lumiere_rasante", s.nGrazing);
  return 1;
}

CKXMatrix16* LoadSedermaGrsFile(const CString& strPath, const TGrsSettings& settings) {
  return GuardLoad("LoadSedermaGrsFile", strPath, [&] { return LoadGrsImpl(strPath, settings); });
}

CKXMatrix16* LoadSedermaGrsFile(const CString& strPath, BOOL bQuiet) {
  TGrsSettings settings;
  // A Cancel and a bad file both come back as null; a caller that must tell them apart has to call
  // GetGrsImportSettings itself.
  if (!GetGrsImportSettings(settings, bQuiet)) return nullptr;
  return LoadSedermaGrsFile(strPath, settings);
}
