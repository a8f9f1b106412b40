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

Game-message half:
  game_message(sender, code, body, sequence)  the payload of a data or guaranteed packet
  parse_game_message(payload)                 its fields, or None
  chat_message(sender, time, text, team)      a 272-byte CHAT message
  GuaranteedSender                            numbers, resends and acknowledgement bookkeeping
  echo_exchange(...)                          guaranteed messages through a server that sends them back

Session half:
  server_info_request()                 an empty server-info request packet
  parse_server_info(payload)            the fields of a server-info reply (a u16 size, then the session record)
  query(peer, server, ...)              requests the server info until a reply comes
  crpl_message(...), parse_crpl(body)   the create-player message (224 bytes with the code)
  parse_depl(body), parse_init(body)    the destroy-player and game-settings messages
  join(...)                             connects, announces a player with CRPL and waits for INIT

Command line:
  peer.py info --port P [--timeout SECONDS]
      asks a server on 127.0.0.1:P for its server info; prints "datagram D", "payload N", "size S", then one
      "FIELD VALUE" line per field of the session record (names as session_lines gives them),
      or "no answer" and exits 1
  peer.py connect --port P [--map M] [--password TEXT] [--count N]
      sends N connect requests from one socket, one after the other; prints "response CODE ID" for each
  peer.py join --port P --name NAME [--map M] [--password TEXT] [--team T] [--timeout SECONDS] [--again]
      connects, sends CRPL for NAME and waits for INIT; prints "response CODE ID", then "init" and the
      session record's lines from INIT, then "codes" with the codes of the guaranteed messages received;
      with --again one more connect request from the same socket follows ("again CODE ID"),
      and the player is announced again under the new id
  peer.py echo --port P [--count N] [--loss PERCENT] [--seed S] [--resend MS] [--timeout SECONDS]
      connects to a server on 127.0.0.1:P, sends N guaranteed CHAT messages and waits until each came back
      once and in order, dropping PERCENT of the datagrams it sends and of those it receives; prints
      "connected ID", then "echoed N", "sent S", "resent R", "dropped D", and exits 0 (1 on failure)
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


# --- Game messages ----------------------------------------------------------------------
# The payload of a data or guaranteed packet, all fields little-endian:
# 0 sender id u32; 4 sequence i32 (-1 for guaranteed messages, else the per
# (sender, destination) counter from 0); 8 code: four letters as a 32-bit value
# whose most significant byte is the first letter, so the wire holds them in
# reverse ("LPRC" for CRPL); 12 body. A whole message is at most 8192 bytes.
MESSAGE_MAX = 8192
MESSAGE_PREFIX = 8
SEQUENCE_GUARANTEED = -1
# Lengths of the fixed-size codes, counting code and body.
CODE_LENGTHS = {
    "CRPL": 224, "DEPL": 16, "INIT": 216, "DAMG": 72, "KILL": 32, "SPWN": 16, "SPEC": 16, "RQSW": 16,
    "PICK": 20, "RQPU": 20, "DROP": 72, "RQDR": 72, "ACTI": 24, "OBJT": 20, "EQUI": 24, "TSCR": 48,
    "CHAT": 272, "SETT": 88, "PING": 8, "PONG": 12, "BOMB": 136, "UPGR": 56,
}


def code_bytes(code):
    """A four-letter code as it stands on the wire (reversed)."""
    raw = code.encode("ascii")
    if len(raw) != 4:
        raise ValueError("a code has four letters: %r" % code)
    return raw[::-1]


def game_message(sender, code, body=b"", sequence=SEQUENCE_GUARANTEED):
    """A game message: sender id, sequence, the code and its body."""
    data = struct.pack("<Ii", sender, sequence) + code_bytes(code) + bytes(body)
    if len(data) > MESSAGE_MAX:
        raise ValueError("a game message is at most %d bytes" % MESSAGE_MAX)
    return data


def parse_game_message(payload):
    """sender, sequence, code (first letter first) and body of a game message, or None when too short."""
    if len(payload) < 12:
        return None
    sender, sequence = struct.unpack_from("<Ii", payload, 0)
    return {"sender": sender, "sequence": sequence, "code": payload[8:12][::-1].decode("latin-1"),
            "body": payload[12:]}


