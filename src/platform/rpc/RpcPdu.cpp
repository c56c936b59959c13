/*
 * Builds and parses the PDUs of a connection. A builder writes the common header with a zero
 * length, appends its body and lets Finish fill in the length. The bind parsers check the type,
 * then ParseBody checks the header and hands their lambda a reader placed just after it. Long
 * stubs are cut by RpcBuildCallFragments and joined by CRpcCallAssembler, which takes PDUs through
 * Add until that returns true and is then emptied with Take.
 */
#include "RpcPdu.h"

#include <algorithm>

// Built during static initialisation, so static initialisers in other source files must not depend
// on it.
const TRpcSyntaxId kNdrTransferSyntax = {RpcUuidFromText("8a885d04-1ceb-11c9-9fe8-08002b104860"), 2, 0};

bool operator==(const TRpcSyntaxId& a, const TRpcSyntaxId& b) {
  return RpcUuidEqual(a.uuid, b.uuid) && a.wMajor == b.wMajor && a.wMinor == b.wMinor;
}

namespace {

[[noreturn]] void ProtocolError(const char* what) { RpcThrow(RPC_S_PROTOCOL_ERROR, what); }

// Runs a parse over NDR-style readers and reports a short PDU as a protocol error.
template <class F>
auto ParseBody(const std::vector<BYTE>& pdu, BYTE expected, F&& f) {
  const TRpcPduHeader h = RpcParseHeader(pdu.data(), pdu.size());
  if (h.type != expected) ProtocolError("unexpected PDU type");
  // The vector must hold exactly one fragment, with nothing missing and nothing after it.
  if (h.wFragLength != pdu.size()) ProtocolError("fragment length differs from the PDU");
  try {
    CNdrReader r(pdu.data(), pdu.size());
    BYTE skip[kRpcHeaderSize];
    // The reader starts at the header, not the body, so alignment counts from the start of the PDU
    // as it does in the builders.
    r.Bytes(skip, kRpcHeaderSize);
    return f(r);
  } catch (const CRpcException& e) {
    // Only the reader's short-read status is translated; protocol errors raised inside f pass
    // through unchanged.
    if (e.GetStatus() == RPC_X_BAD_STUB_DATA) ProtocolError("PDU ends inside its body");
    throw;
  }
}

void WriteHeader(CNdrWriter& w, BYTE type, BYTE flags, DWORD callId) {
  const BYTE head[8] = {5, 0, type, flags, 0x10, 0, 0, 0};
  w.Bytes(head, 8);
  w.U16(0);  // fragment length, patched by Finish
  w.U16(0);
  w.U32(callId);
}

std::vector<BYTE> Finish(CNdrWriter& w) {
  auto& d = w.Data();
  // The length goes in low byte first: 1432 (0x0598) becomes 98 05. The field has 16 bits, so a
  // PDU must stay below 65536 bytes.
  d[8] = static_cast<BYTE>(d.size());
  d[9] = static_cast<BYTE>(d.size() >> 8);
  return d;
}

void WriteSyntax(CNdrWriter& w, const TRpcSyntaxId& s) {
  w.Uuid(s.uuid);
  w.U16(s.wMajor);
  w.U16(s.wMinor);
}

TRpcSyntaxId ReadSyntax(CNdrReader& r) {
  TRpcSyntaxId s;
  s.uuid = r.Uuid();
  s.wMajor = r.U16();
  s.wMinor = r.U16();
  return s;
}

}  // namespace

