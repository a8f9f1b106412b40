#!/usr/bin/env python3
"""Hostile peers against a dedicated server on 127.0.0.1: what an attacker
on the network might send, and what an honest player then still gets.

Built on peer.py and server_peers.py. The server's own account (its log) is
read by the test that runs this; the script prints what came back over the wire.

Command line:
  hostile_peers.py squat --port P [--count N] [--timeout SECONDS]
      N connect requests from N sockets that never announce a player, then an
      honest player that connects until it is admitted and joins: prints
      "squatters N answered A" (how many got an id), "refused CODE" for each
      refusal the honest player got, "joined ID" and "init"; exit 1 when it never joins.
  hostile_peers.py rcon --port P --password TEXT [--count N] [--timeout SECONDS]
      a joined player sends N rcon requests with wrong passwords, then the right one:
      "answers N wrong W" and "right ANSWER".
  hostile_peers.py consoled --port P --password TEXT [--count N] [--ports K] [--host H] [--timeout SECONDS]
      N wrong Consoled passwords from K source ports of 127.0.0.H, then the
      right one from a fresh port of that IP: "answered A" (datagrams that came back to
      the guesses) and "granted yes|no".
  hostile_peers.py unknown --port P [--count N]
      N data packets from a source the server does not know, then a server-info
      request until it is answered (so that the server has read them all): "sent N".
  hostile_peers.py texts --port P [--timeout SECONDS]
      joins as a player whose name holds an escape sequence and sends a chat
      line with escape bytes, a carriage return and a line feed; "sent" once
      the chat was acknowledged.
  hostile_peers.py listflood --port P [--count N] [--hosts H]
      N "\\status\\" queries from one socket, then one from each of H source IPs
      (127.0.0.2 ...): "one ANSWERED", "many ANSWERED BYTES".
"""

import argparse
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer  # noqa: E402
import server_peers  # noqa: E402

MAP = 30


class Joiner(server_peers.Player):
    """A player that connects until admitted (reporting each refusal), then announces itself."""

    def __init__(self, name, port, team, timeout):  # noqa: super().__init__ connects once only
        self.name = name
        self.server = ("127.0.0.1", port)
        self.peer = peer.Peer()
        self.refusals = []
        deadline = time.monotonic() + timeout
        response = None
        while time.monotonic() < deadline:
            response = peer.connect(self.peer, self.server, MAP, "", 1.0)
            if response is not None and response[0] == 0:
                break
            if response is not None:
                self.refusals.append(response[0])
                time.sleep(0.2)
        if response is None or response[0] != 0:
            raise RuntimeError("%s: never admitted: %r" % (name, self.refusals))
        self.id = response[2]
        self.sender = peer.GuaranteedSender(0, 0.2)
        self.receiver = peer.InOrderReceiver()
        self.got = []
        self.sender.queue(peer.crpl_message(self.id, self.id, name, "", team))


def squat(port, count, timeout):
    server = ("127.0.0.1", port)
    squatters = [peer.Peer() for _ in range(count)]
    for s in squatters:
        s.send(peer.connect_frame(MAP, ""), server)
    answered = 0
    for s in squatters:
        packet = s.receive_packet(0.2, peer.CONNECTIONRESPONSE)
        if packet is not None:
            response = peer.parse_response(packet["payload"])
            answered += response is not None and response[0] == 0
    print("squatters %d answered %d" % (count, answered))
    sys.stdout.flush()
    try:
        honest = Joiner("Honest", port, 0, timeout)
    except RuntimeError as error:
        print(error, file=sys.stderr)
        return 1
    finally:
        for s in squatters:
            s.close()
    for code in honest.refusals:
        print("refused %d" % code)
    print("joined %d" % honest.id)
    ok = server_peers.pump([honest], lambda: honest.codes("INIT"), timeout)
    honest.close()
    if not ok:
        print("no INIT", file=sys.stderr)
        return 1
    print("init")
    return 0


def rcon(port, password, count, timeout):
    import admin_peers  # noqa: E402
    a = Joiner("Guesser", port, 0, timeout)
    try:
        if not server_peers.pump([a], lambda: a.codes("INIT"), timeout):
            print("no INIT", file=sys.stderr)
            return 1
        start = len(a.got)
        for i in range(count):
            a.send("LIST", admin_peers.list_request(a.id, 'rcon("%04d")' % i))

        def answers():
            return [b[52:92].split(b"\0")[0].decode("latin-1") for b in admin_peers.lists(a, 12, start)]
        server_peers.pump([a], lambda: len(answers()) >= count, timeout)
        got = answers()
        print("answers %d wrong %d" % (len(got), sum(1 for t in got if t == "Wrong password")))
        start = len(a.got)
        a.send("LIST", admin_peers.list_request(a.id, 'rcon("%s")' % password))
        if not server_peers.pump([a], lambda: answers(), timeout):
            print("no answer to the right password", file=sys.stderr)
            return 1
        print("right %s" % answers()[-1])
        return 0
    finally:
        a.close()