def chat_message(sender, time_ms, text, team=-1, notice=0):
    """CHAT, 272 bytes with the code: 4 time, 8 text (256 bytes, at most 255
    characters and a terminator), 264 team (-1 everyone), 268 notice flag, 269 three zero bytes."""
    raw = text.encode("latin-1")[:255]
    body = struct.pack("<I", time_ms & 0xFFFFFFFF) + raw + bytes(256 - len(raw)) + struct.pack("<i", team)
    body += bytes([notice, 0, 0, 0])
    message = game_message(sender, "CHAT", body)
    assert len(message) - MESSAGE_PREFIX == CODE_LENGTHS["CHAT"]
    return message


def chat_text(message):
    """The text of a parsed CHAT message."""
    return message["body"][4:260].split(b"\0", 1)[0].decode("latin-1")


class GuaranteedSender:
    """Guaranteed packets to one destination: numbers from 1, each resent every
    `resend` seconds until the acknowledgement with its number and index comes.
    Only numbers below the lowest unacknowledged one + `window` are in flight,
    so that the receiver never has to hold more early packets than it may."""

    def __init__(self, destination, resend, window=32):
        self.destination = destination
        self.resend = resend
        self.window = window
        self.next_number = 1
        self.waiting = {}  # number -> [payload, last send time]
        self.sent = 0
        self.resent = 0

    def queue(self, payload):
        self.waiting[self.next_number] = [payload, None]
        self.next_number += 1

    def due(self, now):
        """The frames to send now."""
        frames = []
        if not self.waiting:
            return frames
        limit = min(self.waiting) + self.window
        for number, entry in sorted(self.waiting.items()):
            if number >= limit:
                break
            if entry[1] is None or now - entry[1] >= self.resend:
                if entry[1] is not None:
                    self.resent += 1
                self.sent += 1
                entry[1] = now
                frames.append(frame(GUARANTEED, entry[0], number, self.destination))
        return frames

    def acknowledge(self, number, index):
        if index == self.destination:
            self.waiting.pop(number, None)


class LossyPeer(Peer):
    """A peer that drops a share of what it sends and of what it receives, from its own seeded generator."""

    def __init__(self, loss_percent, seed, port=0):
        super().__init__(port)
        self.loss = loss_percent
        self.state = seed & 0xFFFFFFFF or 1
        self.dropped = 0

    def _lose(self):
        # xorshift32: the peer's own draws, independent of the engine's generator
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        if x % 100 < self.loss:
            self.dropped += 1
            return True
        return False

    def send(self, data, address):
        if not self._lose():
            super().send(data, address)

    def receive(self, timeout):
        while True:
            got = super().receive(timeout)
            if got is None or not self._lose():
                return got
            timeout = 0


class InOrderReceiver:
    """Guaranteed packets from one sender: their payloads handed on once each, in number order from 1."""

    def __init__(self):
        self.expected = 1  # the next number to hand on
        self.held = {}     # early numbers -> payload

    def take(self, number, payload):
        """The payloads that are in order now that this packet came (a repeat gives none)."""
        if number >= self.expected:
            self.held[number] = payload
        ready = []
        while self.expected in self.held:
            ready.append(self.held.pop(self.expected))
            self.expected += 1
        return ready


def exchange_step(peer, server, sender, receiver, my_id, wait):
    """Sends what the sender has due, then handles at most one datagram from
    the server within `wait` seconds: an acknowledgement settles a sent
    packet, a guaranteed packet to my_id is acknowledged and goes to the
    receiver. The payloads now in order, or None for a guaranteed packet to
    another id."""
    for data in sender.due(time.monotonic()):
        peer.send(data, server)
    got = peer.receive(wait)
    packet = parse(got[0]) if got is not None and got[1] == server else None
    if packet is None:
        return []
    if packet["type"] == ACK:
        sender.acknowledge(packet["number"], packet["index"])
    elif packet["type"] == GUARANTEED:
        if packet["index"] != my_id:
            return None
        peer.send(ack_frame(packet["number"], packet["index"]), server)
        return receiver.take(packet["number"], packet["payload"])
    return []