TRpcPduHeader RpcParseHeader(const BYTE* p, size_t n) {
  if (n < kRpcHeaderSize) ProtocolError("PDU shorter than its header");
  // Minor versions 0 and 1 are both accepted, though WriteHeader sends 0.
  if (p[0] != 5 || p[1] > 1) ProtocolError("not a version 5 PDU");
  if (p[4] != 0x10 || p[5] != 0) ProtocolError("data representation other than little-endian ASCII IEEE");
  TRpcPduHeader h;
  h.type = p[2];
  h.flags = p[3];
  h.wFragLength = static_cast<WORD>(p[8] | (p[9] << 8));
  h.wAuthLength = static_cast<WORD>(p[10] | (p[11] << 8));
  h.dwCallId = DWORD(p[12]) | (DWORD(p[13]) << 8) | (DWORD(p[14]) << 16) | (DWORD(p[15]) << 24);
  if (h.wFragLength < kRpcHeaderSize) ProtocolError("fragment length shorter than the header");
  // With no trailer, the body reaches to the end of the fragment; the assembler relies on this
  // when it takes the rest of a PDU as stub.
  if (h.wAuthLength != 0) ProtocolError("authentication was not negotiated");
  return h;
}

std::vector<BYTE> RpcBuildBind(BYTE type, DWORD callId, const TRpcBind& bind) {
  CNdrWriter w;
  WriteHeader(w, type, RPC_PFC_FIRST_FRAG | RPC_PFC_LAST_FRAG, callId);
  w.U16(bind.wMaxXmit);
  w.U16(bind.wMaxRecv);
  w.U32(bind.dwAssocGroup);
  // The numbers of contexts and of transfer syntaxes each travel in one byte, so the caller must
  // keep both to 255 or fewer.
  w.U8(static_cast<BYTE>(bind.contexts.size()));
  w.U8(0);
  w.U16(0);
  for (const auto& c : bind.contexts) {
    w.U16(c.wContextId);
    w.U8(static_cast<BYTE>(c.transfer.size()));
    w.U8(0);
    WriteSyntax(w, c.abstract);
    for (const auto& t : c.transfer) WriteSyntax(w, t);
  }
  return Finish(w);
}

TRpcBind RpcParseBind(const std::vector<BYTE>& pdu) {
  // The type is read before the header is checked, hence the size test. A PDU too short to have
  // one counts as 0, a request, and is refused below.
  const BYTE type = pdu.size() > 2 ? pdu[2] : 0;
  if (type != RPC_PDU_BIND && type != RPC_PDU_ALTER_CONTEXT) ProtocolError("not a bind");
  return ParseBody(pdu, type, [](CNdrReader& r) {
    TRpcBind b;
    b.wMaxXmit = r.U16();
    b.wMaxRecv = r.U16();
    b.dwAssocGroup = r.U32();
    const BYTE nContexts = r.U8();
    // These three reserved bytes must be consumed to keep the reader in step with RpcBuildBind.
    r.U8();
    r.U16();
    for (BYTE i = 0; i < nContexts; ++i) {
      TRpcBindContext c;
      c.wContextId = r.U16();
      const BYTE nTransfer = r.U8();
      r.U8();
      c.abstract = ReadSyntax(r);
      // Each entry consumes bytes, so a false count soon ends in a short read.
      for (BYTE t = 0; t < nTransfer; ++t) c.transfer.push_back(ReadSyntax(r));
      b.contexts.push_back(std::move(c));
    }
    return b;
  });
}

std::vector<BYTE> RpcBuildBindAck(BYTE type, DWORD callId, const TRpcBindAck& ack) {
  CNdrWriter w;
  WriteHeader(w, type, RPC_PFC_FIRST_FRAG | RPC_PFC_LAST_FRAG, callId);
  w.U16(ack.wMaxXmit);
  w.U16(ack.wMaxRecv);
  w.U32(ack.dwAssocGroup);
  if (ack.strSecondaryAddress.empty()) {
    w.U16(0);
  } else {
    // The length includes the NUL: "135" is sent as 4, whereas an empty address is sent as 0 with
    // no NUL.
    w.U16(static_cast<WORD>(ack.strSecondaryAddress.size() + 1));
    w.Bytes(ack.strSecondaryAddress.c_str(), ack.strSecondaryAddress.size() + 1);
  }
  // The address has any length, so the result list must be realigned: "135" ends at offset 30 and
  // the list starts at 32.
  w.Align(4);
  w.U8(static_cast<BYTE>(ack.results.size()));
  w.U8(0);
  w.U16(0);
  for (const auto& res : ack.results) {
    w.U16(res.wResult);
    w.U16(res.wReason);
    WriteSyntax(w, res.transfer);
  }
  return Finish(w);
}

