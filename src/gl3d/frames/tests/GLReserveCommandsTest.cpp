// The 3-D frame's commands on a page: the context menu of each kind, the rendering commands and what
// they leave, the states of the commands, the picks of the value and colour submenus, "Rotate" and the
// frame's script commands.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <vector>

#include "CmdUI.h"
#include "DIB.h"
#include "DiscOperators.h"
#include "GLRenderContext.h"
#include "GLReserve.h"
#include "GLWnd.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "ImagingHost.h"
#include "KXPalette.h"
#include "StandardColors.h"
#include "WindowLooks.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "view_fixture.h"

namespace {

// Item n of a value or colour submenu is sent as kPick + n. The ids are the same in each of these
// popups, so the popup's own command has to be sent first to say which one is meant.
constexpr UINT kPick = KX_FIRST_AUTO_COMMAND;

// Gives each test a shown window and a document whose bank holds one 48 by 40 surface, set as the
// current one. Tests add the frames they need with AddGLFrame and then talk to them directly
// through OnCommand and State, or through the page view's messages.
class GLFrameCommands : public view_test::PageViewTest {
 protected:
  void SetUp() override {
    PageViewTest::SetUp();
    m_frame->ShowWindow(SW_SHOW);
    auto* surface = new CKXMatrix16(48, 40);
    // Two slopes with a checkerboard of 8 by 8 cells raised by 200, so the relief has edges as
    // well as a tilt. At column 8, row 0 the height is 160 + 0 + 200 = 360; at column 47, row 39
    // it is 940 + 1365 + 200 = 2505, the highest point.
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 48; ++j) surface->At(j, i) = 20 * j + 35 * i + ((i / 8 + j / 8) % 2) * 200;
    surface->m_dXStep = surface->m_dYStep = surface->m_dZStep = 1;
    surface->m_dXRatio = surface->m_dYRatio = surface->m_dZRatio = 1;
    // The heights were written straight into the matrix, so the Z range has to be computed before
    // anything uses it.
    surface->RecomputeZRange();
    surface->SetName(u"Surface");
    m_doc->AddToBank(nullptr, surface, FALSE);
    m_doc->m_pCurrentStudiable = surface;
  }
  // Does by hand what places a frame on the page: the document, an id and the list entry come
  // first, InitReserve last. The id is the count before the insertion plus 1, so the first frame
  // gets 1. A failed InitReserve is reported but the frame is still returned.
  CGLReserve* AddGLFrame(UINT nKind, const CRect& rect = CRect(20, 20, 420, 320)) {
    auto* f = new CGLReserve(m_view, rect, nKind, 0);
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = static_cast<int>(m_doc->m_Reserves.GetCount()) + 1;
    m_doc->m_Reserves.AddTail(f);
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
  // The menu's items: command ids, a popup as the id of its command, 0 for a separator.
  static std::vector<UINT> Items(CKXMenu& menu) {
    std::vector<UINT> ids;
    for (int i = 0; i < menu.GetItemCount(); ++i) {
      if (IsMenuSeparatorAt(menu, i)) {
        ids.push_back(0);
        continue;
      }
      const UINT id = menu.GetMenuItemID(i);
      // GetMenuItemID answers -1 for an item that opens a popup; the id is then read from the
      // submenu object itself.
      if (id != static_cast<UINT>(-1)) {
        ids.push_back(id);
        continue;
      }
      auto* sub = dynamic_cast<CKXMenu*>(menu.GetSubMenu(i));
      // A popup that is not a CKXMenu has no id to give and is listed as 1.
      ids.push_back(sub ? sub->m_nMenuId : 1);
    }
    return ids;
  }
  // Asks the frame itself, without the view's command routing. pMenu matters for submenu items,
  // whose ids repeat from popup to popup.
  static CTestCmdUI State(CGLReserve* f, UINT nID, CMenu* pMenu = nullptr) {
    CTestCmdUI ui;
    ui.m_nID = nID;
    ui.m_pMenu = pMenu;
    f->OnUpdateCommandUI(&ui);
    return ui;
  }
  static QImage PictureOf(const CDIB* dib) {
    // A missing page bitmap gives a null image, which callers can test with isNull.
    if (!dib) return QImage();
    QImage im(dib->Width(), dib->Height(), QImage::Format_RGB32);
    for (int y = 0; y < dib->Height(); ++y)
      for (int x = 0; x < dib->Width(); ++x) {
        // Rows are stored bottom-up with three bytes a pixel, so the bitmap has to be 24-bit. For
        // a height of 300, image row 0 is read from stored row 299.
        const BYTE* px = dib->Bits() + static_cast<size_t>(dib->Height() - 1 - y) * dib->Stride() + 3 * x;
        // The bytes lie in the order blue, green, red.
        im.setPixel(x, y, qRgb(px[2], px[1], px[0]));
      }
    return im;
  }
};

TEST_F(GLFrameCommands, ContextMenuOfEachKindInItsOrder) {
  const UINT alpha = ID_SURFACE_ALPHA, beta = ID_SURFACE_BETA, palette = ID_STUDY_PALETTE;
  // The scale commands close the menu of all three kinds in the same order, so they are written
  // once and appended to each head.
  const UINT tail[] = {0, ID_STUDY_COLOR_SCALE, 0, ID_STUDY_SCALE_HEIGHTS, ID_STUDY_SCALE_DEPTHS, ID_STUDY_SCALE_CENTERED,
                       0, ID_STUDY_FIXED_SCALE, 0, ID_STUDY_NORMALIZE};
  struct Case {
    UINT kind;
    const char* png;
    std::vector<UINT> head;
  } cases[] = {
      {CGLReserve::KIND_MESHED, "gl_menu_meshed",
       {palette, 0, ID_GL_BACKGROUND_COLOR, ID_GL_COLOR_UNDER_MESH, ID_GL_LINE_COLOR, ID_GL_BULK_COLOR, 0, ID_PHOTO_ROTATE,
        alpha, beta, ID_GL_ZOOM, 0, ID_GL_DOTS, ID_GL_BW_LINES, ID_GL_BW_MESH, ID_GL_COLOR_LINES, ID_GL_COLOR_MESH,
        ID_GL_MESHED_CONTINUOUS, 0, ID_GL_DOT_SIZE, ID_GL_HEIGHT_AMPLIFICATION, ID_GL_LEVEL_OF_DETAIL, ID_GL_LIGHTING,
        ID_GL_SHOW_BULK, ID_GL_GRADUATIONS, ID_GL_FONT_SELECTION}},
      {CGLReserve::KIND_CONTINUOUS, "gl_menu_continuous",
       {palette, 0, ID_GL_BACKGROUND_COLOR, ID_GL_BULK_COLOR, 0, ID_PHOTO_ROTATE, alpha, beta, ID_GL_ZOOM, 0,
        ID_GL_CONTINUOUS, ID_GL_PSEUDO_PHOTO, ID_GL_PHOTO, ID_GL_CUSTOM_TEXTURE, 0, ID_GL_TEXTURE_SOURCE, 0,
        ID_GL_HEIGHT_AMPLIFICATION, ID_GL_LEVEL_OF_DETAIL, ID_GL_SHOW_BULK, ID_GL_GRADUATIONS, ID_GL_FONT_SELECTION}},
      {CGLReserve::KIND_FULL, "gl_menu_full",
       {palette, 0, ID_GL_BACKGROUND_COLOR, ID_GL_COLOR_UNDER_MESH, ID_GL_LINE_COLOR, ID_GL_BULK_COLOR, 0, ID_PHOTO_ROTATE,
        alpha, beta, ID_GL_ZOOM, 0, ID_GL_DOTS, ID_GL_BW_LINES, ID_GL_BW_MESH, ID_GL_COLOR_LINES, ID_GL_COLOR_MESH,
        ID_GL_MESHED_CONTINUOUS, ID_GL_CONTINUOUS, ID_GL_PSEUDO_PHOTO, ID_GL_PHOTO, ID_GL_CUSTOM_TEXTURE, 0,
        ID_GL_TEXTURE_SOURCE, ID_GL_CUSTOM_SHADING, 0, ID_GL_DOT_SIZE, ID_GL_HEIGHT_AMPLIFICATION,
        ID_GL_LEVEL_OF_DETAIL, ID_GL_LIGHTING, ID_GL_SHOW_BULK, ID_GL_GRADUATIONS, ID_GL_FONT_SELECTION, 0,
        ID_GL_COPY_AS_BITMAP}},
  };
  for (const Case& c : cases) {
    // The picture's name marks a failure with the kind of frame it came from.
    SCOPED_TRACE(c.png);
    CGLReserve* f = AddGLFrame(c.kind);
    ASSERT_TRUE(f->BuildContextMenu());
    std::vector<UINT> expected = c.head;
    expected.insert(expected.end(), std::begin(tail), std::end(tail));
    // The whole sequence is compared, separators included, so a command that moves to another
    // group fails as well as one that is missing.
    EXPECT_EQ(Items(*f->m_pMenu), expected);
    EXPECT_TRUE(QSavePopupMenuPicture(f->m_pMenu->m_hMenu, m_view->m_hWnd, PngPath(c.png).string().c_str()));
    // every text fits its item, in the submenus too
    std::vector<HMENU> menus{f->m_pMenu->m_hMenu};
    for (int i = 0; i < f->m_pMenu->GetItemCount(); ++i)
      if (CMenu* sub = f->m_pMenu->GetSubMenu(i)) menus.push_back(sub->m_hMenu);
    // A shortfall above 0 means the text needs more room than its item has.
    for (HMENU m : menus)
      for (int shortfall : QPlainMenuItemShortfalls(m, m_view->m_hWnd)) EXPECT_LE(shortfall, 0);
  }
  // the value submenus' texts
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_FULL);
  ASSERT_TRUE(f->BuildContextMenu());
  // Items are named by position, so these texts also fix the order of the values. In the level of
  // detail popup item n stands for 10 * (n + 1) percent: item 1 is 20 %, item 4 is 50 % and item 9
  // is 100 %. The part after the tab goes into the menu's second column.
  const struct {
    UINT popup;
    int item;
    const char16_t* text;
  } texts[] = {{ID_GL_ZOOM, 0, u"0%"},           {ID_GL_ZOOM, 10, u"200%"},
               {ID_GL_DOT_SIZE, 0, u"1 point"},   {ID_GL_DOT_SIZE, 9, u"10 points"},
               {ID_GL_HEIGHT_AMPLIFICATION, 4, u"10 %"},
               {ID_GL_LEVEL_OF_DETAIL, 0, u"10 %\t(lowest resolution)"},
               {ID_GL_LEVEL_OF_DETAIL, 4, u"50 %\t(half resolution)"},
               {ID_GL_LEVEL_OF_DETAIL, 9, u"100 %\t(full resolution)"},
               {ID_GL_LEVEL_OF_DETAIL, 1, u"20 %"},
               {ID_GL_COPY_AS_BITMAP, 0, u"256 x 256"}};
  for (const auto& t : texts) {
    CKXMenu* sub = f->m_pMenu->GetSubMenuById(t.popup);
    ASSERT_TRUE(sub) << t.popup;
    CString text;
    sub->GetItemText(static_cast<UINT>(t.item), text, MF_BYPOSITION);
    EXPECT_TRUE(text == t.text) << t.popup << " " << t.item << ": " << text.ToUtf8();
  }
  for (const auto& [popup, png] : {std::pair{UINT(ID_SURFACE_ALPHA), "gl_menu_alpha"}, {UINT(ID_GL_ZOOM), "gl_menu_zoom"},
                                    {UINT(ID_GL_LEVEL_OF_DETAIL), "gl_menu_detail"}, {UINT(ID_GL_DOT_SIZE), "gl_menu_dots"}})
    EXPECT_TRUE(QSavePopupMenuPicture(f->m_pMenu->GetSubMenuById(popup)->m_hMenu, m_view->m_hWnd, PngPath(png).string().c_str()));
  // The two submenus with fixed commands are checked by id, at the first place and at the sixth.
  EXPECT_EQ(f->m_pMenu->GetSubMenuById(ID_GL_CUSTOM_SHADING)->GetMenuItemID(0), UINT(ID_GL_LOAD_SHADER));
  EXPECT_EQ(f->m_pMenu->GetSubMenuById(ID_GL_COPY_AS_BITMAP)->GetMenuItemID(5), UINT(ID_GL_COPY_BITMAP_OTHER));
}

