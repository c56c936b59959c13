// The run-time popups of the main menu as the bar opens, with 99 bank items and 48 mini-macros,
// against loading menu 101 alone; and a new frame's placement among 200 frames of a page.
#include <benchmark/benchmark.h>

#include <memory>

#include "AppGui.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXView.h"
#include "MainFrame.h"
#include "Menu.h"
#include "Preferences.h"
#include "Reserve.h"
#include "TranslationServices.h"
#include "resource.h"

namespace {

// The menu bar as the main frame installs it: owner-drawn, translated.
std::unique_ptr<CKXMenu> LoadMainMenu() {
  auto menu = std::make_unique<CKXMenu>();
  menu->m_bPopup = FALSE;
  menu->LoadTranslatedMenu(IDR_MAINFRAME);
  return menu;
}

void BM_LoadMenu101(benchmark::State& state) {
  QEnsureApplication();
  for (auto _ : state) benchmark::DoNotOptimize(LoadMainMenu());
}
BENCHMARK(BM_LoadMenu101)->Unit(benchmark::kMicrosecond);

// What the bar's opening does to its popups: bank, operators, studies, mini-macros, illustrations,
// then the columns.
void BM_RebuildPopups99BankItems48MiniMacros(benchmark::State& state) {
  QEnsureApplication();
  CKXDocument doc;
  doc.m_bAutoDelete = FALSE;
  for (int i = 0; i < 99; ++i) {
    auto* m = new CKXMatrix16(8, 8);
    m->SetName(u"A surface of the bank with a name of a usual length");
    doc.AddToBank(nullptr, m, i == 98);
  }
  doc.m_pCurrentStudiable = doc.m_Bank.GetItemAt(0)->m_pStudiable;
  CStringArray macros;
  for (int i = 0; i < 48; ++i) macros.Add(u"Mini-macro");
  std::unique_ptr<CKXMenu> menu = LoadMainMenu();
  CMenu* miniMacros = menu->GetSubMenu(5);
  const int limit = GetMenuColumnLimit();
  for (auto _ : state) {
    FillBankMenu(*menu->GetSubMenu(2), &doc);
    FillOperatorsMenu(*menu->GetSubMenu(kOperatorsPopup), &doc, FALSE);
    FillStudiesMenu(*menu->GetSubMenu(4), &doc, FALSE);
    FillMiniMacrosMenu(*miniMacros, macros);
    FillIllustrationsMenu(*menu->GetSubMenu(7), FALSE);
    for (int i = 0; i < 9; ++i) BreakMenuIntoColumns(*menu->GetSubMenu(i), limit);
  }
  doc.m_Bank.DeleteAll();
}
BENCHMARK(BM_RebuildPopups99BankItems48MiniMacros)->Unit(benchmark::kMicrosecond);

void BM_PlaceNewReserveAmong200Frames(benchmark::State& state) {
  QEnsureApplication();
  GetPreferences().m_AutoplacePrefs.m_bAutoplace = TRUE;
  CKXDocument doc;
  doc.m_bAutoDelete = FALSE;
  doc.m_nPageWidth = 794;
  doc.m_nPageHeight = 1123;
  doc.m_nPageCount = 20;
  doc.m_nTotalHeight = 1123 * 20;
  doc.m_sizeExtent = CSize(794, 1123 * 20);
  // Two frames a row, ten rows a page, the first ten pages full: the new frame searches past them.
  for (int i = 0; i < 200; ++i) {
    auto* f = new CReserve;
    f->m_pDocument = &doc;
    const int page = i / 20, row = (i % 20) / 2, x = 18 + (i % 2) * 390;
    const int y = page * 1123 + 18 + row * 108;
    f->SetRect(CRect(x, y, x + 370, y + 100));
    f->m_nPage = page + 1;
    doc.m_Reserves.AddTail(f);
  }
  CKXView view;
  doc.AddView(&view);
  CReserve frame;
  frame.m_pDocument = &doc;
  for (auto _ : state) {
    frame.SetRect(CRect(0, 0, 370, 100));
    view.PlaceNewReserve(&frame);
    benchmark::DoNotOptimize(frame.m_rect);
  }
  doc.RemoveView(&view);
  doc.m_Reserves.DeleteAll();
}
BENCHMARK(BM_PlaceNewReserveAmong200Frames)->Unit(benchmark::kMicrosecond);

}  // namespace
