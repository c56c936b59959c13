// The PDUs of connection-oriented DCE RPC version 5.0: header, bind, bind_ack, bind_nak, request,
// response and fault, fragmentation of long stubs and their reassembly. Parsing never trusts a
// length from the wire: each is checked against the bytes of the PDU before use.
#pragma once

#include <string>
#include <vector>

#include "Ndr.h"

enum ERpcPduType : BYTE {
  RPC_PDU_REQUEST = 0,
  RPC_PDU_RESPONSE = 2,
  RPC_PDU_FAULT = 3,
  RPC_PDU_BIND = 11,
  RPC_PDU_BIND_ACK = 12,
  RPC_PDU_BIND_NAK = 13,
  RPC_PDU_ALTER_CONTEXT = 14,
  RPC_PDU_ALTER_CONTEXT_RESP = 15,
  RPC_PDU_SHUTDOWN = 17,
  RPC_PDU_CO_CANCEL = 18,
  RPC_PDU_ORPHANED = 19,
};

constexpr BYTE RPC_PFC_FIRST_FRAG = 0x01;
constexpr BYTE RPC_PFC_LAST_FRAG = 0x02;
constexpr BYTE RPC_PFC_OBJECT_UUID = 0x80;

constexpr size_t kRpcHeaderSize = 16;
// What we offer and accept for one fragment; the protocol's minimum that every peer must take.
constexpr WORD kRpcMaxFrag = 5840;
constexpr WORD kRpcMinFrag = 1432;
// The longest stub one call may carry once its fragments are joined.
constexpr size_t kRpcMaxStub = 64u << 20;

struct TRpcSyntaxId {
  GUID uuid;
  WORD wMajor;
  WORD wMinor;
};
bool operator==(const TRpcSyntaxId& a, const TRpcSyntaxId& b);
extern const TRpcSyntaxId kNdrTransferSyntax;  // 8a885d04-1ceb-11c9-9fe8-08002b104860 version 2.0

struct TRpcPduHeader {
  BYTE type = 0;
  BYTE flags = 0;
  WORD wFragLength = 0;
  WORD wAuthLength = 0;
  DWORD dwCallId = 0;
};

// Checks version 5.0, the data representation we speak (little-endian, ASCII, IEEE), a fragment
// length that at least holds the header, and no authentication trailer (we negotiate none).
TRpcPduHeader RpcParseHeader(const BYTE* p, size_t n);

struct TRpcBindContext {
  WORD wContextId = 0;
  TRpcSyntaxId abstract{};
  std::vector<TRpcSyntaxId> transfer;
};
struct TRpcBind {
  WORD wMaxXmit = 0;
  WORD wMaxRecv = 0;
  DWORD dwAssocGroup = 0;
  std::vector<TRpcBindContext> contexts;
};
struct TRpcBindResult {
  WORD wResult = 0;  // 0 acceptance, 2 provider rejection
  WORD wReason = 0;  // 1 abstract syntax not supported, 2 transfer syntaxes not supported
  TRpcSyntaxId transfer{};
};
struct TRpcBindAck {
  WORD wMaxXmit = 0;
  WORD wMaxRecv = 0;
  DWORD dwAssocGroup = 0;
  std::string strSecondaryAddress;
  std::vector<TRpcBindResult> results;
};

// A call as it travels: the request's opnum (0 in a response), its presentation context and stub.
struct TRpcCall {
  BYTE type = RPC_PDU_REQUEST;
  DWORD dwCallId = 0;
  WORD wContextId = 0;
  WORD wOpnum = 0;
  DWORD dwFaultStatus = 0;  // of a fault
  std::vector<BYTE> stub;
};

std::vector<BYTE> RpcBuildBind(BYTE type, DWORD callId, const TRpcBind& bind);
TRpcBind RpcParseBind(const std::vector<BYTE>& pdu);
std::vector<BYTE> RpcBuildBindAck(BYTE type, DWORD callId, const TRpcBindAck& ack);
TRpcBindAck RpcParseBindAck(const std::vector<BYTE>& pdu);
std::vector<BYTE> RpcBuildBindNak(DWORD callId, WORD wReason);
// The fragments of a request or response whose PDUs are at most wMaxFrag bytes long.
std::vector<std::vector<BYTE>> RpcBuildCallFragments(const TRpcCall& call, WORD wMaxFrag);
std::vector<BYTE> RpcBuildFault(DWORD callId, WORD wContextId, DWORD dwStatus);

// Joins the fragments of one request or response (or takes a fault), refusing a fragment of
// another call, a first fragment out of place and stubs longer than kRpcMaxStub.
class CRpcCallAssembler {
 public:
  // TRUE when the call is complete; then Take() hands it over and the assembler starts afresh.
  bool Add(const std::vector<BYTE>& pdu);
  TRpcCall Take();
  bool InProgress() const { return m_bStarted; }

 private:
  bool m_bStarted = false;
  bool m_bDone = false;
  TRpcCall m_Call;
};
