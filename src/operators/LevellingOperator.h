// The levelling operator: removes the slope of a profile, a surface or every member of a series, by
// least squares over the points a mask leaves in use, by the minimum zone (profiles), through two
// bars (profiles) or through the neighbourhoods of three points (surfaces), or not at all.
#pragma once

#include <memory>

#include "LevelOperation.h"
#include "Operator.h"
#include "OperatorHost.h"
#include "Snake.h"

class CKXMatrix16;
class CKXMatrix16Series;

// Methods (m_nMethod).
constexpr int LEVELLING_LEAST_SQUARES = 0;
constexpr int LEVELLING_MINIMUM_ZONE = 1;  // surfaces: three points
constexpr int LEVELLING_THREE_POINTS = 1;
constexpr int LEVELLING_TWO_BARS = 2;
constexpr int LEVELLING_NONE = 3;

// What the levelling dialogs ("C2DLevellingDlg" for profiles and series of profiles, "CLevellingDlg"
// for surfaces and series of surfaces) take and give back. The record owns its mask, steps and shapes.
class CLevellingDialogRecord : public COperatorDialogRecord {
 public:
  explicit CLevellingDialogRecord(const WCHAR* pszDialog) : COperatorDialogRecord(pszDialog) {}
  ~CLevellingDialogRecord() override;

  int m_nMethod = 0;                // profiles: the method
  int m_nZoneChoice = 0;            // surfaces: 0 or 1; the three points are m_bThreePoints
  BOOL m_bThreePoints = FALSE;      // surfaces: the three-point method
  SHORT m_nNeighbourhood = 5;
  BOOL m_bRotate = FALSE;
  BOOL m_bModifyZAxisOrigin = FALSE;
  std::unique_ptr<CMask> m_pMask;   // the points used (9) and excluded (22)
  CLevelOpArray m_Steps;            // the zone steps
  CSnake* m_pBars[2] = {nullptr, nullptr};  // profiles, two bars: the bar shapes (null: none)
  CSnake* m_pThreePointSnake = nullptr;     // surfaces, three points: the shape holding them
};

class CLevellingOperator : public COperator {
  DECLARE_SERIAL(CLevellingOperator)

 public:
  // Every parameter cleared (a document being read fills them).
  CLevellingOperator();
  // The parameters of the last dialog (registry section "Dialogs\Levelling").
  explicit CLevellingOperator(UINT nInputId);
  ~CLevellingOperator() override;

  // Schema 27; reads schemas 1 to 27.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 27;

  BOOL InitOperator(BOOL bArg) override;
  BOOL DefineOperator(CView* pView) override;
  BOOL RunOperator() override;
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  int GetSnakes(CTypedPtrArray<CObArray, CSnake*>& snakes) const override;
  CMask* GetPreviewMask() const override { return m_pPreviewMask.get(); }
  CDIB* MakeProfileThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;
  CDIB* MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                             int nNonMeasuredColor) override;
  CDIB* MakeProfileSeriesThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect) override;
  BOOL IsInteractive() const override;
  int GetEditableSnakeCount() const override;
  void SetEditedSnakes(const CTypedPtrArray<CObArray, CSnake*>& snakes) override;
  BOOL HasToolBar() const override { return m_nInputType == OPERATOR_INPUT_PROFILE; }
  int GetIconId() const override;
  BOOL HasButtonIcon() const override { return m_nInputType == OPERATOR_INPUT_PROFILE; }
  // "MOVE_BARS a b c d unit" on a profile: moves the two bars and runs the operator again.
  BOOL ExecuteModifyCommand(const CString& strArguments) override;

  virtual CMask* GetUserMask() const { return m_pUserMask.get(); }
  virtual CSnake* GetOperationSnake(int i) const;
  // Empties the array (without deleting what it held) and appends deep copies of the steps.
  virtual void CopyLevelOperations(CLevelOpArray& target) const;

  SHORT m_nSnake = 0;
  SHORT m_nNeighbourhood = 0;
  CRealPoint m_ptThree[3];
  std::unique_ptr<CMask> m_pPreviewMask;
  std::unique_ptr<CMask> m_pUserMask;
  CLevelOpArray m_aLevelOperations;  // owned
  int m_nMethod = 0;
  double m_dMinimumZone = 0.0;  // mm
  BOOL m_bRotate = FALSE;
  BOOL m_bModifyZAxisOrigin = FALSE;

 private:
  // Read from a document with three stored points and method 0: made method 1 once the input is
  // known to be a surface.
  BOOL m_bThreePointsRead = FALSE;
  // The levelled profile or surface the dialog previewed, taken on OK: the next run uses it instead of
  // fitting again, once.
  std::unique_ptr<CKXMatrix16> m_pAdopted;

  void ReplaceSteps(CLevelOpArray& steps);
  BOOL IsProfileInput() const {
    return m_nInputType == OPERATOR_INPUT_PROFILE || m_nInputType == OPERATOR_INPUT_PROFILE_SERIES;
  }
  BOOL IsSurfaceInput() const {
    return m_nInputType == OPERATOR_INPUT_SURFACE || m_nInputType == OPERATOR_INPUT_SURFACE_SERIES;
  }
  // The shape of the three points (kind 5).
  CSnake* NewThreePointSnake() const;
  // All 22, the inside and outline of each bar 9.
  void RebuildTwoBarsMask(int nx);
  // All 9, outside the circles around the three points 22.
  void RebuildThreePointsMask(const CKXMatrix16& surface);
  BOOL RunOnMatrix(const CKXMatrix16& input, const CKXObject* pDisplay);
  BOOL RunOnProfileSeries(const CKXMatrix16Series& input);
  BOOL RunOnSurfaceSeries(const CKXMatrix16Series& input);
  CKXMatrix16* LevelOne(const CKXMatrix16& member) const;
};

// Two bars for the profile levelling: a rectangle of fixed height over the whole height, from x0 to
// x1 (fractions), kind 8.
CSnake* NewLevellingBar(double x0, double x1);
// Sets the X coordinates of a bar's left and right corners.
void SetBarXRange(CSnake& bar, double x0, double x1);