TRpcBindAck RpcParseBindAck(const std::vector<BYTE>& pdu) {
  const BYTE type = pdu.size() > 2 ? pdu[2] : 0;
  if (type != RPC_PDU_BIND_ACK && type != RPC_PDU_ALTER_CONTEXT_RESP) ProtocolError("not a bind acknowledgement");
  return ParseBody(pdu, type, [](CNdrReader& r) {
    TRpcBindAck a;
    a.wMaxXmit = r.U16();
    a.wMaxRecv = r.U16();
    a.dwAssocGroup = r.U32();
    const WORD nAddr = r.U16();
    // Checked before the string is allocated to the length claimed.
    if (nAddr > r.Remaining()) ProtocolError("secondary address beyond the PDU");
    std::string addr(nAddr, '\0');
    r.Bytes(addr.data(), nAddr);
    // Drops the NUL that the length counts; an address sent without one is accepted as it is.
    if (!addr.empty() && addr.back() == '\0') addr.pop_back();
    a.strSecondaryAddress = addr;
    r.Align(4);
    const BYTE nResults = r.U8();
    r.U8();
    r.U16();
    for (BYTE i = 0; i < nResults; ++i) {
      TRpcBindResult res;
      res.wResult = r.U16();
      res.wReason = r.U16();
      res.transfer = ReadSyntax(r);
      a.results.push_back(res);
    }
    return a;
  });
}

std::vector<BYTE> RpcBuildBindNak(DWORD callId, WORD wReason) {
  CNdrWriter w;
  WriteHeader(w, RPC_PDU_BIND_NAK, RPC_PFC_FIRST_FRAG | RPC_PFC_LAST_FRAG, callId);
  w.U16(wReason);
  w.U8(1);  // one protocol version supported: 5.0
  w.U8(5);
  w.U8(0);
  w.Align(4);
  return Finish(w);
}

std::vector<std::vector<BYTE>> RpcBuildCallFragments(const TRpcCall& call, WORD wMaxFrag) {
  const size_t nBody = kRpcHeaderSize + 8;  // header, allocation hint, context id and opnum (or count)
  // Stub pieces are multiples of 8, so NDR alignment carries across fragments: a limit of 1435
  // leaves 1411 bytes, rounded down to 1408. Limits below 32 count as 32, so a piece is never
  // empty while stub remains and the loop advances.
  const size_t nChunk = std::max<size_t>(8, (std::max<size_t>(wMaxFrag, nBody + 8) - nBody) & ~size_t(7));
  std::vector<std::vector<BYTE>> out;
  size_t pos = 0;
  // The body runs at least once, so an empty stub still yields one PDU, flagged both first and
  // last.
  do {
    const size_t n = std::min(nChunk, call.stub.size() - pos);
    BYTE flags = 0;
    if (pos == 0) flags |= RPC_PFC_FIRST_FRAG;
    if (pos + n == call.stub.size()) flags |= RPC_PFC_LAST_FRAG;
    CNdrWriter w;
    WriteHeader(w, call.type, flags, call.dwCallId);
    // The hint is what remains, this fragment included: 10000 bytes at a limit of 5840 go as 5816
    // with hint 10000, then 4184 with hint 4184.
    w.U32(static_cast<DWORD>(call.stub.size() - pos));
    w.U16(call.wContextId);
    if (call.type == RPC_PDU_REQUEST) {
      w.U16(call.wOpnum);
    } else {
      w.U8(0);  // cancel count
      w.U8(0);
    }
    w.Bytes(call.stub.data() + pos, n);
    out.push_back(Finish(w));
    pos += n;
  } while (pos < call.stub.size());
  return out;
}

