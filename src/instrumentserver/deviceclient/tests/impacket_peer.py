#!/usr/bin/python3
# An independent peer for the wire checks of the device client's tests, built on impacket's own
# DCE RPC and NDR code. Modes:
#   decode-openbind HEX           decode an OpenBind request stub, print its fields
#   callback PORT COOKIE HEX      call the client's callback interface: a refused OpenCallback with
#                                 another cookie, then OpenCallback, DeliverReply(HEX), CloseCallback
#   idle-binds PORT N SECONDS STEP
#                                 bind N connections to the callback interface without a cookie,
#                                 print "bound=K" (the binds that got an answer); make a refused
#                                 OpenCallback on each open one, print "first=K" (the refusals of that
#                                 round); then go on with one every STEP seconds until the client has
#                                 closed them all or SECONDS have passed; print "open=K" (connections
#                                 the client has not closed) and "refused=some|none"
import sys
import time

from impacket.dcerpc.v5 import transport
from impacket.dcerpc.v5.dtypes import LONG, ULONG, WSTR
from impacket.dcerpc.v5.ndr import NDRCALL, NDRSTRUCT, NDRUniConformantArray
from impacket.dcerpc.v5.rpcrt import DCERPCException
from impacket.uuid import uuidtup_to_bin

CALLBACK_IF = uuidtup_to_bin(('d8c558c0-5da6-11cf-8a43-444553540000', '1.0'))


class CONTEXT_HANDLE(NDRSTRUCT):
    structure = (('Data', '20s=b""'),)

    def getAlignment(self):
        return 4


class BYTE_ARRAY(NDRUniConformantArray):
    item = 'c'


class OpenBind(NDRCALL):
    opnum = 0
    structure = (('BindCookie', ULONG), ('ServiceName', WSTR), ('CallbackBinding', WSTR), ('Slave', WSTR))


class OpenCallback(NDRCALL):
    opnum = 0
    structure = (('BindCookie', ULONG),)


class OpenCallbackResponse(NDRCALL):
    structure = (('Context', CONTEXT_HANDLE), ('ErrorCode', LONG))


class DeliverReply(NDRCALL):
    opnum = 1
    structure = (('Context', CONTEXT_HANDLE), ('Count', ULONG), ('Bytes', BYTE_ARRAY))


class DeliverReplyResponse(NDRCALL):
    structure = ()


class CloseCallback(NDRCALL):
    opnum = 2
    structure = (('Context', CONTEXT_HANDLE),)


class CloseCallbackResponse(NDRCALL):
    structure = (('Context', CONTEXT_HANDLE),)


def text(w):
    return w.rstrip('\x00')


def decode_openbind(hexstub):
    r = OpenBind(bytes.fromhex(hexstub))
    print('%d|%s|%s|%s' % (r['BindCookie'], text(r['ServiceName']), text(r['CallbackBinding']), text(r['Slave'])))


def callback(port, cookie, hexreply):
    rpc = transport.DCERPCTransportFactory('ncacn_ip_tcp:127.0.0.1[%d]' % port)
    dce = rpc.get_dce_rpc()
    dce.connect()
    dce.bind(CALLBACK_IF)
    req = OpenCallback()
    req['BindCookie'] = (cookie + 1) & 0xFFFFFFFF
    try:
        dce.request(req, checkError=False)
        print('stranger=accepted')
    except DCERPCException as e:
        print('stranger=%s' % str(e))
    req['BindCookie'] = cookie
    resp = dce.request(req, checkError=False)
    ctx = resp['Context']  # a structure of one field reads as its bytes
    print('open=%d context=%s' % (resp['ErrorCode'], 'null' if ctx == b'\x00' * 20 else 'set'))
    data = bytes.fromhex(hexreply)
    rep = DeliverReply()
    h = CONTEXT_HANDLE()
    h['Data'] = ctx
    rep['Context'] = h
    rep['Count'] = len(data)
    rep['Bytes'] = data
    dce.request(rep, checkError=False)
    print('delivered')
    close = CloseCallback()
    close['Context'] = h
    resp = dce.request(close, checkError=False)
    print('closed=%s' % ('null' if resp['Context'] == b'\x00' * 20 else 'set'))
    dce.disconnect()


def recv_or_fail(self, forceRecv=0, count=0):
    # impacket's own TCP receive reads an ended stream for ever; this peer expects its connections
    # to be closed under it
    sock = self.get_socket()
    buffer = b''
    while True:
        chunk = sock.recv((count - len(buffer)) if count else 8192)
        if not chunk:
            raise ConnectionError('closed by the client')
        buffer += chunk
        if not count or len(buffer) >= count:
            return buffer


def idle_binds(port, n, seconds, step):
    transport.TCPTransport.recv = recv_or_fail
    conns = []
    for _ in range(n):
        try:
            rpc = transport.DCERPCTransportFactory('ncacn_ip_tcp:127.0.0.1[%d]' % port)
            dce = rpc.get_dce_rpc()
            dce.connect()
            dce.bind(CALLBACK_IF)
            conns.append(dce)
        except Exception:
            pass
    print('bound=%d' % len(conns), flush=True)
    req = OpenCallback()
    req['BindCookie'] = 0
    refused = 0

    def call_each():
        n = 0
        for dce in list(conns):
            try:
                dce.request(req, checkError=False)
            except Exception as e:
                if 'access_denied' in str(e):
                    n += 1
                else:
                    conns.remove(dce)  # closed by the client
        return n

    # The first round tells the test that refused calls reach open bindings; it then shortens the
    # idle limit, and the calls go on until the client has closed every binding.
    first = call_each()
    refused += first
    print('first=%d' % first, flush=True)
    end = time.time() + seconds
    while conns and time.time() < end:
        time.sleep(step)
        refused += call_each()
    print('open=%d' % len(conns))
    print('refused=%s' % ('some' if refused else 'none'))

if __name__ == '__main__':
    if sys.argv[1] == 'decode-openbind':
        decode_openbind(sys.argv[2])
    elif sys.argv[1] == 'callback':
        callback(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
    elif sys.argv[1] == 'idle-binds':
        idle_binds(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]))
