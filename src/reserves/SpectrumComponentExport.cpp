/*
 * Turns a profile or surface into a table of its Fourier components and writes that table as text.
 * Compute brings the data to power-of-two sizes, transforms it and fills the nine columns in step,
 * one cell each per component. Write only reads those columns, so Compute has to succeed first for
 * there to be rows. Both report progress by nested levels, and a cancel or failure inside them is
 * thrown to a common exit that resets the progress and returns FALSE.
 */
#include "SpectrumComponentExport.h"

#include <cmath>
#include <memory>
#include <new>

#include "ComplexMatrix.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "Resample.h"
#include "Spectrum.h"
#include "StdioFile.h"
#include "Units.h"
#include "Utilities.h"
#include "ComputationContext.h"

namespace {

constexpr double kSpectrumPi = 3.14159265358979323846;

// Doubles from 1 until n is reached: 100 gives 128, 128 stays 128, and 1 or less gives 1.
int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

CSpectrumComponentExport::CCell Valid(double d) { return {d, CSpectrumComponentExport::CELL_VALID}; }
CSpectrumComponentExport::CCell Infinite() { return {0.0, CSpectrumComponentExport::CELL_INFINITE}; }

// A unit without a factor counts as millimetres, which keeps the divisions by this result away
// from zero.
double Factor(const CString& strUnit) {
  const double u = UnitToMillimetreFactor(strUnit);
  return u != 0.0 ? u : 1.0;
}

// Cancels and failures leave through this, so every exit resets the window the same way.
struct CExportCancelled {};

}  // namespace

CString CSpectrumComponentExport::CCell::GetText() const {
  if (m_nState == CELL_VALID) {
    CString s;
    // Only the point is replaced, so 0.5 becomes "0,5" and an exponent is left as it is.
    s.Format(u"%g", m_dValue);
    s.Replace(u'.', u',');
    return s;
  }
  return m_nState == CELL_INFINITE ? CString(u"infinite") : CString(u"no value");
}

CSpectrumComponentExport::CSpectrumComponentExport(const CKXMatrix16* pStudiable) : m_pStudiable(pStudiable) {}

int CSpectrumComponentExport::GetRowCount() const {
  size_t n = 0;
  // The longest column decides; after a successful Compute they all have the same length.
  for (const CColumn& c : m_columns) n = std::max(n, c.m_cells.size());
  return static_cast<int>(n);
}

BOOL CSpectrumComponentExport::Compute(const CProxyBarGraph& progress) {
  if (!m_pStudiable || m_pStudiable->GetNx() < 1 || m_pStudiable->GetNy() < 1) return FALSE;
  // Counts the levels pushed so far, so that the common exit resets the progress only if there is
  // something to undo.
  int nLevels = 0;
  try {
    progress.PushLevel();
    ++nLevels;
    progress.SetStage(5, 100);
    const int f = PowerOfTwoAtLeast(m_pStudiable->GetNx()), d = PowerOfTwoAtLeast(m_pStudiable->GetNy());
    std::unique_ptr<CKXMatrix16> resampled;
    const CKXMatrix16* m = m_pStudiable;
    if (m->GetNx() != f || m->GetNy() != d) {
      if (!ResampleMatrix16(m, resampled, f, d, 0, FALSE, FALSE, FALSE, ShowUserMessage,
                            CurrentComputationContext(), progress) || !resampled) throw CExportCancelled();
      // From here on m is the matrix that was transformed; its steps, not those of the original,
      // belong to the frequency indexes. The resampled matrix is owned by this function and lives
      // until it returns.
      m = resampled.get();
    }
    progress.SetStage(10, 100);
    std::unique_ptr<CKXComplexMatrix> complex;
    if (!MatrixToPaddedComplex(-1, -1, m, complex, progress) || !complex) throw CExportCancelled();
    progress.SetStage(20, 100);
    if (!complex->Transform(1, progress)) throw CExportCancelled();

    static const WCHAR* const kNames[COLUMN_COUNT] = {u"X",
                                                      u"Y",
                                                      u"Lambda X",
                                                      u"Lambda Y",
                                                      u"Lambda XY",
                                                      u"P (amplitude de la raie)",
                                                      u"Phase",
                                                      u"Cr (real part)",
                                                      u"Ci (imaginary part)"};
    const CString strX = m->m_strXLengthUnit, strZ = m->m_strZLengthUnit;
    const CString units[COLUMN_COUNT] = {u"digit", u"digit", strX, strX, strX, strZ, u"°", u"<no unit>", u"<no unit>"};
    for (int c = 0; c < COLUMN_COUNT; ++c) {
      m_columns[c].m_strName = kNames[c];
      m_columns[c].m_strUnit = units[c];
    }
    progress.SetStage(100, 100);
    progress.PushLevel();
    ++nLevels;
    progress.SetStage(100, 100);

    // Real data has a symmetric spectrum, so the first half of the X frequencies is enough and
    // each row gives f / 2 cells.
    const int nx = m->GetNx(), ny = m->GetNy(), half = f / 2;
    const double dx = m->GetStepMm(AXIS_X), dy = m->GetStepMm(AXIS_Y);
    const double u = Factor(strX), uz = Factor(strZ);
    // Brings a modulus to the Z unit: the divisor is half the number of points, so for an 8 x 4
    // transform it is 4 * 4 = 16.
    const double dAmplitude = m->GetStepMm(AXIS_Z) / (uz * d * half);
    const size_t nCells = static_cast<size_t>(d) * half;
    for (CColumn& c : m_columns) {
      // Emptied first, so that a second Compute replaces the rows instead of adding to them.
      c.m_cells.clear();
      c.m_cells.reserve(nCells);
    }
    for (int r = 0; r < d; ++r) {
      if (r > 0 && !progress.SetProgress(r, d)) throw CExportCancelled();
      CCell lambdaY = Infinite();
      // Rows past the middle hold negative frequencies and are folded back: with 8 rows, row 6
      // counts as frequency 2. At a step of 0.5 mm and a unit of mm, its wavelength is 8 * 0.5 / 2
      // = 2.
      if (r != 0) lambdaY = Valid(ny * dy / (u * (r <= ny / 2 ? r : ny - r)));
      for (int i = 0; i < half; ++i) {
        const double re = complex->Re(i, r), im = complex->Im(i, r);
        const CCell lambdaX = i == 0 ? Infinite() : Valid(nx * dx / (u * i));
        CCell lambdaXY;
        // An infinite wavelength adds no frequency along its axis, so the other axis alone
        // decides. With two finite ones the squared frequencies add up: wavelengths 3 and 4 give 1
        // / sqrt(1/9 + 1/16) = 2.4.
        if (lambdaX.m_nState == CELL_INFINITE && lambdaY.m_nState == CELL_INFINITE)
          lambdaXY = Infinite();
        else if (lambdaX.m_nState == CELL_INFINITE)
          lambdaXY = lambdaY;
        else if (lambdaY.m_nState == CELL_INFINITE)
          lambdaXY = lambdaX;
        else
          lambdaXY = Valid(1.0 / std::sqrt(1.0 / (lambdaX.m_dValue * lambdaX.m_dValue) +
                                           1.0 / (lambdaY.m_dValue * lambdaY.m_dValue)));
        CCell phase = Infinite();
        if (std::fabs(re) >= 1e-30) {
          double a = std::atan(im / re);
          // The arctangent covers only half the circle, so a negative real part needs half a turn
          // more, and a negative result a full one. For re = -1, im = 1 the angle goes from -45 to
          // 135 degrees; for re = im = -1 it goes from 45 to -135, then 225.
          if (re < 0.0) a += im > 0.0 ? kSpectrumPi : -kSpectrumPi;
          if (a < 0.0) a += 2.0 * kSpectrumPi;
          phase = Valid(a * kDegreesPerRadian);
        }
        m_columns[COLUMN_X].m_cells.push_back(Valid(i));
        m_columns[COLUMN_Y].m_cells.push_back(Valid(r));
        m_columns[COLUMN_LAMBDA_X].m_cells.push_back(lambdaX);
        m_columns[COLUMN_LAMBDA_Y].m_cells.push_back(lambdaY);
        m_columns[COLUMN_LAMBDA_XY].m_cells.push_back(lambdaXY);
        m_columns[COLUMN_AMPLITUDE].m_cells.push_back(Valid(std::sqrt(re * re + im * im) * dAmplitude));
        m_columns[COLUMN_PHASE].m_cells.push_back(phase);
        m_columns[COLUMN_REAL].m_cells.push_back(Valid(re));
        m_columns[COLUMN_IMAGINARY].m_cells.push_back(Valid(im));
      }
    }
    // One pop for each of the two pushes; an unbalanced level would disturb the caller's own
    // progress.
    progress.PopLevel();
    progress.PopLevel();
    return TRUE;
  } catch (const CExportCancelled&) {
  } catch (const std::bad_alloc&) {
  }
  if (nLevels > 0) progress.Reset();
  return FALSE;
}

