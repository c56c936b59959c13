/*
 * Connects the illustration frames to the rest of the program in two separate steps. The first
 * function hands over the runtime classes that documents name, so that stored frames can be
 * rebuilt when a document is read. The second ties each illustration command to a small factory
 * that returns a new frame, together with the frame's class name, and adds the step that stores a
 * comment before a studiable is saved. The factories share one signature, a view, a rectangle and
 * an integer, and each uses only what its frame needs. The integer is a bank position, except for
 * the legend, which receives a study command.
 */
#include "IllustrationClasses.h"

#include "ArrowReserve.h"
#include "BitmapReserve.h"
#include "ButtonReserve.h"
#include "CommentReserve.h"
#include "DateReserve.h"
#include "GraphicOperatorHistoryReserve.h"
#include "IdentityCardReserve.h"
#include "KXView.h"
#include "LegendReserve.h"
#include "OperatorHistoryReserve.h"
#include "PageNumberReserve.h"
#include "PaletteReserve.h"
#include "PersonalTextReserve.h"
#include "PotatoeReserve.h"
#include "ReserveClassTable.h"
#include "resource.h"

void RegisterIllustrationClasses() {
  // A class that a command below creates must also be listed here, as its frames can end up in
  // documents. The reverse does not hold: CLastOpSumUpReserve is listed with no command, because
  // it only comes from documents that already contain it.
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CDateReserve), RUNTIME_CLASS(CPageNumberReserve),
                                            RUNTIME_CLASS(CLegendReserve), RUNTIME_CLASS(CLastOpSumUpReserve),
                                            RUNTIME_CLASS(CPersonalTextReserve),
                                            RUNTIME_CLASS(CArrowReserve), RUNTIME_CLASS(CPotatoeReserve),
                                            RUNTIME_CLASS(CBitmapReserve), RUNTIME_CLASS(CCommentReserve),
                                            RUNTIME_CLASS(CIdentityCardReserve),
                                            RUNTIME_CLASS(CGraphicOperatorHistoryReserve),
                                            RUNTIME_CLASS(CPaletteReserve), RUNTIME_CLASS(COperatorHistoryReserve),
                                            RUNTIME_CLASS(CButtonReserve)};
  AfxRegisterClasses(kClasses);
}

void RegisterIllustrationFrames() {
  // The class name given last has to match the class the factory creates. A name may be repeated,
  // as several commands can make the same kind of frame.
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_DATE,
      [](CView* pView, const CRect& rect, int) -> CReserve* { return new CDateReserve(pView, rect); }, "CDateReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_PAGE_NUMBER,
      [](CView* pView, const CRect& rect, int) -> CReserve* { return new CPageNumberReserve(pView, rect); },
      "CPageNumberReserve");
  // The page view hands a legend its study's command where other frames take a bank position.
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_LEGEND,
      [](CView* pView, const CRect& rect, int nStudyCommand) -> CReserve* {
        // The shared signature carries the command as an int, and the cast turns it back into a
        // command number. The legend later looks up its sentence with it, so 32900 gives the
        // pseudo-colour text.
        return new CLegendReserve(pView, rect, static_cast<UINT>(nStudyCommand));
      },
      "CLegendReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_USER_INFORMATION,
      [](CView* pView, const CRect& rect, int) -> CReserve* { return new CPersonalTextReserve(pView, rect); },
      "CPersonalTextReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_ARROW,
      [](CView* pView, const CRect& rect, int) -> CReserve* { return new CArrowReserve(pView, rect); }, "CArrowReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_CIRCLE,
      [](CView* pView, const CRect& rect, int) -> CReserve* { return new CPotatoeReserve(pView, rect); },
      "CPotatoeReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_IDENTITY_CARD,
      [](CView* pView, const CRect& rect, int nBankPosition) -> CReserve* {
        return new CIdentityCardReserve(pView, rect, nBankPosition);
      },
      "CIdentityCardReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_COMMENT,
      [](CView* pView, const CRect& rect, int nBankPosition) -> CReserve* {
        return new CCommentReserve(pView, rect, nBankPosition);
      },
      "CCommentReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_OPERATOR_SUMMARY,
      [](CView* pView, const CRect& rect, int nBankPosition) -> CReserve* {
        return new CGraphicOperatorHistoryReserve(pView, rect, nBankPosition);
      },
      "CGraphicOperatorHistoryReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_PALETTE,
      [](CView* pView, const CRect& rect, int nBankPosition) -> CReserve* {
        return new CPaletteReserve(pView, rect, nBankPosition);
      },
      "CPaletteReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_OPERATOR_HISTORY,
      [](CView* pView, const CRect& rect, int nBankPosition) -> CReserve* {
        return new COperatorHistoryReserve(pView, rect, nBankPosition);
      },
      "COperatorHistoryReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_BUTTON_OPERATOR,
      [](CView* pView, const CRect&, int nBankPosition) -> CReserve* {
        // The rectangle is ignored: a button gets its kind and the bank position, but no area from
        // here.
        return new CButtonReserve(pView, CButtonReserve::KIND_OPERATOR, nBankPosition);
      },
      "CButtonReserve");
  // A reserve button acts on the frame active in the view.
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_BUTTON_RESERVE,
      [](CView* pView, const CRect&, int) -> CReserve* {
        // The cast gives null for a null view or one of another class, and the target is then null
        // too.
        auto* view = dynamic_cast<CKXView*>(pView);
        CReserve* target = view ? view->GetActiveReserve() : nullptr;
        // Without an active frame there is nothing to act on, so no button is made and the factory
        // returns null. Whoever calls a factory has to allow for that result.
        return target ? new CButtonReserve(pView, target) : nullptr;
      },
      "CButtonReserve");
  RegisterIllustrationReserve(
      ID_ILLUSTRATION_BUTTON,
      [](CView* pView, const CRect&, int) -> CReserve* {
        return new CButtonReserve(pView, CButtonReserve::KIND_GENERAL);
      },
      "CButtonReserve");
  // The hook receives the active frame, whatever its kind. The cast gives null for no frame and
  // for any frame but a comment, so only an active comment stores its text.
  RegisterStudiableSaveHook([](CReserve* pActive) {
    if (auto* comment = dynamic_cast<CCommentReserve*>(pActive)) comment->StoreComment();
  });
  // The same factory serves all three picture commands and is not told which one was used, so the
  // new frame cannot tell a file from the clipboard or an empty picture. The casts give the list a
  // single element type, which the loop needs.
  for (UINT command : {static_cast<UINT>(ID_ILLUSTRATION_PICTURE_FILE), static_cast<UINT>(ID_ILLUSTRATION_PICTURE_CLIPBOARD),
                       static_cast<UINT>(ID_ILLUSTRATION_PICTURE_EMPTY)})
    RegisterIllustrationReserve(
        command, [](CView* pView, const CRect& rect, int) -> CReserve* { return new CBitmapReserve(pView, rect); },
        "CBitmapReserve");
}