std::vector<BYTE> RpcBuildFault(DWORD callId, WORD wContextId, DWORD dwStatus) {
  CNdrWriter w;
  WriteHeader(w, RPC_PDU_FAULT, RPC_PFC_FIRST_FRAG | RPC_PFC_LAST_FRAG, callId);
  w.U32(0);
  w.U16(wContextId);
  w.U8(0);
  w.U8(0);
  // The status lands at offset 24, where Add reads it, and the four bytes after it complete the 32
  // that Add requires of a fault.
  w.U32(dwStatus);
  w.U32(0);
  return Finish(w);
}

// ---- reassembly ------------------------------------------------------------------------------------

bool CRpcCallAssembler::Add(const std::vector<BYTE>& pdu) {
  const TRpcPduHeader h = RpcParseHeader(pdu.data(), pdu.size());
  if (h.wFragLength != pdu.size()) ProtocolError("fragment length differs from the PDU");
  if (h.type != RPC_PDU_REQUEST && h.type != RPC_PDU_RESPONSE && h.type != RPC_PDU_FAULT)
    ProtocolError("not a call PDU");
  const bool bFirst = h.flags & RPC_PFC_FIRST_FRAG;
  if (m_bStarted) {
    // Until the last fragment arrives, call id and type must match the first one, so calls cannot
    // interleave.
    if (bFirst || h.dwCallId != m_Call.dwCallId || h.type != m_Call.type)
      ProtocolError("fragment of another call inside a call");
  } else {
    if (!bFirst) ProtocolError("call begins without its first fragment");
    // Starts from a clean call, because Take leaves m_Call moved from and a fault leaves its
    // status behind.
    m_Call = TRpcCall();
    m_Call.type = h.type;
    m_Call.dwCallId = h.dwCallId;
  }
  // The stub starts at 24, or at 40 in a request that carries an object UUID, which is skipped and
  // not kept. A fault's fixed part is 32 bytes.
  size_t nHead = kRpcHeaderSize + 8;
  if (h.type == RPC_PDU_REQUEST && (h.flags & RPC_PFC_OBJECT_UUID)) nHead += 16;
  if (h.type == RPC_PDU_FAULT) nHead += 8;
  // Covers the fixed offsets read below and keeps pdu.size() - nHead from wrapping.
  if (pdu.size() < nHead) ProtocolError("call PDU shorter than its fixed part");
  const WORD wContext = static_cast<WORD>(pdu[20] | (pdu[21] << 8));
  if (m_bStarted && wContext != m_Call.wContextId) ProtocolError("fragment of another context");
  m_Call.wContextId = wContext;
  if (h.type == RPC_PDU_REQUEST) {
    const WORD wOpnum = static_cast<WORD>(pdu[22] | (pdu[23] << 8));
    if (m_bStarted && wOpnum != m_Call.wOpnum) ProtocolError("fragment of another operation");
    m_Call.wOpnum = wOpnum;
  }
  if (h.type == RPC_PDU_FAULT) {
    m_Call.dwFaultStatus = DWORD(pdu[24]) | (DWORD(pdu[25]) << 8) | (DWORD(pdu[26]) << 16) | (DWORD(pdu[27]) << 24);
    // A fault is complete in one PDU, whatever its last-fragment flag says, and its stub stays
    // empty.
    m_bStarted = false;
    m_bDone = true;
    return true;
  }
  // Tested before the insert, so the joined stub never exceeds the limit; exactly kRpcMaxStub
  // bytes are still accepted.
  if (m_Call.stub.size() + (pdu.size() - nHead) > kRpcMaxStub) ProtocolError("call longer than the run time accepts");
  // The allocation hint is not used: the stub grows only by bytes that have arrived.
  m_Call.stub.insert(m_Call.stub.end(), pdu.begin() + static_cast<long>(nHead), pdu.end());
  m_bStarted = !(h.flags & RPC_PFC_LAST_FRAG);
  m_bDone = !m_bStarted;
  return m_bDone;
}

TRpcCall CRpcCallAssembler::Take() {
  // Call this only after Add has returned true; earlier it would move away a call still being
  // joined.
  m_bDone = false;
  return std::move(m_Call);
}
