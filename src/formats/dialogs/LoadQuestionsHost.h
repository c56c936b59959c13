// The window layer's answer to the questions of loads and exports: each question becomes its dialog,
// shown over the main window. Asked from a thread other than the one that made the host (a preview
// loading in the background), a question is answered as a silent load answers it.
#pragma once

#include "LoadQuestions.h"

class CLoadQuestionsHost : public ILoadQuestions {
 public:
  CLoadQuestionsHost();

  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  BOOL ChooseLayers(const CObArray& studiables, int nRequired, CUIntArray& flags) override;
  BOOL ChooseSdfDataType(int& nDataType) override;
  int AskAbsoluteAxes(CKXObject& studiable) override;
  BOOL EditIsoExportOptions(TIsoExportOptions& options) override;
  BOOL EditAsciiExportOptions(TAsciiExportOptions& options) override;
  BOOL EditAsciiImportOptions(TAsciiImportOptions& options) override;
  BOOL AskProfileXSize(double& dLength, CString& strUnit) override;
  BOOL ChooseImportUnits(CString& strX, CString& strY, CString& strZ) override;
  int AskStudiableSize(double& dXSize, CString& strXUnit, double& dYSize, CString& strYUnit, BOOL bProfile) override;
  int AskBrammelZScale(double& dZScale) override;
  int AskDxfSampling(double dWidth, double dHeight, double& dXSpacing, double& dZSpacing, CString& strXUnit,
                     CString& strZUnit) override;
  BOOL EditGrsImportSettings(double& dSize, double& dAngle, int& nSens, int& nNorthSouth, int& nGrazing) override;
  int RunFusionDialog(int& nInsertReflection, int& nMethod, double& dThreshold, int nNeighbourhood,
                      const CKXObject& topography, const CKXObject& reflection) override;

  // The program's host: installed at start-up, removed at exit.
  static void Install();
  static void Remove();

 private:
  bool OnOwnThread() const;
  unsigned long m_nThread;
  int m_nWaitDepth = 0;
};

// The picture import's questions: the RGB conversion, then the size in the picture import dialog. Everything else answers as when no
// imaging host is installed (no document's palettes, file dialogs cancelled), so that installing it
// changes only the picture import.
#include "ImagingHost.h"

class CImageImportHost : public IImagingHost {
 public:
  CKXPaletteArray* GetActivePaletteList() override { return nullptr; }
  int GetActiveDocumentFormatVersion() override;
  BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString&, CWnd*) override { return FALSE; }
  // "RGB conversion": the luminance and its standard, or one colour layer.
  int AskRgbConversion(int& nConversion, int& nStandard, CWnd* pParent) override;
  int AskImageImport(TImageImport& settings, CWnd* pParent) override;

  static void Install();
  static void Remove();
};
