// Status codes of the RPC run time and the one exception its layer throws.
#pragma once

#include <stdexcept>

#include "Rpc.h"

#define RPC_S_INVALID_STRING_BINDING 1700
#define RPC_S_PROTSEQ_NOT_SUPPORTED 1703
#define RPC_S_INVALID_ENDPOINT_FORMAT 1706
#define RPC_S_ALREADY_LISTENING 1713
#define RPC_S_UNKNOWN_IF 1717
#define RPC_S_CANT_CREATE_ENDPOINT 1720
#define RPC_S_OUT_OF_RESOURCES 1721
#define RPC_S_SERVER_UNAVAILABLE 1722
#define RPC_S_CALL_FAILED 1726
#define RPC_S_CALL_FAILED_DNE 1727
#define RPC_S_PROTOCOL_ERROR 1728
#define RPC_S_PROCNUM_OUT_OF_RANGE 1745
#define RPC_S_NAME_SERVICE_UNAVAILABLE 1762
#define RPC_X_BAD_STUB_DATA 1783
#define RPC_S_NO_MORE_BINDINGS 1806
#define RPC_X_SS_CONTEXT_MISMATCH 6

// Fault statuses on the wire (the connection-oriented protocol's own numbers).
#define NCA_S_OP_RNG_ERROR 0x1C010002u
#define NCA_S_UNK_IF 0x1C010003u
#define NCA_S_PROTO_ERROR 0x1C01000Bu
#define NCA_S_FAULT_CONTEXT_MISMATCH 0x1C00001Au
#define NCA_S_FAULT_NDR 0x000006F7u
#define NCA_S_FAULT_ACCESS_DENIED 0x00000005u

// A transport, protocol or stub failure, or a fault the peer returned (IsFault()).
class CRpcException : public std::runtime_error {
 public:
  CRpcException(RPC_STATUS status, const char* what, bool bFault = false)
      : std::runtime_error(what), m_Status(status), m_bFault(bFault) {}
  RPC_STATUS GetStatus() const { return m_Status; }
  bool IsFault() const { return m_bFault; }

 private:
  RPC_STATUS m_Status;
  bool m_bFault;
};

[[noreturn]] inline void RpcThrow(RPC_STATUS status, const char* what) { throw CRpcException(status, what); }
