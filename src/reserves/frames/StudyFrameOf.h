// What every study frame class would otherwise write the same way, carried once between the frame and
// its base class: its copy for Clone (the frame's copy constructor), its properties bar (the frame's
// toolbar), its settings (the frame's ExchangeSettings) and, where given, the smallest size the user
// may give it.
#pragma once

#include "FrameHost.h"
#include "SettingsExchange.h"

class CReserve;

template <class TFrame, class TBase, int nMinWidth = 0, int nMinHeight = 0>
class CStudyFrameOf : public TBase {
 public:
  using TBase::TBase;

  CReserve* Clone() const override { return new TFrame(static_cast<const TFrame&>(*this)); }
  void ShowPropertiesBar() override { FrameShowStudyToolbar(this); }
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override {
    SaveSettingsOf(static_cast<TFrame&>(*this), bFullPath, strProfile);
  }
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override {
    return LoadSettingsOf(static_cast<TFrame&>(*this), bFullPath, strProfile);
  }
  using TBase::LoadSettings;
  int GetMinWidth() const override { return nMinWidth > 0 ? nMinWidth : TBase::GetMinWidth(); }
  int GetMinHeight() const override { return nMinHeight > 0 ? nMinHeight : TBase::GetMinHeight(); }
};
