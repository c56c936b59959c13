// The "About the Measurement" frame: the comment stored in a studiable, shown and edited in place,
// followed by the document's global external parameters and the frame's own declarations. What the
// user types is written back into the studiable.
#pragma once

#include "TextReserve.h"

class CKXObject;

class CCommentReserve : public CTextReserve {
  DECLARE_SERIAL(CCommentReserve)
 public:
  static constexpr UINT kSchema = 10;

  CCommentReserve();
  CCommentReserve(CView* pView, const CRect& rect, int nBankPosition);
  ~CCommentReserve() override;

  // Schema 10 written; 1 to 9 carry the bank id of the studiable.
  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override;
  void Activate(int nState = 0) override;
  int Deactivate() override;
  // Neither cloned nor copied as a whole.
  CReserve* Clone() const override { return nullptr; }
  BOOL CanCopyFrame() const override { return FALSE; }

  // The whole text from the studiable: header and comment (or the placeholder), the global
  // parameters, then the declarations. With bCommentOnly the first two alone.
  void BuildCommentText(BOOL bCommentOnly = FALSE);
  // Writes what the user typed into the studiable's comment, without the header.
  void StoreComment();
  // No studiable, or the text is "No comment for " and the studiable's name.
  BOOL IsDefaultText() const;

 protected:
  void InitComment();
  CKXObject* GetCommentStudiable() const;
  // Whether the text holds more than the comment: global parameters or declarations.
  BOOL HasMoreThanComment() const;

  // Set while the user edits the header and comment alone.
  BOOL m_bEditingComment = FALSE;
};