// The same two frames are looked at before and after the bank item gets a disc operator, which
// shows that the menu and the toolbar are chosen anew on each call and not once at creation.
TEST_F(GLFrameCommands, FlatOrNotchOnlyOnADiscDerivedSurface) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS);
  CGLReserve* meshed = AddGLFrame(CGLReserve::KIND_MESHED);
  ASSERT_TRUE(f->BuildContextMenu());
  // FindPosition gives a negative number for a command the menu does not hold.
  EXPECT_LT(f->m_pMenu->FindPosition(ID_GL_FLAT_OR_NOTCH), 0);
  f->ShowPropertiesBar();
  meshed->ShowPropertiesBar();
  EXPECT_EQ(f->m_nToolbarId, IDR_GL_CONTINUOUS_PLAIN_TOOLBAR);
  EXPECT_EQ(meshed->m_nToolbarId, IDR_GL_MESHED_PLAIN_TOOLBAR);
  // This operator alone turns the item into a disc-derived surface; the heights stay as they were.
  m_doc->m_Bank.GetItemAt(0)->m_pOperator = new CDiscToSurfaceOperator;
  f->ShowPropertiesBar();
  meshed->ShowPropertiesBar();
  EXPECT_EQ(f->m_nToolbarId, IDR_GL_CONTINUOUS_TOOLBAR);
  EXPECT_EQ(meshed->m_nToolbarId, IDR_GL_MESHED_TOOLBAR);
  ASSERT_TRUE(f->BuildContextMenu());
  const int at = f->m_pMenu->FindPosition(ID_GL_FLAT_OR_NOTCH);
  ASSERT_GE(at, 0);
  // The neighbours fix the place of the command: after the graduations and before the font.
  EXPECT_EQ(f->m_pMenu->GetMenuItemID(at - 1), UINT(ID_GL_GRADUATIONS));
  EXPECT_EQ(f->m_pMenu->GetMenuItemID(at + 1), UINT(ID_GL_FONT_SELECTION));
  EXPECT_TRUE(State(f, ID_GL_FLAT_OR_NOTCH).m_bEnabled);
}

