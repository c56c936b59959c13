// The studiable base: identity and metadata shared by every measured data set (profile, surface,
// binary image, series, disc), and the virtual questions the program asks a studiable without
// knowing its class. Derived names are chains "Source > Operation > Operation" (separator: string
// IDS_NAME_SEPARATOR).
#pragma once

#include <cstdint>
#include <memory>

#include "CString.h"
#include "ComputationContext.h"
#include "Collections.h"
#include "MeasurementParameter.h"
#include "Object.h"
#include "UserMessage.h"
#include "WinTypes.h"

class CArchive;
class CMask;

// Axis codes.
constexpr SHORT AXIS_X = 1;
constexpr SHORT AXIS_Y = 2;
constexpr SHORT AXIS_Z = 3;
constexpr SHORT AXIS_SERIES = 4;

// Studiable kinds (GetStudiableType).
constexpr int STUDIABLE_NONE = 0;
constexpr int STUDIABLE_PROFILE = 1;
constexpr int STUDIABLE_SURFACE = 2;
constexpr int STUDIABLE_BINARY_IMAGE = 3;
constexpr int STUDIABLE_PROFILE_SERIES = 4;
constexpr int STUDIABLE_SURFACE_SERIES = 5;
constexpr int STUDIABLE_DISC = 6;
constexpr int STUDIABLE_DISC_2 = 7;

// Icons of the kinds (GetIconID).
constexpr UINT ICON_STUDIABLE = 561;  // the base and an empty series
constexpr UINT ICON_PROFILE = 466;
constexpr UINT ICON_SURFACE = 459;
constexpr UINT ICON_BINARY_IMAGE = 837;
constexpr UINT ICON_PROFILE_SERIES = 838;
constexpr UINT ICON_SURFACE_SERIES = 870;
constexpr UINT ICON_DISC = 860;

class CKXObject : public CObject {
  DECLARE_SERIAL(CKXObject)
 public:
  CKXObject();
  // Every field but the measurement parameters, which the copy does not get.
  CKXObject(const CKXObject& other);
  CKXObject& operator=(const CKXObject&) = delete;
  ~CKXObject() override;

  // Serial schema 14. Reads schemas 1 to 14 (see the archive notes in the source).
  void Serialize(CArchive& ar) override;
  virtual BOOL IsEqual(const CKXObject* pOther) const;
  // A new object of the most derived class, owned by the caller.
  virtual CKXObject* Clone() const;
  // Whether the studiable can be studied; with bShowMessages why not goes to pfnMessage.
  virtual BOOL IsValid(BOOL bShowMessages, PFN_USER_MESSAGE pfnMessage);
  virtual int GetStudiableType() const;
  virtual UINT GetIconID() const;
  virtual CMask* GetMask() const;
  virtual BOOL HasNonMeasuredPoints() const;
  virtual CString GetZUnitBase() const;
  // Between the unit systems; the display units of the caller's context apply after.
  virtual void ConvertToImperial(const CComputationContext& context);
  virtual void ConvertToMetric(const CComputationContext& context);
  virtual CString GetLengthUnit(SHORT nAxis) const;
  virtual int GetNx() const;
  virtual double GetXExtent() const;
  virtual int XIndexFromFraction(double dFraction) const;
  virtual int XIndexFromPosition(double dPosition) const;

  // ---- identity ----
  CString GetName() const { return m_strName; }
  void SetName(const CString& str) { m_strName = str; }
  CString GetSecondText() const { return m_strSecondText; }
  void SetSecondText(const CString& str) { m_strSecondText = str; }
  CString GetFilePath() const { return m_strFilePath; }
  void SetFilePath(const CString& str) { m_strFilePath = str; }
  CString GetOperatorName() const { return m_strOperatorName; }
  void SetOperatorName(const CString& str) { m_strOperatorName = str; }
  CString GetComment() const { return m_strComment; }
  void SetComment(const CString& str) { m_strComment = str; }

