#!/usr/bin/env python3
"""A test peer of the game protocol, written from the wire tables alone.

It frames and parses network packets without the engine's code, so that a
test comparing the two checks the engine against the protocol rather than
against itself. Standard library only.

Framing half (this part):
  frame(type, payload, number, index)  the bytes of one packet
  checksum(payload)                    low 16 bits of the byte sum
  parse(datagram)                      one packet per datagram (a reply), or None
  Peer                                 a UDP socket on 127.0.0.1 sending and receiving packets

Command line:
  peer.py frame --type T [--number N] [--index I] [--payload HEX]
      prints "length L" and "frame HEX" as tessavoor-tool netpacket does
  peer.py check-tool TOOL
      checks tessavoor-tool netpacket against this framing and scanning; exit 0 when they agree
"""

import argparse
import os
import select
import socket
import struct
import subprocess
import sys
import tempfile
import time

# --- Packet frame ---------------------------------------------------------------------
# offset 0: DE AD BE EF; 4: number u32 LE; 8: index u32 LE; 12: checksum u16 BE;
# 14: payload length u16 BE; 16: type u8; 17: 3 pad bytes (zeros); 20: payload;
# 20 + n: BA DE AB EE.
START_MARKER = bytes([0xDE, 0xAD, 0xBE, 0xEF])
END_MARKER = bytes([0xBA, 0xDE, 0xAB, 0xEE])
HEADER_SIZE = 20
OVERHEAD = 24

CLIENTCONNECT = 0
CONNECTIONRESPONSE = 1
DATA = 2
GUARANTEED = 3
ACK = 4
SERVERINFOREQUEST = 5
SERVERINFO = 6
QUIT = 7
CONSOLE = 8


def checksum(payload):
    """The low 16 bits of the sum of the payload bytes taken as unsigned values."""
    return sum(payload) & 0xFFFF


def frame(ptype, payload=b"", number=0, index=0):
    """One packet's bytes; unset fields are zeros."""
    payload = bytes(payload)
    return (START_MARKER + struct.pack("<II", number, index) + struct.pack(">HH", checksum(payload), len(payload))
            + bytes([ptype, 0, 0, 0]) + payload + END_MARKER)


def parse(datagram):
    """The packet of a datagram holding exactly one, as a dict (type, number,
    index, checksum, payload), or None when it is not one valid packet."""
    if len(datagram) < OVERHEAD or datagram[:4] != START_MARKER or datagram[-4:] != END_MARKER:
        return None
    number, index = struct.unpack_from("<II", datagram, 4)
    check, length = struct.unpack_from(">HH", datagram, 12)
    if length > len(datagram) - OVERHEAD:
        return None
    payload = datagram[HEADER_SIZE:HEADER_SIZE + length]
    if checksum(payload) != check:
        return None
    return {"type": datagram[16], "number": number, "index": index, "checksum": check, "payload": payload,
            "pad": datagram[17:20], "size": len(datagram)}


def ack_frame(number, index):
    """An acknowledgement: 20 zero payload bytes, number and index of the acknowledged packet."""
    return frame(ACK, bytes(20), number, index)


def connect_frame(map_id, password):
    """A connect request: map id (i32 LE) and the password in 16 bytes, zero-padded."""
    pw = password.encode("latin-1")[:16]
    return frame(CLIENTCONNECT, struct.pack("<i", map_id) + pw + bytes(16 - len(pw)))


def parse_response(payload):
    """A connection response payload: (code, server clock, network id)."""
    if len(payload) != 12:
        return None
    clock, nid = struct.unpack_from("<Ii", payload, 4)
    return payload[0], clock, nid


class Peer:
    """A UDP socket on 127.0.0.1 (port 0: a free one) sending and receiving packets."""

    def __init__(self, port=0):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.address = self.sock.getsockname()

    def send(self, data, address):
        self.sock.sendto(data, address)

    def receive(self, timeout):
        """(bytes, source) of the next datagram, or None when none came within timeout seconds."""
        ready, _, _ = select.select([self.sock], [], [], timeout)
        if not ready:
            return None
        return self.sock.recvfrom(65536)

    def receive_packet(self, timeout, want=None):
        """The next valid packet (of type `want` when given) as parse() gives it, with "source"; None at the deadline."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            got = self.receive(left)
            if got is None:
                return None
            packet = parse(got[0])
            if packet is not None and (want is None or packet["type"] == want):
                packet["source"] = got[1]
                return packet

    def close(self):
        self.sock.close()


# --- Checking the tool ----------------------------------------------------------------

def _tool(tool, *args):
    run = subprocess.run([tool, "netpacket", *args], capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        raise AssertionError("netpacket %s failed (%d): %s" % (" ".join(args), run.returncode, run.stderr))
    return run.stdout.splitlines()


def _check(condition, message, failures):
    if not condition:
        failures.append(message)


def check_tool(tool):
    """Runs netpacket for frames and scans and compares with this file's framing; the list of disagreements."""
    failures = []
    cases = [
        # (type, number, index, payload)
        (SERVERINFOREQUEST, 0, 0, b""),
        (GUARANTEED, 7, 3, bytes([0xFF]) * 300),
    ]
    for ptype, number, index, payload in cases:
        lines = _tool(tool, "--type", str(ptype), "--number", str(number), "--index", str(index),
                      *(["--payload", payload.hex()] if payload else []))
        want = frame(ptype, payload, number, index)
        _check(lines == ["length %d" % len(want), "frame %s" % want.hex().upper()],
               "type %d: tool printed %r, peer frames %s" % (ptype, lines, want.hex().upper()), failures)
    # One scanner over three datagrams: two packets in the first, bytes before
    # a start marker, a packet split over the second and third.
    first = frame(DATA, b"abc", 1, 2) + b"junk" + frame(GUARANTEED, b"", 5, 6)
    split = frame(SERVERINFO, bytes(range(40)), 9, 10)
    with tempfile.TemporaryDirectory() as folder:
        names = []
        for i, data in enumerate([first, b"\x00\x01" + split[:30], split[30:]]):
            name = os.path.join(folder, "d%d.bin" % i)
            with open(name, "wb") as out:
                out.write(data)
            names.append(name)
        lines = _tool(tool, "--scan", *names)
    want = ["packet type 2 number 1 index 2 length 3", "packet type 3 number 5 index 6 length 0",
            "packet type 6 number 9 index 10 length 40", "packets 3"]
    _check(lines == want, "scan printed %r, expected %r" % (lines, want), failures)
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    f = sub.add_parser("frame")
    f.add_argument("--type", type=int, required=True)
    f.add_argument("--number", type=int, default=0)
    f.add_argument("--index", type=int, default=0)
    f.add_argument("--payload", default="")
    c = sub.add_parser("check-tool")
    c.add_argument("tool")
    args = parser.parse_args()
    if args.command == "frame":
        data = frame(args.type, bytes.fromhex(args.payload), args.number, args.index)
        print("length %d" % len(data))
        print("frame %s" % data.hex().upper())
        return 0
    failures = check_tool(args.tool)
    for failure in failures:
        print(failure, file=sys.stderr)
    print("checked" if not failures else "failed")
    return 0 if not failures else 1


if __name__ == "__main__":
    sys.exit(main())