TEST_F(GLFrameCommands, RenderingCommandsSetModeLightingScaleAndRedrawState) {
  // Each row gives the kind of frame, its mode and lighting before the command, and what must be
  // found after it. Mode 10 serves two commands: Continuous is 10 without lighting and Photo is 10
  // with it, so choosing Continuous on a lit frame keeps the mode and only turns the light off.
  struct Case {
    UINT kind;
    int mode;
    BOOL lighting;
    UINT command;
    int toMode;
    BOOL toLighting, toScale;
    int toState;
  } cases[] = {
      {CGLReserve::KIND_MESHED, 1, FALSE, ID_GL_COLOR_LINES, 0, FALSE, TRUE, 1},
      {CGLReserve::KIND_MESHED, 0, FALSE, ID_GL_COLOR_MESH, 1, FALSE, TRUE, 1},
      {CGLReserve::KIND_MESHED, 1, FALSE, ID_GL_BW_MESH, 6, FALSE, FALSE, 3},
      {CGLReserve::KIND_MESHED, 1, FALSE, ID_GL_BW_LINES, 5, FALSE, FALSE, 3},
      {CGLReserve::KIND_MESHED, 1, FALSE, ID_GL_DOTS, 4, FALSE, TRUE, 1},
      {CGLReserve::KIND_MESHED, 1, FALSE, ID_GL_MESHED_CONTINUOUS, 11, FALSE, TRUE, 1},
      {CGLReserve::KIND_MESHED, 1, FALSE, ID_GL_LIGHTING, 1, TRUE, TRUE, 1},
      {CGLReserve::KIND_FULL, 10, TRUE, ID_GL_CONTINUOUS, 10, FALSE, TRUE, 1},
      {CGLReserve::KIND_FULL, 10, TRUE, ID_GL_PSEUDO_PHOTO, 7, FALSE, FALSE, 3},
      // already a lit pseudo-photo: kept as it is
      {CGLReserve::KIND_CONTINUOUS, 7, TRUE, ID_GL_PSEUDO_PHOTO, 7, TRUE, FALSE, 0},
      {CGLReserve::KIND_CONTINUOUS, 7, FALSE, ID_GL_PHOTO, 10, TRUE, FALSE, 3},
      {CGLReserve::KIND_FULL, 10, FALSE, ID_GL_CUSTOM_SHADING, 9, FALSE, TRUE, 1},
      {CGLReserve::KIND_FULL, 10, FALSE, ID_STUDY_COLOR_SCALE, 10, FALSE, FALSE, 3},
      {CGLReserve::KIND_FULL, 10, FALSE, ID_GL_SHOW_BULK, 10, FALSE, TRUE, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mode " << c.mode << " command " << c.command);
    // Each row gets a new frame, so no row sees what another left. m_WithScale is not preset:
    // toScale is reached from the value a new frame of that kind has.
    CGLReserve* f = AddGLFrame(c.kind);
    CGLRenderContext& rc = *f->m_pRenderContext;
    rc.m_nRenderingMode = c.mode;
    rc.m_bLighting = c.lighting;
    // Cleared first, so a state other than 0 afterwards can only come from the command. The row
    // that changes nothing expects it to stay 0.
    f->m_nRedrawState = 0;
    f->OnCommand(c.command);
    EXPECT_EQ(rc.m_nRenderingMode, c.toMode);
    EXPECT_EQ(rc.m_bLighting, c.toLighting);
    EXPECT_EQ(f->m_WithScale, c.toScale);
    EXPECT_EQ(f->m_nRedrawState, c.toState);
  }
  // the colour under the mesh follows the kind of mesh
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_MESHED);
  CGLRenderContext& rc = *f->m_pRenderContext;
  // The two stored colours differ, so the value copied to m_BkMeshColor tells which was taken: 9
  // for the black and white mesh, 4 for the coloured lines.
  rc.m_BkClMeshColor = 4;
  rc.m_BkBWMeshColor = 9;
  f->OnCommand(ID_GL_BW_MESH);
  EXPECT_EQ(rc.m_BkMeshColor, 9);
  f->OnCommand(ID_GL_COLOR_LINES);
  EXPECT_EQ(rc.m_BkMeshColor, 4);
}