  // The owned list, or null.
  CMeasurementParameterList* GetMeasurementParameters() const { return m_pMeasurementParameters.get(); }
  // Deletes the current list with its elements, then takes the given one (null allowed).
  void SetMeasurementParameters(CMeasurementParameterList* pList);

  // ---- acquisition date ----
  void GetDateFields(SHORT& nYear, SHORT& nMonth, SHORT& nDay, SHORT& nHour, SHORT& nMinute,
                     SHORT& nSecond) const;
  // Stores the fields only when all are in range (year 1900..2100, month 1..12, day 1..31, hour
  // 0..23, minute and second 0..59); 1 when stored, 0 otherwise.
  int SetDate(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond);
  // The local time of a time value (seconds since 1970); nothing stored when it cannot be converted.
  int SetDateFromTime(std::int64_t nTime);
  BOOL HasValidDate() const;
  // Seconds since 1970 of the fields taken as local time (negative before 1970), or 0 when a field
  // is out of range.
  std::int64_t GetDate() const;
  // The date and time in the formats of the interface language; empty when the date is invalid.
  CString GetDateText() const;

  // ---- name chains ----
  // The name up to the first '>' (a blank before it stays); the whole name without '>'.
  CString GetRootName() const;
  // The text after the last '>' without the character that follows it; the whole name without '>'.
  CString GetLastLinkName() const;
  // "A > B > C > D" gives "A > ... > D"; one separator or none: the name.
  CString GetShortName() const;

  // ---- gauge resolution ----
  double GetGaugeResolution() const { return m_dGaugeResolution; }
  void SetGaugeResolution(double d) { m_dGaugeResolution = d; }
  // In the unit system of the application and a unit that suits its magnitude.
  double GetDisplayGaugeResolution(const CComputationContext& context) const;
  CString GetDisplayGaugeResolutionUnit(const CComputationContext& context) const;

  BOOL HasNoUsableHeights() const { return m_bNoUsableHeights; }
  void SetNoUsableHeights(BOOL b) { m_bNoUsableHeights = b; }

  static constexpr int RESERVED_BYTES = 56;

  CString m_strName;
  CString m_strSecondText;
  CString m_strFilePath;
  CString m_strOperatorName;
  LONG m_nAcquisitionType;
  SHORT m_nYear, m_nMonth, m_nDay, m_nHour, m_nMinute, m_nSecond;
  double m_dMeasureDuration;
  CString m_strComment;
  LONG m_nFlagWord;
  double m_dGaugeResolution;  // in the base unit of the Z unit family
  BOOL m_bNoUsableHeights;    // runtime only, never archived

 protected:
  void DisplayGaugeResolution(double& dValue, CString& strUnit, const CComputationContext& context) const;

  std::unique_ptr<CMeasurementParameterList> m_pMeasurementParameters;
};

// The name separator " > " (string IDS_NAME_SEPARATOR).
CString GetNameSeparator();

// A list of studiables that does not own them. Serial schema 1; archived as a plain object list.
class CKXObjectList : public CObList {
  DECLARE_SERIAL(CKXObjectList)
 public:
  CKXObjectList() : CObList(10) {}
  ~CKXObjectList() override = default;

  using CObList::GetAt;
  // The element at a 0-based index, null outside 0..count-1.
  CObject* GetAt(int nIndex) const;
  CObject* GetAt(int nIndex) { return static_cast<const CKXObjectList*>(this)->GetAt(nIndex); }
  // The element at a position, null for no position.
  CObject* GetObjectAt(POSITION pos) const;
  // The position of the element, null when absent.
  POSITION FindObject(const CObject* pObject) const;
  // Unlinks the node and returns its element (null for no position).
  CObject* RemoveAtReturn(POSITION pos);
  // Empties the list node by node without deleting the elements.
  void RemoveAllNodes();
};
