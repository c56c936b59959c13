// NDR marshalling and the PDUs: round trips, the exact bytes peers expect, and hostile input.
#include <gtest/gtest.h>

#include <functional>

#include "RpcTransport.h"

namespace {

// Checks NDR stubs and RPC PDUs as byte vectors passed straight from the builders to the readers,
// with no connection between them. Valid data is written, compared at chosen offsets with the wire
// layout, then read back; the offsets matter because a writer and reader sharing one mistake would
// still agree with each other. Hostile input is made by writing inconsistent counts or patching
// bytes of a good PDU, and ExpectStatus then demands one exact status. Stub errors have to surface
// as RPC_X_BAD_STUB_DATA and PDU errors as RPC_S_PROTOCOL_ERROR.
const TRpcSyntaxId kIface = {RpcUuidFromText("12345678-1234-abcd-ef00-0123456789ab"), 1, 0};

void ExpectStatus(RPC_STATUS status, const std::function<void()>& f) {
  try {
    f();
    // ADD_FAILURE records the failure without throwing, so the handler below does not see it and a
    // loop of cases goes on. An exception of another type leaves this function and fails the test.
    ADD_FAILURE() << "no exception";
  } catch (const CRpcException& e) {
    EXPECT_EQ(e.GetStatus(), status) << e.what();
  }
}

}  // namespace

// The string has 6 characters, 7 with the NUL. Its three counts fill offsets 4 to 15 and its text
// 16 to 29, so the next byte lands at 30 and the DWORD after it is aligned to 32.
TEST(Ndr, RoundTripWithAlignment) {
  CNdrWriter w;
  w.U8(7);
  w.WideString(u"d\u00e9vice");  // aligns to 4 after the byte
  w.U8(1);
  w.U32(0xA1B2C3D4);
  const BYTE bytes[] = {1, 2, 3};
  w.ConformantBytes(bytes, 3);
  TRpcContextHandle h;
  h.uuid = kIface.uuid;
  w.ContextHandle(h);
  w.WideString(u"");

  const auto& d = w.Data();
  // the string's counts: maximum and actual with the NUL, offset 0, at offset 4
  EXPECT_EQ(d[4], 7);
  EXPECT_EQ(d[8], 0);
  EXPECT_EQ(d[12], 7);
  EXPECT_EQ(d[16 + 2], 0xE9);  // UTF-16LE

  CNdrReader r(d);
  EXPECT_EQ(r.U8(), 7);
  EXPECT_EQ(r.WideString(16), u"d\u00e9vice");
  EXPECT_EQ(r.U8(), 1);
  EXPECT_EQ(r.U32(), 0xA1B2C3D4u);
  EXPECT_EQ(r.ConformantBytes(3), std::vector<BYTE>({1, 2, 3}));
  EXPECT_EQ(r.ContextHandle(), h);
  // The limit leaves out the NUL: an empty string has an actual count of 1 on the wire and still
  // passes a limit of 0.
  EXPECT_EQ(r.WideString(0), u"");
  // The reader must have skipped the same padding as the writer added, or bytes would be left over
  // here.
  r.ExpectEnd();
}

TEST(Ndr, HostileStubsAreRefused) {
  // Writes the three counts as given, so they can contradict each other and the characters that
  // follow.
  auto strings = [](DWORD nMax, DWORD nOffset, DWORD nActual, std::vector<BYTE> chars) {
    CNdrWriter w;
    w.U32(nMax);
    w.U32(nOffset);
    w.U32(nActual);
    w.Bytes(chars.data(), chars.size());
    return w.Data();
  };
  const std::vector<std::vector<BYTE>> bad = {
      strings(2, 0, 2, {'a', 0}),                    // ends before the NUL
      strings(2, 0, 2, {'a', 0, 'b', 0}),            // no terminating NUL
      strings(3, 1, 2, {'a', 0, 0, 0}),              // offset
      strings(1, 0, 2, {'a', 0, 0, 0}),              // actual above maximum
      strings(0, 0, 0, {}),                          // no NUL at all
      strings(0xFFFFFFFF, 0, 0xFFFFFFFF, {'a', 0}),  // huge count, few bytes
      strings(3, 0, 3, {0, 0, 'a', 0, 0, 0}),        // NUL inside
      {1, 0},                                        // cut inside the counts
  };
  // The limit of 100 is far above the small counts, so those stubs are refused for their own
  // defect and not for their length.
  for (const auto& b : bad) ExpectStatus(RPC_X_BAD_STUB_DATA, [&] { CNdrReader(b).WideString(100); });
  // Well formed, with 4 characters and a NUL, so only the limit of 3 can refuse it.
  const auto longText = strings(5, 0, 5, {'a', 0, 'b', 0, 'c', 0, 'd', 0, 0, 0});
  ExpectStatus(RPC_X_BAD_STUB_DATA, [&] { CNdrReader(longText).WideString(3); });

  // One stub for two refusals: asking for 4 agrees with the count but finds 3 bytes, while asking
  // for 3 has bytes enough but contradicts the count of 4.
  CNdrWriter arr;
  arr.U32(4);
  arr.Bytes("abc", 3);
  ExpectStatus(RPC_X_BAD_STUB_DATA, [&] { CNdrReader(arr.Data()).ConformantBytes(4); });  // short
  ExpectStatus(RPC_X_BAD_STUB_DATA, [&] { CNdrReader(arr.Data()).ConformantBytes(3); });  // mismatch
  CNdrWriter extra;
  extra.U32(1);
  extra.U32(2);
  CNdrReader r(extra.Data());
  r.U32();
  ExpectStatus(RPC_X_BAD_STUB_DATA, [&] { r.ExpectEnd(); });
}