// The continuous kind starts on the grey photo palette for its pseudo-photo: Continuous and Photo
// colour the surface with the colour palette, pseudo-photo takes the photo palette back, and a palette
// the user picked stays whatever the mode.
TEST_F(GLFrameCommands, ColouringModesTakeTheColourPaletteFromThePhotoOne) {
  // One frame for each row of the table below; both are read with the same index.
  std::vector<CGLReserve*> frames;
  for (int i = 0; i < 5; ++i) frames.push_back(AddGLFrame(CGLReserve::KIND_CONTINUOUS));
  // The document's palettes, as the program's active document hands them out.
  struct CHost : IImagingHost {
    // Only the palette list has a real answer; the other two functions return neutral values to
    // satisfy the interface.
    CKXPaletteArray* pList = nullptr;
    IImagingHost* pPrevious = nullptr;
    CKXPaletteArray* GetActivePaletteList() override { return pList; }
    int GetActiveDocumentFormatVersion() override { return 0; }
    BOOL AskFileName(BOOL, const CString&, const CString&, CString&, int&, CString&, CWnd*) override { return FALSE; }
  } host;
  // The palettes must exist before the host hands out the list.
  CreateDefaultPalettes(m_doc->m_Palettes);
  host.pList = &m_doc->m_Palettes;
  host.pPrevious = SetImagingHost(&host);
  // The host is a local object, so the previous one has to come back on each way out of the test,
  // including the early return of a failed ASSERT.
  struct TRestore {
    CHost& h;
    ~TRestore() { SetImagingHost(h.pPrevious); }
  } restore{host};
  // Asked for only once the host is installed, so that the document's list is the active one.
  CKXPalette* photo = GetDefaultPhotoPalette();
  CKXPalette* colours = GetDefaultPseudoColorPalette();
  ASSERT_TRUE(photo && colours && photo != colours);
  // The picked palette has to differ from both defaults, or the last two rows could not tell a
  // palette that was kept from one that was replaced.
  CKXPalette* picked = m_doc->m_Palettes[2];
  ASSERT_TRUE(picked != photo && picked != colours);
  struct Case {
    CKXPalette* from;
    UINT command;
    CKXPalette* to;
  } cases[] = {
      {photo, ID_GL_CONTINUOUS, colours}, {photo, ID_GL_PHOTO, colours},   {colours, ID_GL_PSEUDO_PHOTO, photo},
      {picked, ID_GL_CONTINUOUS, picked}, {picked, ID_GL_PSEUDO_PHOTO, picked},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "command " << c.command);
    CGLReserve* f = frames[i];
    f->SetPalette(c.from);
    // The starting mode is never the one the command leads to: pseudo-photo goes from 10 to 7,
    // Continuous and Photo from 7 to 10. The command therefore really switches the mode.
    f->m_pRenderContext->m_nRenderingMode = c.command == ID_GL_PSEUDO_PHOTO ? 10 : 7;
    f->OnCommand(c.command);
    EXPECT_EQ(f->m_pPalette, c.to);
  }
}

