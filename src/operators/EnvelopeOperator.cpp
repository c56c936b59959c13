/*
 * Replaces one profile by its morphological opening and delivers the envelope as the single
 * result. InitOperator settles an element size that fits the profile, DefineOperator lets the
 * dialog change size, unit and shape, and RunOperator produces the envelope. An envelope that the
 * dialog computed waits in m_pPreview, and the next run takes it over instead of computing again.
 * The settings persist in the archive, size and shape also in the user's registry.
 */
#include "EnvelopeOperator.h"

#include <cmath>
#include <new>

#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "Morphology.h"
#include "OperatorRunSupport.h"
#include "RegistryHelpers.h"
#include "resource.h"

IMPLEMENT_SERIAL(CEnvelopeOperator, COperator, CEnvelopeOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kEnvelopeSection = u"Dialogs\\EnvelopeOperator";

// Gives null for no input, for an object of another class and for a matrix that is no profile;
// InitOperator and RunOperator both return FALSE on null.
const CKXMatrix16* InputProfile(const COperator& op) {
  const auto* p = dynamic_cast<const CKXMatrix16*>(op.GetInputStudiable(0));
  return p && p->GetStudiableType() == STUDIABLE_PROFILE ? p : nullptr;
}

// The archive holds this text, not the number, so a text changed here no longer matches the one in
// stored operators.
CString SizeUnitText(int nUnit) {
  switch (nUnit) {
    case ENVELOPE_UNIT_MM:
      return u"mm";
    case ENVELOPE_UNIT_PERCENT:
      return u"%";
    case ENVELOPE_UNIT_POINTS:
      return u"point";
    default:
      return CString();
  }
}

}  // namespace

CEnvelopeDialogRecord::CEnvelopeDialogRecord() : COperatorDialogRecord(u"C2DEnvelopeDlg") {}
CEnvelopeDialogRecord::~CEnvelopeDialogRecord() = default;

CEnvelopeOperator::CEnvelopeOperator() = default;
CEnvelopeOperator::CEnvelopeOperator(UINT nInputId) : COperator(nInputId) {}
CEnvelopeOperator::~CEnvelopeOperator() = default;

void CEnvelopeOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << m_dElementSize << SizeUnitText(m_nSizeUnit) << static_cast<LONG>(m_bFlatElement);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  operator_support::ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  CString strUnit;
  LONG bFlat = 0;
  ar >> m_dElementSize >> strUnit >> bFlat;
  // Turns the text back into its number, "%" into 11 for example; a text that matches none leaves
  // the member as it was.
  for (int nUnit : {ENVELOPE_UNIT_MM, ENVELOPE_UNIT_PERCENT, ENVELOPE_UNIT_POINTS})
    if (strUnit == SizeUnitText(nUnit)) m_nSizeUnit = nUnit;
  m_bFlatElement = bFlat != 0;
  // Skips the padding written when storing, so that whatever follows in the archive is read from
  // its right place.
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

void CEnvelopeOperator::LoadDefaults() {
  m_bFlatElement = CRegistryHelpers::ReadUserRegistryBool(kEnvelopeSection, u"FlatElement", m_bFlatElement);
  m_dElementSize = CRegistryHelpers::ReadUserRegistryDouble(kEnvelopeSection, u"ElementSize", m_dElementSize);
}

void CEnvelopeOperator::SaveDefaults() const {
  CRegistryHelpers::WriteUserRegistryBool(kEnvelopeSection, u"FlatElement", m_bFlatElement);
  CRegistryHelpers::WriteUserRegistryDouble(kEnvelopeSection, u"ElementSize", m_dElementSize);
}

BOOL CEnvelopeOperator::InitOperator(BOOL) {
  const CKXMatrix16* pProfile = InputProfile(*this);
  if (!pProfile) return FALSE;
  // A new operator reads the stored defaults, and starts with a disc; a document's operator keeps
  // the element it was stored with.
  if (!operator_support::IsReapplying(m_pDocument)) {
    LoadDefaults();
    m_bFlatElement = FALSE;
  }
  // Written as a negation so that a NaN also falls back to 0.1. The cap comes afterwards: on a
  // profile 0.05 mm long, 0.1 becomes 0.05.
  if (!(m_dElementSize > 0.0)) m_dElementSize = 0.1;
  const double dLength = pProfile->GetXLengthMm();
  if (m_dElementSize > dLength) m_dElementSize = dLength;
  return TRUE;
}

BOOL CEnvelopeOperator::DefineOperator(CView* pView) {
  CEnvelopeDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = operator_support::IsReapplying(m_pDocument);
  record.m_pInput = GetInputStudiable(0);
  record.m_dElementSize = m_dElementSize;
  record.m_nSizeUnit = m_nSizeUnit;
  record.m_bFlatElement = m_bFlatElement;
  // A dialog that is not accepted returns here, before any member or stored default has changed.
  if (!OperatorHost().RunDialog(record)) return FALSE;
  // The size is typed: a value that is no positive number keeps the current one.
  if (std::isfinite(record.m_dElementSize) && record.m_dElementSize > 0.0) m_dElementSize = record.m_dElementSize;
  m_nSizeUnit = record.m_nSizeUnit;
  m_bFlatElement = record.m_bFlatElement;
  if (dynamic_cast<CKXMatrix16*>(record.m_pResult.get()))
    m_pPreview.reset(static_cast<CKXMatrix16*>(record.m_pResult.release()));
  else
    m_pPreview.reset();
  SaveDefaults();
  return TRUE;
}

BOOL CEnvelopeOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const CKXMatrix16* pProfile = InputProfile(*this);
  if (!pProfile) return FALSE;
  std::unique_ptr<CKXMatrix16> envelope;
  // Either kind of exception leaves the pointer null, which the test below turns into FALSE with
  // an empty result list.
  try {
    // The preview is moved out, so it serves one run only; a later run computes from shape and
    // size.
    envelope = m_pPreview ? std::move(m_pPreview) : ProfileEnvelopeOpening(m_bFlatElement, m_dElementSize, pProfile);
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  }
  m_pPreview.reset();
  if (!envelope) return FALSE;
  m_lstResults.InsertAt(0, envelope.release());
  return TRUE;
}

CString CEnvelopeOperator::GetDescription(int nKind, const CKXObject*) const {
  // Fixed texts of the operator, not translated.
  if (nKind == 1) return CString(u"opérateur d'enveloppe");
  if (nKind == 2) return CString(u"enveloppe");
  return LoadStringById(IDS_OPERATOR_UNKNOWN);
}