def connect(peer, server, map_id=7, password="", timeout=30.0, retry=0.2):
    """Sends connect requests until a response comes (they are not resent by
    the transport); (code, clock, id) or None at the deadline."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        peer.send(connect_frame(map_id, password), server)
        packet = peer.receive_packet(retry, CONNECTIONRESPONSE)
        if packet is not None and packet["source"] == server:
            return parse_response(packet["payload"])
    return None


def echo_exchange(port, count, loss, seed, resend, timeout, out=sys.stdout):
    """Connects, sends `count` guaranteed CHAT messages numbered in their text
    and checks that each comes back once and in order; 0 on success."""
    server = ("127.0.0.1", port)
    peer = LossyPeer(loss, seed)
    try:
        response = connect(peer, server, timeout=timeout)
        if response is None or response[0] != 0:
            print("no connection: %r" % (response,), file=sys.stderr)
            return 1
        my_id = response[2]
        print("connected %d" % my_id, file=out)
        sender = GuaranteedSender(0, resend)
        for i in range(count):
            sender.queue(chat_message(my_id, 0, "message %d" % i))
        receiver = InOrderReceiver()
        echoed = []
        deadline = time.monotonic() + timeout
        while len(echoed) < count:
            if time.monotonic() > deadline:
                print("timed out with %d of %d echoed" % (len(echoed), count), file=sys.stderr)
                return 1
            payloads = exchange_step(peer, server, sender, receiver, my_id, resend / 2)
            if payloads is None:
                print("guaranteed packet for another id", file=sys.stderr)
                return 1
            for payload in payloads:
                message = parse_game_message(payload)
                echoed.append(chat_text(message) if message and message["code"] == "CHAT" else None)
        wanted = ["message %d" % i for i in range(count)]
        if echoed != wanted:
            first = next(i for i in range(count) if echoed[i] != wanted[i])
            print("echo %d is %r, expected %r" % (first, echoed[first], wanted[first]), file=sys.stderr)
            return 1
        # Let the last acknowledgements reach the server, so that it does not resend forever.
        end = time.monotonic() + 4 * resend
        while sender.waiting and time.monotonic() < end:
            exchange_step(peer, server, sender, receiver, my_id, resend / 2)
        print("echoed %d" % len(echoed), file=out)
        print("sent %d" % sender.sent, file=out)
        print("resent %d" % sender.resent, file=out)
        print("dropped %d" % peer.dropped, file=out)
        return 0
    finally:
        peer.close()


# --- Sessions and joining ------------------------------------------------------------
# The session record a server announces (204 bytes, little-endian): the name
# of each field, its offset and its form ("text N": N bytes ending in NUL
# within them; "u8"/"i32": one number; "8 x u8"/"8 x i32": eight of them).
SESSION_INFO_SIZE = 204
SESSION_FIELDS = [
    ("name", 0, "text", 64), ("version", 64, "text", 10), ("map", 76, "i32", 1), ("password", 80, "u8", 1),
    ("players", 81, "u8", 1), ("maxplayers", 82, "u8", 1), ("objective", 83, "u8", 1),
    ("score1", 84, "u8", 1), ("score2", 85, "u8", 1), ("joining", 86, "u8", 1),
    ("results", 87, "u8", 8), ("times", 96, "i32", 8), ("round", 128, "u8", 1), ("roundlimit", 129, "u8", 1),
    ("scorelimit", 130, "u8", 1), ("missionfield", 132, "i32", 1), ("missionstart", 136, "i32", 1),
    ("objtime", 140, "i32", 1), ("missionend", 144, "i32", 1), ("warmup", 148, "i32", 1),
    ("mapend", 152, "i32", 1), ("timelimit", 156, "i32", 1), ("spawnarea", 160, "i32", 1),
    ("spawntimer", 164, "i32", 1), ("spawncost", 168, "i32", 1), ("medipacksale", 172, "u8", 1),
    ("teamdamage", 173, "u8", 1), ("autobalance", 174, "u8", 1), ("specmode", 176, "i32", 1),
    ("servertime", 180, "i32", 1), ("autokick", 184, "i32", 1), ("bombrepostime", 188, "i32", 1),
    ("forcefirstspec", 192, "u8", 1), ("spawnsafetimer", 196, "i32", 1), ("allowsniperrifles", 200, "u8", 1),
]


def _text(raw):
    """A fixed-width text up to its first NUL, or None when it has none within its width."""
    end = raw.find(b"\0")
    return None if end < 0 else raw[:end].decode("latin-1")


def parse_session_info(record):
    """The fields of a 204-byte session record as a dict (texts as str, numbers as int, lists for the eight)."""
    if len(record) != SESSION_INFO_SIZE:
        return None
    fields = {}
    for name, offset, form, count in SESSION_FIELDS:
        if form == "text":
            fields[name] = _text(record[offset:offset + count])
        else:
            fmt = "<%d%s" % (count, "B" if form == "u8" else "i")
            values = list(struct.unpack_from(fmt, record, offset))
            fields[name] = values if count > 1 else values[0]
    return fields


def session_lines(fields, skip=()):
    """One "NAME VALUE" line per field; the eight-entry fields as eight space-separated numbers."""
    lines = []
    for name, _, form, count in SESSION_FIELDS:
        if name in skip:
            continue
        value = fields[name]
        if isinstance(value, list):
            value = " ".join(str(v) for v in value)
        lines.append("%s %s" % (name, value))
    return lines


def server_info_request():
    """A server-info request: an empty payload."""
    return frame(SERVERINFOREQUEST)


def parse_server_info(payload):
    """(size field, record bytes, fields) of a server-info reply payload, or None when it is shorter than its size."""
    if len(payload) < 2:
        return None
    (size,) = struct.unpack_from("<H", payload, 0)
    record = payload[2:2 + size]
    if len(record) != size:
        return None
    return size, record, parse_session_info(record)


def query(peer, server, timeout=30.0, retry=0.5):
    """Sends server-info requests until a reply comes from the server; the reply packet, or None at the deadline."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        peer.send(server_info_request(), server)
        packet = peer.receive_packet(retry, SERVERINFO)
        if packet is not None and packet["source"] == server:
            return packet
    return None