TEST_F(GLFrameCommands, CommandStatesFollowModeLightingAndFlags) {
  // Choices that exclude one another show as a radio mark with check 0, switches as check 1
  // without a radio mark. The two marks are independent of the enabled state: in a lit mode 7,
  // lighting carries the radio mark although it is disabled.
  struct Case {
    UINT kind;
    int mode;
    BOOL lighting, bulk, rulers;
    UINT command;
    BOOL enabled;
    int check;
    BOOL radio;
  } cases[] = {
      // continuous kind in pseudo-photo: no colour scale
      {CGLReserve::KIND_CONTINUOUS, 7, FALSE, TRUE, FALSE, ID_STUDY_COLOR_SCALE, FALSE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, FALSE, ID_STUDY_COLOR_SCALE, TRUE, 1, FALSE},
      {CGLReserve::KIND_FULL, 8, FALSE, TRUE, FALSE, ID_GL_COLOR_UNDER_MESH, FALSE, 0, FALSE},
      {CGLReserve::KIND_FULL, 12, FALSE, TRUE, FALSE, ID_GL_COLOR_UNDER_MESH, TRUE, 0, FALSE},
      {CGLReserve::KIND_FULL, 11, FALSE, TRUE, FALSE, ID_GL_LINE_COLOR, TRUE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, FALSE, ID_GL_LINE_COLOR, FALSE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, FALSE, FALSE, ID_GL_BULK_COLOR, FALSE, 0, FALSE},
      {CGLReserve::KIND_MESHED, 0, FALSE, TRUE, FALSE, ID_GL_COLOR_LINES, TRUE, 0, TRUE},
      {CGLReserve::KIND_MESHED, 1, FALSE, TRUE, FALSE, ID_GL_COLOR_LINES, TRUE, 0, FALSE},
      {CGLReserve::KIND_MESHED, 5, FALSE, TRUE, FALSE, ID_GL_BW_LINES, TRUE, 0, TRUE},
      {CGLReserve::KIND_MESHED, 6, FALSE, TRUE, FALSE, ID_GL_BW_MESH, TRUE, 0, TRUE},
      {CGLReserve::KIND_MESHED, 11, FALSE, TRUE, FALSE, ID_GL_MESHED_CONTINUOUS, TRUE, 0, TRUE},
      {CGLReserve::KIND_FULL, 9, FALSE, TRUE, FALSE, ID_GL_CUSTOM_SHADING, TRUE, 1, FALSE},
      {CGLReserve::KIND_FULL, 12, FALSE, TRUE, FALSE, ID_GL_CUSTOM_TEXTURE, TRUE, 1, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, FALSE, ID_GL_CONTINUOUS, TRUE, 0, TRUE},
      {CGLReserve::KIND_FULL, 10, TRUE, TRUE, FALSE, ID_GL_CONTINUOUS, TRUE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, TRUE, TRUE, FALSE, ID_GL_PHOTO, TRUE, 0, TRUE},
      {CGLReserve::KIND_FULL, 7, FALSE, TRUE, FALSE, ID_GL_PSEUDO_PHOTO, TRUE, 0, TRUE},
      {CGLReserve::KIND_FULL, 7, TRUE, TRUE, FALSE, ID_GL_PSEUDO_PHOTO, TRUE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, FALSE, ID_GL_TEXTURE_SOURCE, FALSE, 0, FALSE},
      {CGLReserve::KIND_FULL, 12, FALSE, TRUE, FALSE, ID_GL_TEXTURE_SOURCE, TRUE, 0, FALSE},
      {CGLReserve::KIND_FULL, 5, FALSE, TRUE, FALSE, ID_STUDY_PALETTE, FALSE, 0, FALSE},
      {CGLReserve::KIND_FULL, 12, FALSE, TRUE, FALSE, ID_STUDY_PALETTE, FALSE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, FALSE, ID_STUDY_PALETTE, TRUE, 0, FALSE},
      {CGLReserve::KIND_FULL, 7, FALSE, TRUE, FALSE, ID_STUDY_SCALE_HEIGHTS, FALSE, 0, TRUE},
      {CGLReserve::KIND_FULL, 12, FALSE, TRUE, FALSE, ID_STUDY_FIXED_SCALE, FALSE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, FALSE, ID_STUDY_SCALE_DEPTHS, TRUE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, TRUE, ID_GL_GRADUATIONS, TRUE, 1, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, FALSE, TRUE, ID_GL_GRADUATIONS, FALSE, 1, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, FALSE, ID_GL_FONT_SELECTION, FALSE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, TRUE, ID_GL_FONT_SELECTION, TRUE, 0, FALSE},
      {CGLReserve::KIND_FULL, 4, FALSE, TRUE, FALSE, ID_GL_DOT_SIZE, TRUE, 0, FALSE},
      {CGLReserve::KIND_FULL, 1, FALSE, TRUE, FALSE, ID_GL_DOT_SIZE, FALSE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, FALSE, ID_GL_SHOW_BULK, TRUE, 1, FALSE},
      {CGLReserve::KIND_FULL, 7, TRUE, TRUE, FALSE, ID_GL_LIGHTING, FALSE, 0, TRUE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, FALSE, ID_GL_LIGHTING, TRUE, 0, FALSE},
      {CGLReserve::KIND_FULL, 10, FALSE, TRUE, FALSE, ID_GL_COPY_BITMAP_4096, TRUE, 0, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " mode " << c.mode << " command " << c.command);
    CGLReserve* f = AddGLFrame(c.kind);
    CGLRenderContext& rc = *f->m_pRenderContext;
    rc.m_nRenderingMode = c.mode;
    rc.m_bLighting = c.lighting;
    rc.m_bShowBulk = c.bulk;
    rc.m_bShowRulers = c.rulers;
    // Display type 0 is set on each frame, which makes heights the marked choice among the scale
    // types and leaves depths unmarked.
    f->m_pZDisplay->m_nDisplayType = 0;
    // The scale is on only in the rows that ask about it, and there only if the mode allows one.
    // Mode 10 on a full frame thus expects check 1, mode 7 on a continuous frame check 0.
    f->m_WithScale = c.command == ID_STUDY_COLOR_SCALE && CGLReserve::ModeAllowsScale(c.mode);
    const CTestCmdUI ui = State(f, c.command);
    EXPECT_EQ(ui.m_bEnabled, c.enabled);
    EXPECT_EQ(ui.m_nCheck, c.check);
    EXPECT_EQ(ui.m_bRadio, c.radio);
  }
}

