// A frame put on the current page of a started program as the page view's creation puts it.
#pragma once

#include <cstdlib>

#include "KXDocument.h"
#include "KXView.h"

template <class T>
T* PlaceFrame(CKXDocument* doc, CKXView* view, T* frame, const CRect& r) {
  if (!frame) std::_Exit(5);
  frame->m_pDocument = doc;
  frame->m_pView = view;
  frame->m_nReserveId = doc->m_nNextReserveId++;
  frame->SetRect(r);
  if (!frame->InitReserve()) std::_Exit(6);
  doc->AddReserve(frame, 0);
  return frame;
}