# CRPL, create player: with the code, 224 bytes: 4 time, 8 client id, 12 team,
# 16 eight zero bytes, 24 current weapon (-1 none), 28 thirteen weapon ids
# (-1 empty), 80 thirteen ammo counts, 132 view factor (f32), 136 dead flag,
# 137 new-player flag, 138 two zero bytes, 140 bandwidth, 144 name (64), 208
# model name (16).
CRPL_SLOTS = 13


def _fixed(text, width):
    raw = text.encode("latin-1")[:width - 1]
    return raw + bytes(width - len(raw))


def crpl_message(sender, client_id, name, model, team=-1, bandwidth=0, time_ms=0, dead=1, new_player=1):
    """A new player's CRPL: no weapons, tan(pi/4) as view factor."""
    body = struct.pack("<Iii", time_ms & 0xFFFFFFFF, client_id, team) + bytes(8) + struct.pack("<i", -1)
    body += struct.pack("<%di" % CRPL_SLOTS, *([-1] * CRPL_SLOTS)) + struct.pack("<%di" % CRPL_SLOTS, *([0] * CRPL_SLOTS))
    body += struct.pack("<f", 1.0) + bytes([dead, new_player, 0, 0]) + struct.pack("<i", bandwidth)
    body += _fixed(name, 64) + _fixed(model, 16)
    message = game_message(sender, "CRPL", body)
    assert len(message) - MESSAGE_PREFIX == CODE_LENGTHS["CRPL"]
    return message


def parse_crpl(body):
    """The fields of a CRPL body (after the code), or None when it is not 220 bytes."""
    if len(body) != CODE_LENGTHS["CRPL"] - 4:
        return None
    time_ms, client_id, team = struct.unpack_from("<Iii", body, 0)
    (current,) = struct.unpack_from("<i", body, 20)
    weapons = list(struct.unpack_from("<%di" % CRPL_SLOTS, body, 24))
    ammo = list(struct.unpack_from("<%di" % CRPL_SLOTS, body, 76))
    (view,) = struct.unpack_from("<f", body, 128)
    (bandwidth,) = struct.unpack_from("<i", body, 136)
    return {"time": time_ms, "id": client_id, "team": team, "current": current, "weapons": weapons, "ammo": ammo,
            "view": view, "dead": body[132], "new": body[133], "bandwidth": bandwidth,
            "name": _text(body[140:204]), "model": _text(body[204:220])}


def parse_depl(body):
    """DEPL (16 bytes with the code): time, client id, reason byte; None when the length differs."""
    if len(body) != CODE_LENGTHS["DEPL"] - 4:
        return None
    time_ms, client_id = struct.unpack_from("<Ii", body, 0)
    return {"time": time_ms, "id": client_id, "reason": body[8]}


def parse_init(body):
    """INIT (216 bytes with the code): time, a word not read, the session record; its fields or None."""
    if len(body) != CODE_LENGTHS["INIT"] - 4:
        return None
    return parse_session_info(body[8:])