TEST_F(GLFrameCommands, SubmenuPicksAndTheItemsTheyCheck) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_FULL);
  CGLRenderContext& rc = *f->m_pRenderContext;
  ASSERT_TRUE(f->BuildContextMenu());
  // Picks an item as a user would, in two commands: the popup's id, then the item's. The result is
  // that of the second command, TRUE when the value changed and FALSE when it was already set or
  // the item stands for nothing.
  auto pick = [&](UINT popup, int item) {
    f->OnCommand(popup);  // the choice command remembers its popup
    EXPECT_EQ(f->m_nPendingFillInCommand, popup);
    return f->OnCommand(kPick + static_cast<UINT>(item));
  };
  // Lists the positions of the marked items in a popup. The submenu is passed along because the
  // item ids alone do not say whether a zoom or a colour is asked about. A popup that is not found
  // gives an empty list.
  auto checked = [&](UINT popup) {
    CKXMenu* sub = f->m_pMenu->GetSubMenuById(popup);
    std::vector<int> items;
    for (int i = 0; sub && i < sub->GetItemCount(); ++i) {
      const CTestCmdUI ui = State(f, kPick + static_cast<UINT>(i), sub);
      if (ui.m_nCheck || ui.m_bRadio) items.push_back(i);
    }
    return items;
  };
  // zoom: the first item is the narrowest view; in between, both neighbours; at a limit its own item
  EXPECT_TRUE(pick(ID_GL_ZOOM, 0));
  // The first item reads 0% but sets 0.01, and the last reads 200% and sets 3.99.
  EXPECT_FLOAT_EQ(rc.m_fZoom, 0.01f);
  EXPECT_EQ(checked(ID_GL_ZOOM), std::vector<int>{0});
  // Picking the value already in force reports no change.
  EXPECT_FALSE(pick(ID_GL_ZOOM, 0));
  EXPECT_TRUE(pick(ID_GL_ZOOM, 10));
  EXPECT_FLOAT_EQ(rc.m_fZoom, 3.99f);
  EXPECT_EQ(checked(ID_GL_ZOOM), std::vector<int>{10});
  // Set directly, because no item gives this value; it falls between items 6 and 7 and marks both.
  rc.m_fZoom = 0.65f;
  EXPECT_EQ(checked(ID_GL_ZOOM), (std::vector<int>{6, 7}));
  // A value that an item matches exactly marks that item alone.
  rc.m_fZoom = 1.0f;
  EXPECT_EQ(checked(ID_GL_ZOOM), std::vector<int>{8});
  // amplification: 12 % lies between 10 and 15
  rc.vScale[2] = 0.12f;
  EXPECT_EQ(checked(ID_GL_HEIGHT_AMPLIFICATION), (std::vector<int>{4, 5}));
  // Item 13 is full amplification, a factor of 1.
  EXPECT_TRUE(pick(ID_GL_HEIGHT_AMPLIFICATION, 13));
  EXPECT_FLOAT_EQ(rc.vScale[2], 1.0f);
  EXPECT_FALSE(pick(ID_GL_HEIGHT_AMPLIFICATION, 13));
  // level of detail and dot size
  EXPECT_TRUE(pick(ID_GL_LEVEL_OF_DETAIL, 2));
  // Item 2 is 10 * (2 + 1) = 30 percent, kept as the fraction 0.3.
  EXPECT_DOUBLE_EQ(rc.m_dComplexity, 0.3);
  EXPECT_EQ(checked(ID_GL_LEVEL_OF_DETAIL), std::vector<int>{2});
  EXPECT_TRUE(pick(ID_GL_DOT_SIZE, 4));
  // The sizes start at 1 point, so item 4 means 5 points.
  EXPECT_EQ(rc.m_fPointSize, 5.0f);
  EXPECT_EQ(checked(ID_GL_DOT_SIZE), std::vector<int>{4});
  // angles: alpha is Z by fives, beta is 360 less X
  EXPECT_TRUE(pick(ID_SURFACE_ALPHA, 3));
  // Item 3 is 3 * 5 = 15 degrees.
  EXPECT_EQ(rc.m_fAngleZ, 15.0f);
  EXPECT_EQ(checked(ID_SURFACE_ALPHA), std::vector<int>{3});
  EXPECT_TRUE(pick(ID_SURFACE_BETA, 12));
  // Item 12 is 12 * 5 = 60 degrees, stored as 360 - 60 = 300.
  EXPECT_EQ(rc.m_fAngleX, 300.0f);
  EXPECT_EQ(checked(ID_SURFACE_BETA), std::vector<int>{12});
  // -60 and 300 differ by a full turn, so the mark has to stay on item 12.
  rc.m_fAngleX = -60;  // the same direction
  EXPECT_EQ(checked(ID_SURFACE_BETA), std::vector<int>{12});
  // colours: the popup's empty cell changes nothing; the colour under the mesh sets all three
  const int background = rc.m_BkColor;
  // Cleared so that the two picks below can be told apart: the empty cell leaves 0, a real colour
  // sets 1.
  f->m_nRedrawState = 0;
  EXPECT_FALSE(pick(ID_GL_BACKGROUND_COLOR, 7));
  EXPECT_EQ(rc.m_BkColor, background);
  EXPECT_EQ(f->m_nRedrawState, 0);
  EXPECT_TRUE(pick(ID_GL_BACKGROUND_COLOR, 12));
  EXPECT_EQ(rc.m_BkColor, 12);
  EXPECT_EQ(f->m_nRedrawState, 1);
  EXPECT_EQ(checked(ID_GL_BACKGROUND_COLOR), std::vector<int>{12});
  EXPECT_TRUE(pick(ID_GL_COLOR_UNDER_MESH, 20));
  // The mesh commands reload m_BkMeshColor from one of the other two colours, so a pick stored in
  // m_BkMeshColor alone would be lost at the next change of mode.
  EXPECT_EQ(rc.m_BkMeshColor, 20);
  EXPECT_EQ(rc.m_BkBWMeshColor, 20);
  EXPECT_EQ(rc.m_BkClMeshColor, 20);
  EXPECT_TRUE(pick(ID_GL_LINE_COLOR, 3));
  EXPECT_EQ(rc.m_MeshColor, 3);
  EXPECT_TRUE(pick(ID_GL_BULK_COLOR, 5));
  EXPECT_EQ(rc.m_LayoutColor, 5);
}

