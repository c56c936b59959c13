// What the main frame keeps for other programs: the controller's socket and image file, the record of
// an acquisition in progress and the timed information window.
#pragma once

#include <memory>

#include "AcquisitionRefreshing.h"
#include "IpcChannel.h"
#include "SplashInfoDlg.h"

struct TFrameLinks {
  std::unique_ptr<ipc::CIpcServer> pServer;
  std::unique_ptr<ipc::CIpcSection> pSection;
  std::unique_ptr<CAcquisitionRefreshing> pAcquisition;
  std::unique_ptr<CSplashInfoDlg> pTimedInfo;
  // The connection whose request is being handled (0 outside one).
  UINT_PTR nRequestConnection = 0;
};