def consoled(port, password, count, ports, host, timeout):
    server = ("127.0.0.1", port)
    socks = []
    for _ in range(ports):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.%d" % host, 0))
        socks.append(s)
    for i in range(count):
        socks[i % ports].sendto(b"/guess%04d\n" % i, server)
    # The guesses are answered in the server's next steps, however late those
    # come on a loaded machine; then no more answers come.
    answered, _ = drain(socks, timeout if count > 0 else 0.5)
    print("answered %d" % answered)
    fresh = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    fresh.bind(("127.0.0.%d" % host, 0))
    fresh.settimeout(0.1)
    fresh.sendto(("/%s\n" % password).encode("latin-1"), server)
    granted = False
    # An address with no guesses behind it waits for its grant as long as the
    # server may take; one that guessed is expected to get nothing, which two
    # seconds of silence show.
    deadline = time.monotonic() + (timeout if count == 0 else 2.0)
    while time.monotonic() < deadline:
        try:
            data = fresh.recv(65536)
        except socket.timeout:
            continue
        if b"Access granted" in data:
            granted = True
            break
    print("granted %s" % ("yes" if granted else "no"))
    for s in socks + [fresh]:
        s.close()
    return 0


def server_backlog(port):
    """Bytes waiting unread in the receive buffers of the UDP sockets bound to the port, from the
    kernel's socket table."""
    waiting = 0
    with open("/proc/net/udp") as table:
        for line in table.read().splitlines()[1:]:
            fields = line.split()
            if int(fields[1].split(":")[1], 16) == port:
                waiting += int(fields[4].split(":")[1], 16)
    return waiting


def unknown(port, count, timeout):
    server = ("127.0.0.1", port)
    stranger = peer.Peer()
    data = peer.frame(peer.DATA, peer.game_message(5, "CHAT", bytes(8)), 0, 0)
    deadline = time.monotonic() + timeout
    for i in range(count):
        stranger.send(data, server)
        # The server's socket buffer is not the limit under test: each batch
        # waits until the server has read what was sent before it.
        if i % 500 == 499:
            while server_backlog(port) > 0 and time.monotonic() < deadline:
                time.sleep(0.001)
    if peer.query(stranger, server, timeout) is None:
        print("no answer to the info request", file=sys.stderr)
        return 1
    print("sent %d" % count)
    stranger.close()
    return 0


def texts(port, timeout):
    a = Joiner("Esc\x1b[2JName", port, 0, timeout)
    try:
        if not server_peers.pump([a], lambda: a.codes("INIT"), timeout):
            print("no INIT", file=sys.stderr)
            return 1
        a.sender.queue(peer.chat_message(a.id, 0, "hi\x1b[31m red\r\nforged line\x07"))
        if not server_peers.pump([a], lambda: True, timeout):
            print("the chat was not acknowledged", file=sys.stderr)
            return 1
        print("sent")
        return 0
    finally:
        a.close()


def listflood(port, count, hosts):
    server = ("127.0.0.1", port)
    one = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    one.bind(("127.0.0.1", 0))
    for _ in range(count):
        one.sendto(b"\\status\\", server)
    answered = drain([one])
    print("one %d" % answered[0])
    many = []
    for h in range(hosts):
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind(("127.0.0.%d" % (2 + h), 0))
        many.append(s)
    for s in many:
        for _ in range(4):
            s.sendto(b"\\status\\", server)
    got, size = drain(many)
    print("many %d %d" % (got, size))
    for s in many + [one]:
        s.close()
    return 0


def drain(socks, first_wait=0.5):
    """Datagrams and bytes that come back until the sockets are quiet for half a second
    (the first may take first_wait seconds, for a server slowed by a loaded machine)."""
    got = 0
    size = 0
    quiet_until = time.monotonic() + first_wait
    for s in socks:
        s.setblocking(False)
    while time.monotonic() < quiet_until:
        for s in socks:
            try:
                while True:
                    data = s.recv(65536)
                    got += 1
                    size += len(data)
                    quiet_until = time.monotonic() + 0.5
            except BlockingIOError:
                pass
        time.sleep(0.01)
    return got, size


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("squat", "rcon", "consoled", "unknown", "texts", "listflood"):
        p = sub.add_parser(name)
        p.add_argument("--port", type=int, required=True)
        p.add_argument("--timeout", type=float, default=60.0)
        p.add_argument("--count", type=int, default={"squat": 32, "rcon": 2000, "consoled": 300, "unknown": 20000,
                                                      "texts": 0, "listflood": 200}[name])
        p.add_argument("--password", default="")
        p.add_argument("--ports", type=int, default=150)
        p.add_argument("--hosts", type=int, default=64)
        p.add_argument("--host", type=int, default=1)
    args = parser.parse_args()
    if args.command == "squat":
        return squat(args.port, args.count, args.timeout)
    if args.command == "rcon":
        return rcon(args.port, args.password, args.count, args.timeout)
    if args.command == "consoled":
        return consoled(args.port, args.password, args.count, args.ports, args.host, args.timeout)
    if args.command == "unknown":
        return unknown(args.port, args.count, args.timeout)
    if args.command == "texts":
        return texts(args.port, args.timeout)
    return listflood(args.port, args.count, args.hosts)


if __name__ == "__main__":
    sys.exit(main())