// Compares the frame's page bitmap after each step, which shows that a command reaches the painted
// picture and not only the render context.
TEST_F(GLFrameCommands, BackgroundFromTheToolbarAndPhotoChangeThePagePicture) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS);
  ASSERT_TRUE(f->BuildContextMenu());
  Paint();
  const QImage before = PictureOf(f->m_pPageBitmap.get());
  ASSERT_FALSE(before.isNull());
  // The popup's command comes first here too, so that the frame knows the pick is a background
  // colour.
  f->OnCommand(ID_GL_BACKGROUND_COLOR);
  f->OnCommand(kPick + 12);
  Paint();
  const QImage coloured = PictureOf(f->m_pPageBitmap.get());
  // The sizes must agree before single pixels are compared.
  ASSERT_EQ(coloured.size(), before.size());
  // A pixel close to the corner is taken, where the background is expected to show rather than the
  // surface.
  EXPECT_NE(coloured.pixel(2, 2), before.pixel(2, 2));
  f->OnCommand(ID_GL_PHOTO);
  Paint();
  const QImage photo = PictureOf(f->m_pPageBitmap.get());
  // Lighting alters the surface and not one known spot, so the whole images are compared.
  EXPECT_NE(photo, coloured);
}

TEST_F(GLFrameCommands, CommandsAndStatesReachTheLiveFrameThroughThePageView) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS);
  const CPoint centre = f->GetGraphRect().CenterPoint();
  // Windows sends a double click as a full click, then WM_LBUTTONDBLCLK in place of the second
  // press, then the release. The same order is used here to make the frame the active one.
  Click(centre);
  m_view->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(centre.x, centre.y));
  m_view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
  ASSERT_EQ(m_view->GetActiveReserve(), f);
  // Goes through the view as a toolbar or menu update does. TRUE disables a command for which no
  // handler is found, so an enabled answer also shows that the frame was reached.
  auto routed = [&](UINT id) {
    CTestCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(m_view, TRUE);
    return ui;
  };
  EXPECT_FALSE(routed(ID_GL_LIGHTING).m_bEnabled);  // pseudo-photo
  EXPECT_TRUE(routed(ID_GL_PSEUDO_PHOTO).m_bRadio);
  m_view->SendMessage(WM_COMMAND, ID_GL_PHOTO);
  const CGLRenderContext& rc = *f->m_pRenderContext;
  EXPECT_EQ(rc.m_nRenderingMode, 10);
  EXPECT_TRUE(rc.m_bLighting);
  EXPECT_TRUE(routed(ID_GL_PHOTO).m_bRadio);
  EXPECT_TRUE(routed(ID_GL_LIGHTING).m_bEnabled);
  // The popup's command and the pick arrive as two separate messages, so the frame has to remember
  // the popup between them.
  m_view->SendMessage(WM_COMMAND, ID_GL_ZOOM);
  m_view->SendMessage(WM_COMMAND, kPick);
  EXPECT_FLOAT_EQ(rc.m_fZoom, 0.01f);
  // The point lies outside the frame, which spans 20 to 420 across and 20 to 320 down, so the
  // click ends the activation.
  Click(CPoint(600, 500));
  EXPECT_EQ(m_view->GetActiveReserve(), nullptr);
}

