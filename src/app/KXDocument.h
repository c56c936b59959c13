// The program's document, in the least form start-up needs: the single document of the template.
#pragma once

#include "DocView.h"

class CKXDocument : public CDocument {
  DECLARE_DYNCREATE(CKXDocument)

 public:
  CKXDocument() = default;
  // Set once a document named on the command line is open: the main frame then shows no welcome.
  BOOL m_bOpening = FALSE;
};
