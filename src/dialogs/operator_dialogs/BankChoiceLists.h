// What the dialogs that combine studiables of the bank share: drop-down lists of the bank's items of
// one kind (in a macro only those before the operator's own item), the row of a studiable, the
// default second row, and the RMS line of a difference.
#pragma once

#include <initializer_list>

#include "CString.h"
#include "WinTypes.h"

class CBankItem;
class CBankList;
class CComboBox;
class CKXMatrix16;
class CKXObject;
class COperator;

bool IsBankSurface(const CKXObject* p);
// A matrix of one line.
bool IsBankProfile(const CKXObject* p);

// Appends every item whose studiable the filter accepts to each box, in bank order, under its name
// with the bank item as item data. With bInMacro the walk stops at the item the operator made.
void FillBankChoices(std::initializer_list<CComboBox*> boxes, const CBankList* pBank, const COperator* pOperator,
                     BOOL bInMacro, bool (*accept)(const CKXObject*));
// The row holding the studiable, or -1 (null: -1).
int RowOfStudiable(CComboBox& box, const CKXObject* pStudiable);
CBankItem* SelectedBankItem(CComboBox& box);
CKXMatrix16* SelectedMatrix(CComboBox& box);
// The second list's default row: the row after nRow, the one before when nRow is the last, nRow
// itself with a single row.
int NeighbourRow(int nRow, int nCount);
// The RMS value in its unit, brought to a readable prefix unless it is nearly 0, in the line
// "RMS Error: %s %s."; "0" and no unit without a value.
CString RmsLine(const double* pRms, const CString& strUnit);