// The command is a switch: the first call starts the rotation, the second stops it. The context's
// flag, the list of animated windows and the check mark have to agree after each call.
TEST_F(GLFrameCommands, RotateAddsTheWindowToTheAnimatedListOnceAndRemovesIt) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS);
  CGLWnd* wnd = f->GetGLWnd();
  ASSERT_TRUE(wnd);
  f->OnCommand(ID_PHOTO_ROTATE);
  EXPECT_TRUE(f->m_pRenderContext->m_bAnimating);
  EXPECT_TRUE(CGLWnd::IsAnimated(wnd));
  EXPECT_EQ(State(f, ID_PHOTO_ROTATE).m_nCheck, 1);
  CGLWnd::AddAnimatedWindow(wnd);  // a second addition is the same entry
  f->OnCommand(ID_PHOTO_ROTATE);
  EXPECT_FALSE(f->m_pRenderContext->m_bAnimating);
  // If the list had taken the window twice, a single removal would leave one entry behind and this
  // would fail.
  EXPECT_FALSE(CGLWnd::IsAnimated(wnd));
  EXPECT_EQ(State(f, ID_PHOTO_ROTATE).m_nCheck, 0);
}

TEST_F(GLFrameCommands, ScriptCommandsShowTheFlatOrTheNotch) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS);
  const CGLRenderContext& rc = *f->m_pRenderContext;
  // The rows run in order on one frame, and each builds on the state before it. The third row
  // leaves kind 0 with 12.5, and the rows after it must still find exactly that. They show that
  // the number has to be complete and that the command's name is case-sensitive, while the second
  // row shows that outer spaces are ignored.
  struct Case {
    const char16_t* text;
    BOOL on;
    int kind;
    double value;
  } cases[] = {
      {u"DISPLAY_FLAT 3", TRUE, 0, 3},
      {u"  DISPLAY_NOTCH 45  ", TRUE, 1, 45},
      {u"DISPLAY_FLAT 12.5", TRUE, 0, 12.5},
      // not a number, no number, another command: nothing changes
      {u"DISPLAY_NOTCH abc", TRUE, 0, 12.5},
      {u"DISPLAY_NOTCH", TRUE, 0, 12.5},
      {u"DISPLAY_NOTCH 4x", TRUE, 0, 12.5},
      {u"DISPLAY_WHATEVER 3", TRUE, 0, 12.5},
      {u"display_notch 3", TRUE, 0, 12.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.text).ToUtf8());
    f->m_nRedrawState = 0;
    // The result is 1 for texts that are not understood too, so it does not tell whether anything
    // changed.
    EXPECT_EQ(f->ExecuteTextCommand(c.text), 1);
    EXPECT_EQ(rc.m_bFlatOrNotch, c.on);
    EXPECT_EQ(rc.m_nFlatOrNotchKind, c.kind);
    EXPECT_EQ(rc.m_dFlatOrNotchValue, c.value);
  }
  // Cleared so that the 3 found below can only come from this command.
  f->m_nRedrawState = 0;
  f->ExecuteTextCommand(u"DISPLAY_NOTCH 90");
  EXPECT_EQ(f->m_nRedrawState, 3);
}

}  // namespace