TEST(RpcPdu, BindAndAcknowledgementRoundTrip) {
  TRpcBind bind;
  bind.wMaxXmit = 4280;
  bind.wMaxRecv = 4280;
  bind.contexts.push_back({0, kIface, {kNdrTransferSyntax}});
  const auto pdu = RpcBuildBind(RPC_PDU_BIND, 9, bind);
  ASSERT_EQ(pdu.size(), 72u);  // header 16, 12 fixed, one context of 4 + 20 + 20
  EXPECT_EQ(pdu[0], 5);
  EXPECT_EQ(pdu[2], RPC_PDU_BIND);
  EXPECT_EQ(pdu[3], RPC_PFC_FIRST_FRAG | RPC_PFC_LAST_FRAG);
  EXPECT_EQ(pdu[4], 0x10);
  EXPECT_EQ(pdu[8], 72);
  // the NDR transfer syntax as it appears on every wire
  const BYTE ndr[] = {0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11, 0x9f, 0xe8,
                      0x08, 0x00, 0x2b, 0x10, 0x48, 0x60, 0x02, 0x00, 0x00, 0x00};
  // Offset 52 is the header's 16, the fixed 12, the context's leading 4 and the abstract syntax's
  // 20.
  EXPECT_EQ(0, memcmp(pdu.data() + 52, ndr, 20));
  const TRpcBind back = RpcParseBind(pdu);
  ASSERT_EQ(back.contexts.size(), 1u);
  EXPECT_TRUE(back.contexts[0].abstract == kIface);

  TRpcBindAck ack;
  ack.wMaxXmit = 4280;
  ack.wMaxRecv = 5840;
  ack.strSecondaryAddress = "49152";
  ack.results.push_back({0, 0, kNdrTransferSyntax});
  const auto ackPdu = RpcBuildBindAck(RPC_PDU_BIND_ACK, 9, ack);
  EXPECT_EQ(ackPdu.size() % 4, 0u);
  const TRpcBindAck ackBack = RpcParseBindAck(ackPdu);
  EXPECT_EQ(ackBack.strSecondaryAddress, "49152");
  EXPECT_EQ(ackBack.wMaxRecv, 5840);
  ASSERT_EQ(ackBack.results.size(), 1u);
  EXPECT_TRUE(ackBack.results[0].transfer == kNdrTransferSyntax);
}

TEST(RpcPdu, FragmentsJoinInOrder) {
  TRpcCall call;
  call.type = RPC_PDU_REQUEST;
  call.dwCallId = 3;
  call.wOpnum = 1;
  // The values change from byte to byte and repeat only after 256, so a lost or shifted piece
  // shows when the stubs are compared.
  for (int i = 0; i < 10000; ++i) call.stub.push_back(static_cast<BYTE>(i * 7));
  const auto frags = RpcBuildCallFragments(call, kRpcMinFrag);
  ASSERT_GT(frags.size(), 6u);
  CRpcCallAssembler a;
  for (size_t i = 0; i < frags.size(); ++i) {
    EXPECT_LE(frags[i].size(), kRpcMinFrag);
    // Add returns true only for the fragment that completes the call; Take follows that.
    EXPECT_EQ(a.Add(frags[i]), i + 1 == frags.size());
  }
  const TRpcCall back = a.Take();
  EXPECT_EQ(back.stub, call.stub);
  EXPECT_EQ(back.wOpnum, 1);
  // an empty stub is one fragment, first and last
  call.stub.clear();
  const auto one = RpcBuildCallFragments(call, kRpcMinFrag);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0][3], RPC_PFC_FIRST_FRAG | RPC_PFC_LAST_FRAG);
}

