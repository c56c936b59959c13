// The "Identity Card" frame: what is known of one studiable of the bank (name, operator, file, date,
// duration, gauge resolution, axes, binary-image or series information, the instrument's measurement
// parameters), one displayed value per line so that the user shows, hides and styles each line with
// "Parameter list". A line keeps the user's choices across rebuilds: fixed lines by position,
// measurement parameters by key code.
//
// A line's descriptor holds its label in the name (what the list shows), the inserted text in the
// unit and the parameter's key code in the owner index (-1 for the fixed lines).
#pragma once

#include <vector>

#include "TextReserve.h"

class CKXMatrix16;
class CKXObject;

class CIdentityCardReserve : public CTextReserve {
  DECLARE_SERIAL(CIdentityCardReserve)
 public:
  static constexpr UINT kSchema = 20;
  // The identity lines (title to gauge resolution) come first.
  static constexpr int kIdentityLines = 7;

  CIdentityCardReserve();
  CIdentityCardReserve(CView* pView, const CRect& rect, int nBankPosition);
  CIdentityCardReserve(const CIdentityCardReserve& other);
  ~CIdentityCardReserve() override;

  // Schema 20 written; 1 to 20 read.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  CReserve* Clone() const override { return new CIdentityCardReserve(*this); }
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CTextReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;
  BOOL BuildContextMenu() override;
  void BuildText(void* pData) override;
  CString GetDescriptorText(const CDisplayedValueDescriptor& d) const override { return d.m_strUnit; }

  // The lines of the studiable; with bRebuild (or no line yet) every line is made anew.
  void BuildDescriptors(BOOL bRebuild);
  // The registry keys of the fixed lines, in the order the lines have for the studiable.
  void GetFixedLineKeys(std::vector<CString>& keys) const;
  CKXObject* GetCardStudiable() const;
  // The studiable itself for a matrix, the first member of a series (null without one).
  static CKXMatrix16* GetCardMatrix(CKXObject* pStudiable);

  BOOL m_bMetricUnits = TRUE;

 protected:
  void InitDefaults();
  // Whether every character of the text fits the frame as it is drawn.
  BOOL TextFits() const;
  // A new card grows, once, to the height its lines need.
  void GrowToText();

  BOOL m_bGrowPending = FALSE;
};

// A full turn: a disc (kind 6) whose extent reaches 2 pi.
BOOL IsFullTurnDisc(const CKXMatrix16* pMatrix);
