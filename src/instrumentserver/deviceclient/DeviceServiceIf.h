// The two RPC interfaces between the client library and the instrument's device service: the
// service's own (called by the client) and the callback interface (served by the client).
#pragma once

#include "RpcPdu.h"

#ifndef KELLANT_API
#define KELLANT_API __attribute__((visibility("default")))
#endif

namespace kellant {

// d1a15800-5da6-11cf-8a43-444553540000 version 1.0
extern KELLANT_API const TRpcSyntaxId kDeviceServiceIf;
enum EDeviceServiceProc : WORD { PROC_OPEN_BIND = 0, PROC_SEND_REQUEST_LIST = 1, PROC_CLOSE_BIND = 2 };

// d8c558c0-5da6-11cf-8a43-444553540000 version 1.0
extern KELLANT_API const TRpcSyntaxId kCallbackIf;
enum ECallbackProc : WORD {
  PROC_OPEN_CALLBACK = 0,
  PROC_DELIVER_REPLY = 1,
  PROC_CLOSE_CALLBACK = 2,
  PROC_DISCARD_REQUEST_LIST = 3
};

// Texts the service names and string bindings may hold; longer ones are malformed calls.
constexpr size_t kMaxRpcText = 1024;

}  // namespace kellant
