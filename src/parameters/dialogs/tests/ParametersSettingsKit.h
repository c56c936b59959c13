// What the tests of "Define a list of parameters" share: lists made of catalogue rows, studiables of
// known lengths, and the user's moves in the two lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Dialog.h"
#include "KXMatrix16.h"
#include "ParamList.h"
#include "ParameterCatalogue.h"
#include "ProfileAccess.h"
#include "resource.h"

namespace settings_kit {

inline const TParamEntry& Row(BOOL b2D, const char16_t* name) {
  const TParamEntry* rows = b2D ? ProfileParameterCatalogue() : ArealParameterCatalogue();
  const int n = b2D ? PROFILE_PARAMETER_COUNT : AREAL_PARAMETER_COUNT;
  for (int i = 0; i < n; ++i)
    if (CString(rows[i].name) == name) return rows[i];
  static TParamEntry none{};
  ADD_FAILURE() << "no parameter " << CString(name).ToUtf8();
  return none;
}

inline std::unique_ptr<CParamList> MakeList(BOOL b2D, std::vector<const char16_t*> names) {
  auto list = std::make_unique<CParamList>();
  list->Set2D(b2D);
  list->SetSize(static_cast<int>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) list->SetEntry(static_cast<int>(i), Row(b2D, names[i]));
  return list;
}

inline std::string Names(const CParamList& list) {
  std::string s;
  for (int i = 0; i < list.GetCount(); ++i) s += (i ? " " : "") + CString(list.GetEntry(i)->name).ToUtf8();
  return s;
}

// A profile of nx points every dxUm micrometres (X in mm, Z in µm), or a surface of nx by ny.
inline std::unique_ptr<CKXMatrix16> MakeStudiable(int nx, int ny, double dxUm) {
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (SHORT axis : {SHORT(1), SHORT(2)}) {
    m->SetStepUnit(axis, u"\u00B5m");
    m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(axis, 1000.0);
    m->SetStep(axis, dxUm);
  }
  m->SetStepUnit(3, u"nm");
  m->SetLengthUnit(3, u"\u00B5m");
  m->SetUnitRatio(3, 1000.0);
  m->SetStep(3, 1.0);
  m->RecomputeZRange();
  return m;
}

inline CListBox* ListOf(CDialog* p, UINT nID) { return static_cast<CListBox*>(p->GetDlgItem(static_cast<int>(nID))); }

inline std::string Items(CDialog* p, UINT nID) {
  CListBox* list = ListOf(p, nID);
  std::string s;
  for (int i = 0; i < list->GetCount(); ++i) {
    CString t;
    list->GetText(i, t);
    s += (i ? " " : "") + t.ToUtf8();
  }
  return s;
}

// The items of those names become the list's selection, as a user's clicks tell the dialog.
inline void Select(CDialog* p, UINT nID, std::vector<const char16_t*> names) {
  CListBox* list = ListOf(p, nID);
  for (int i = 0; i < list->GetCount(); ++i) list->SetSel(i, FALSE);
  for (const char16_t* n : names) {
    for (int i = 0; i < list->GetCount(); ++i) {
      CString t;
      list->GetText(i, t);
      if (t == n && !list->GetSel(i)) {
        list->SetSel(i, TRUE);
        break;
      }
    }
  }
  p->SendMessage(WM_COMMAND, MAKEWPARAM(nID, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list->m_hWnd));
}

// A click on a button as the dialog hears of it; a radio button is checked alone in its group first.
inline void Click(CDialog* p, UINT nID) {
  CWnd* c = p->GetDlgItem(static_cast<int>(nID));
  if (c->SendMessage(WM_GETDLGCODE) & DLGC_RADIOBUTTON) c->SendMessage(BM_SETCHECK, BST_CHECKED);
  p->SendMessage(WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), reinterpret_cast<LPARAM>(c->m_hWnd));
}

inline CString Text(CDialog* p, UINT nID) {
  CString s;
  p->GetDlgItemText(static_cast<int>(nID), s);
  return s;
}

inline bool Enabled(CDialog* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowEnabled() != FALSE; }
inline bool Shown(CDialog* p, UINT nID) { return p->GetDlgItem(static_cast<int>(nID))->IsWindowVisible() != FALSE; }

}  // namespace settings_kit