def join(port, name, map_id, password, team=-1, timeout=30.0, again=False, out=sys.stdout):
    """Connects, announces the player with CRPL and acknowledges the server's
    guaranteed messages until INIT has come; with `again`, then sends one
    more connect request from the same socket and announces the player again
    under the id it gets. 0 on success."""
    server = ("127.0.0.1", port)
    peer = Peer()
    try:
        response = connect(peer, server, map_id, password, timeout)
        if response is None:
            print("no response", file=out)
            return 1
        print("response %d %d" % (response[0], response[2]), file=out)
        if response[0] != 0:
            return 1
        my_id = response[2]
        sender = GuaranteedSender(0, 0.2)
        sender.queue(crpl_message(my_id, my_id, name, "", team))
        receiver = InOrderReceiver()
        codes = []
        init = None
        deadline = time.monotonic() + timeout
        while init is None or sender.waiting:
            if time.monotonic() > deadline:
                print("timed out; codes %s" % " ".join(codes), file=out)
                return 1
            for payload in exchange_step(peer, server, sender, receiver, my_id, 0.1) or []:
                message = parse_game_message(payload)
                if message is None:
                    continue
                codes.append(message["code"])
                if message["code"] == "INIT":
                    init = parse_init(message["body"])
                    if init is None:
                        print("INIT of %d bytes" % (len(message["body"]) + 4), file=out)
                        return 1
        print("init", file=out)
        for line in session_lines(init):
            print(line, file=out)
        print("codes %s" % " ".join(codes), file=out)
        if again:
            response = connect(peer, server, map_id, password, timeout)
            if response is None:
                print("again none", file=out)
                return 1
            print("again %d %d" % (response[0], response[2]), file=out)
            if response[0] != 0:
                return 1
            # The restarted game announces its player under the new id, as
            # a game that joins does; it holds its room from then on.
            again_id = response[2]
            sender = GuaranteedSender(0, 0.2)
            sender.queue(crpl_message(again_id, again_id, name, "", team))
            receiver = InOrderReceiver()
            deadline = time.monotonic() + timeout
            while sender.waiting:
                if time.monotonic() > deadline:
                    print("again timed out", file=out)
                    return 1
                exchange_step(peer, server, sender, receiver, again_id, 0.1)
        return 0
    finally:
        peer.close()


def info(port, timeout, out=sys.stdout):
    peer = Peer()
    try:
        packet = query(peer, ("127.0.0.1", port), timeout)
        if packet is None:
            print("no answer", file=out)
            return 1
        reply = parse_server_info(packet["payload"])
        print("datagram %d" % packet["size"], file=out)
        print("payload %d" % len(packet["payload"]), file=out)
        if reply is None:
            return 1
        print("size %d" % reply[0], file=out)
        if reply[2] is None:
            return 1
        for line in session_lines(reply[2]):
            print(line, file=out)
        return 0
    finally:
        peer.close()


def connect_repeatedly(port, map_id, password, count, out=sys.stdout):
    peer = Peer()
    try:
        for _ in range(count):
            response = connect(peer, ("127.0.0.1", port), map_id, password, 30.0)
            if response is None:
                print("no response", file=out)
                return 1
            print("response %d %d" % (response[0], response[2]), file=out)
        return 0
    finally:
        peer.close()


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
    e = sub.add_parser("echo")
    e.add_argument("--port", type=int, required=True)
    e.add_argument("--count", type=int, default=1000)
    e.add_argument("--loss", type=int, default=0)
    e.add_argument("--seed", type=int, default=1)
    e.add_argument("--resend", type=int, default=20, help="ms between resends of an unacknowledged packet")
    e.add_argument("--timeout", type=float, default=120.0)
    i = sub.add_parser("info")
    i.add_argument("--port", type=int, required=True)
    i.add_argument("--timeout", type=float, default=30.0)
    n = sub.add_parser("connect")
    n.add_argument("--port", type=int, required=True)
    n.add_argument("--map", type=int, default=30)
    n.add_argument("--password", default="")
    n.add_argument("--count", type=int, default=1)
    j = sub.add_parser("join")
    j.add_argument("--port", type=int, required=True)
    j.add_argument("--name", required=True)
    j.add_argument("--map", type=int, default=30)
    j.add_argument("--password", default="")
    j.add_argument("--team", type=int, default=-1)
    j.add_argument("--timeout", type=float, default=30.0)
    j.add_argument("--again", action="store_true")
    args = parser.parse_args()
    if args.command == "info":
        return info(args.port, args.timeout)
    if args.command == "connect":
        return connect_repeatedly(args.port, args.map, args.password, args.count)
    if args.command == "join":
        return join(args.port, args.name, args.map, args.password, args.team, args.timeout, args.again)
    if args.command == "echo":
        return echo_exchange(args.port, args.count, args.loss, args.seed, args.resend / 1000.0, args.timeout)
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
