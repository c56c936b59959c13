// The questions a load or an export may ask the user (the fill-in of non-measured points goes through
// the kernels' own dialog hook, asked only while questions are installed). The window layer installs an implementation;
// without one a load acts as a silent one (fixed defaults) and a writer that must ask returns FALSE.
#pragma once

#include "CString.h"
#include "WinTypes.h"

class CKXObject;
class CObArray;
class CUIntArray;

struct TAsciiExportOptions;
struct TAsciiImportOptions;
struct TIsoExportOptions;

class ILoadQuestions {
 public:
  virtual ~ILoadQuestions() = default;

  // Wait cursor for the length of a load.
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}

  // The layers to keep of a file with several: flags (one per studiable, 1 = ticked) in and out,
  // at least nRequired ticked (-1: at least one). FALSE on Cancel.
  virtual BOOL ChooseLayers(const CObArray& studiables, int nRequired, CUIntArray& flags) = 0;
  // The SDF export variant, 0 to 4 (text, 16 bits, signed 16 bits, 32 bits, signed 32 bits). FALSE on
  // Cancel.
  virtual BOOL ChooseSdfDataType(int& nDataType) = 0;
  // The "Absolute axes" dialog for a loaded studiable, which sets the flags the user ticks (IDOK);
  // IDCANCEL cancels the load, anything else leaves the flags as the reader set them.
  virtual int AskAbsoluteAxes(CKXObject& studiable) = 0;
  // Settings of the ISO 5436-2 and ASCII exports, edited in place; FALSE on Cancel.
  virtual BOOL EditIsoExportOptions(TIsoExportOptions& options) = 0;
  virtual BOOL EditAsciiExportOptions(TAsciiExportOptions& options) = 0;
  virtual BOOL EditAsciiImportOptions(TAsciiImportOptions& options) = 0;
  // The X size of a profile whose file does not give it (the picture import sheet with its Y size
  // and Z choices disabled): the length and its unit. FALSE on Cancel, and where it cannot be asked.
  virtual BOOL AskProfileXSize(double& /*dLength*/, CString& /*strUnit*/) { return FALSE; }
  // The X, Y and Z units of an imported file, edited in place (the import units dialog). FALSE where
  // it cannot be asked; the texts are kept whatever button closed it.
  virtual BOOL ChooseImportUnits(CString& /*strX*/, CString& /*strY*/, CString& /*strZ*/) { return FALSE; }
  // The "GRS Format" settings of a grazing-light picture, edited in place: side in mm, light angle in
  // degrees, light direction (sens +1/-1, nNorthSouth 0/1) and grazing light 0/1. FALSE on Cancel;
  // the values stay as they came where it cannot be asked.
  // The physical size of a studiable built from counts (the studiable-size dialog; Y disabled for a
  // profile) and the height of one count in µm ("Brammel Z scale"): 1 OK, 0 Cancel, -1 where they
  // cannot be asked (the silent defaults then hold).
  virtual int AskStudiableSize(double& /*dXSize*/, CString& /*strXUnit*/, double& /*dYSize*/, CString& /*strYUnit*/,
                               BOOL /*bProfile*/) {
    return -1;
  }
  virtual int AskBrammelZScale(double& /*dZScale*/) { return -1; }
  // The sampling of a drawn outline of the given width and height (drawing units): X and Z spacings and
  // the unit of each axis, in and out. IDOK, IDCANCEL, another button's id, or -1 where it cannot be
  // asked (the silent spacings then hold).
  virtual int AskDxfSampling(double /*dWidth*/, double /*dHeight*/, double& /*dXSpacing*/, double& /*dZSpacing*/,
                             CString& /*strXUnit*/, CString& /*strZUnit*/) {
    return -1;
  }
  // The fusion of a topography with its reflection image (the fusion dialog, previews of both): the
  // insert-reflection flag, the method and the threshold in and out, written back only on Proceed.
  // 1 Proceed, 2 Cancel, -1 where it cannot be asked (the stored settings then hold); anything else
  // is a failure.
  virtual int RunFusionDialog(int& /*nInsertReflection*/, int& /*nMethod*/, double& /*dThreshold*/,
                              int /*nNeighbourhood*/, const CKXObject& /*topography*/,
                              const CKXObject& /*reflection*/) {
    return -1;
  }
  virtual BOOL EditGrsImportSettings(double& /*dSize*/, double& /*dAngle*/, int& /*nSens*/, int& /*nNorthSouth*/,
                                     int& /*nGrazing*/) {
    return TRUE;
  }
};

// The installed implementation, null when none. Returns the previous one.
ILoadQuestions* GetLoadQuestions();
ILoadQuestions* SetLoadQuestions(ILoadQuestions* pQuestions);

// The installed questions' wait cursor for the lifetime of the object (nothing without them).
class CLoadWaitCursor {
 public:
  CLoadWaitCursor() : m_p(GetLoadQuestions()) {
    if (m_p) m_p->BeginWaitCursor();
  }
  ~CLoadWaitCursor() {
    if (m_p) m_p->EndWaitCursor();
  }
  CLoadWaitCursor(const CLoadWaitCursor&) = delete;
  CLoadWaitCursor& operator=(const CLoadWaitCursor&) = delete;

 private:
  ILoadQuestions* m_p;
};