TEST(RpcPdu, HostilePdusAreProtocolErrors) {
  TRpcCall call;
  call.dwCallId = 1;
  // Long enough to need a second fragment, which the cases below use as frags[1].
  call.stub.assign(3000, 1);
  auto frags = RpcBuildCallFragments(call, kRpcMinFrag);
  TRpcBind bind;
  bind.contexts.push_back({0, kIface, {kNdrTransferSyntax}});
  const auto bindPdu = RpcBuildBind(RPC_PDU_BIND, 1, bind);

  struct Case {
    const char* name;
    std::function<void()> f;
  };
  // Takes the PDU by value, so each case damages its own copy. Offsets used: 0 version, 4 data
  // representation, 8 and 9 fragment length (low byte first), 10 authentication length, 12 call
  // id; in a bind, 24 counts the contexts and 30 the first one's transfer syntaxes.
  auto patched = [](std::vector<BYTE> p, size_t at, BYTE v) {
    p[at] = v;
    return p;
  };
  const Case cases[] = {
      {"short header", [&] { RpcParseHeader(frags[0].data(), 10); }},
      {"version 4", [&] { CRpcCallAssembler().Add(patched(frags[0], 0, 4)); }},
      {"big-endian", [&] { CRpcCallAssembler().Add(patched(frags[0], 4, 0x00)); }},
      {"fragment length below header", [&] { CRpcCallAssembler().Add(patched(patched(frags[0], 8, 4), 9, 0)); }},
      {"authentication trailer", [&] { CRpcCallAssembler().Add(patched(frags[0], 10, 8)); }},
      {"length differs", [&] { CRpcCallAssembler().Add(patched(frags[0], 8, BYTE(frags[0][8] + 1))); }},
      {"no first fragment", [&] { CRpcCallAssembler().Add(frags[1]); }},
      {"another call inside",
       [&] {
         CRpcCallAssembler a;
         a.Add(frags[0]);
         // The call being joined has id 1; this fragment claims id 2.
         a.Add(patched(frags[1], 12, 2));
       }},
      {"second first fragment",
       [&] {
         CRpcCallAssembler a;
         a.Add(frags[0]);
         a.Add(frags[0]);
       }},
      {"request without its fixed part",
       [&] {
         // Keeps the 16-byte header and 4 of the request's 8 fixed bytes. The length is patched to
         // 20 to match, so the length check cannot be what refuses it.
         std::vector<BYTE> p(frags[0].begin(), frags[0].begin() + 20);
         p[8] = 20;
         p[9] = 0;
         CRpcCallAssembler().Add(p);
       }},
      {"bind with more contexts than bytes", [&] { RpcParseBind(patched(bindPdu, 24, 200)); }},
      {"bind with more transfer syntaxes than bytes", [&] { RpcParseBind(patched(bindPdu, 30, 9)); }},
      {"ack with address beyond the PDU",
       [&] {
         TRpcBindAck ack;
         ack.results.push_back({});
         // Byte 24 is the low byte of the address length, which now claims 240 bytes in a much
         // shorter PDU.
         RpcParseBindAck(patched(RpcBuildBindAck(RPC_PDU_BIND_ACK, 1, ack), 24, 0xF0));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectStatus(RPC_S_PROTOCOL_ERROR, c.f);
  }

  // a call may not grow past the limit however it is fragmented
  CRpcCallAssembler a;
  // 65535 less 24 bytes of headers is 65511, and the multiple of 8 below that is 65504.
  std::vector<BYTE> big(65504, 0);  // the longest stub one fragment carries
  TRpcCall huge;
  huge.stub = big;
  auto f = RpcBuildCallFragments(huge, 65535);
  ASSERT_EQ(f.size(), 1u);
  // Without the last-fragment flag the call stays open, so Add returns false and more can follow.
  f[0][3] = RPC_PFC_FIRST_FRAG;
  EXPECT_FALSE(a.Add(f[0]));
  f[0][3] = 0;
  ExpectStatus(RPC_S_PROTOCOL_ERROR, [&] {
    // Sends the same middle fragment until the loop's own bytes exceed kRpcMaxStub, even without
    // the first fragment, so a refusal is due by the last pass.
    for (size_t total = 0; total <= kRpcMaxStub; total += big.size()) a.Add(f[0]);
  });
}

TEST(RpcPdu, StringBindings) {
  TRpcStringBinding b;
  ASSERT_EQ(RpcParseStringBinding("ncacn_ip_tcp:host.example[4747]", b), RPC_S_OK);
  EXPECT_EQ(b.strProtseq, "ncacn_ip_tcp");
  EXPECT_EQ(b.strNetworkAddress, "host.example");
  EXPECT_EQ(RpcEndpointPort(b.strEndpoint), 4747);
  EXPECT_EQ(RpcComposeStringBinding(b), "ncacn_ip_tcp:host.example[4747]");
  // An object UUID ends at the @, the network address may be empty, and endpoint= is taken out of
  // the options, leaving only opt.
  ASSERT_EQ(RpcParseStringBinding("0f0e0d0c-0000-0000-0000-000000000000@ncalrpc:[endpoint=99,opt]", b), RPC_S_OK);
  EXPECT_EQ(b.strObjectUuid, "0f0e0d0c-0000-0000-0000-000000000000");
  EXPECT_EQ(b.strOptions, "opt");
  EXPECT_EQ(RpcEndpointPort(b.strEndpoint), 99);
  for (const char* bad : {"", ":host", "ncacn_ip_tcp:host[1", "ncacn_ip_tcp:ho]st"})
    EXPECT_NE(RpcParseStringBinding(bad, b), RPC_S_OK) << bad;
  // 0 is the failure result, so port 0 itself is not usable. Cut to 16 bits, 123456 would pass for
  // port 57920.
  for (const char* bad : {"", "0", "65536", "12a", "123456"}) EXPECT_EQ(RpcEndpointPort(bad), 0) << bad;
}