BOOL CSpectrumComponentExport::Write(LPCTSTR lpszPath, BOOL bProfile, const CProxyBarGraph& progress) const {
  if (!lpszPath || !*lpszPath) return FALSE;
  progress.PushLevel();
  progress.SetStage(100, 100);
  const CString strFinal(lpszPath);
  const CString strPart = strFinal + u".part";
  // Tells a partial file opened here from one that could not be opened, which must not be deleted
  // at the exit.
  bool bOpened = false;
  try {
    CStdioFile file(strPart, CFile::modeCreate | CFile::modeWrite | CFile::typeText);
    bOpened = true;
    std::vector<int> kept;
    for (int c = 0; c < COLUMN_COUNT; ++c)
      if (!bProfile || (c != COLUMN_Y && c != COLUMN_LAMBDA_Y && c != COLUMN_LAMBDA_XY)) kept.push_back(c);
    // Builds one line from the kept columns, with tabs between cells and none at the end; names,
    // units and rows all pass through it and so stay aligned.
    auto writeLine = [&](auto text) {
      CString line;
      for (size_t k = 0; k < kept.size(); ++k) {
        if (k) line += u"\t";
        line += text(kept[k]);
      }
      line += u"\n";
      file.WriteString(line);
    };
    writeLine([&](int c) { return m_columns[c].m_strName; });
    writeLine([&](int c) { return m_columns[c].m_strUnit; });
    const int nRows = GetRowCount();
    for (int r = 0; r < nRows; ++r) {
      if (r >= 100 && r % 100 == 0 && !progress.SetProgress(r, nRows)) throw CExportCancelled();
      writeLine([&](int c) {
        const std::vector<CCell>& cells = m_columns[c].m_cells;
        // A column shorter than the longest one is filled up with "no value".
        return static_cast<size_t>(r) < cells.size() ? cells[r].GetText() : CCell().GetText();
      });
    }
    // The file has to be closed before the move, which also writes out what is still buffered.
    file.Close();
    if (!MoveFileEx(strPart, strFinal, MOVEFILE_REPLACE_EXISTING)) throw CExportCancelled();
    progress.PopLevel();
    return TRUE;
  } catch (const CExportCancelled&) {
  } catch (const CFileException&) {
  } catch (const std::bad_alloc&) {
  }
  // The file object went out of scope with the try block, so the partial file is no longer held
  // open when it is deleted.
  if (bOpened) DeleteFile(strPart);
  progress.Reset();
  return FALSE;
}
