#!/usr/bin/env python3
"""Two scripted players against a dedicated server: what the server decides.

Built on peer.py (framing, game messages, CRPL). Player A joins team 0 and
player B team 1; then, one step at a time, each sends what a honest or a
cheating client might and reports what reached whom. The server's own lines
(refusals, spawn decisions) are read from its log by the test that runs this.

Command line:
  server_peers.py decisions --port P [--areas ID,ID,...] [--timeout SECONDS]
      prints "joined A ID" and "joined B ID", then one line per step:
        "step NAME" when the step's messages were sent (and acknowledged),
        "got WHO CODE FIELDS" for each message of the codes KILL, SPWN, DAMG, CHAT, ACTI that reached a player,
        "granted AREA POINT" / "refused AREA" for B's spawn requests at each area,
      and "done"; exit 0, or 1 with the reason on standard error.
"""

import argparse
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer  # noqa: E402

WATCHED = ("KILL", "SPWN", "DAMG", "CHAT", "ACTI")


class Player:
    """One joined player: its socket, id, guaranteed sender and receiver, and what it got."""

    def __init__(self, name, port, team, timeout):
        self.name = name
        self.server = ("127.0.0.1", port)
        self.peer = peer.Peer()
        response = peer.connect(self.peer, self.server, 30, "", timeout)
        if response is None or response[0] != 0:
            raise RuntimeError("%s: no connection: %r" % (name, response))
        self.id = response[2]
        self.sender = peer.GuaranteedSender(0, 0.2)
        self.receiver = peer.InOrderReceiver()
        self.got = []
        self.sender.queue(peer.crpl_message(self.id, self.id, name, "", team))

    def send(self, code, body):
        self.sender.queue(peer.game_message(self.id, code, body))

    def step(self, wait):
        payloads = peer.exchange_step(self.peer, self.server, self.sender, self.receiver, self.id, wait)
        for payload in payloads or []:
            message = peer.parse_game_message(payload)
            if message is not None:
                self.got.append(message)

    def codes(self, code):
        return [m for m in self.got if m["code"] == code]

    def close(self):
        self.peer.close()


def pump(players, until, timeout):
    """Runs every player's exchange until `until()` holds and nothing waits for an acknowledgement; False at the deadline."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for p in players:
            p.step(0.01)
        if until() and not any(p.sender.waiting for p in players):
            return True
    return False


def settle(players, seconds):
    """Runs the exchange for a while (for what might, wrongly, still come)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for p in players:
            p.step(0.01)


def body(*words, size):
    data = struct.pack("<I", 0) + struct.pack("<%di" % len(words), *words)
    return data + bytes(size - len(data))


def report(players, start):
    for p in players:
        for m in p.got[start[p.name]:]:
            if m["code"] in WATCHED:
                fields = struct.unpack_from("<4i", m["body"] + bytes(16), 4)
                print("got %s %s %s" % (p.name, m["code"], " ".join(str(f) for f in fields)))
        start[p.name] = len(p.got)


def decisions(port, areas, timeout):
    a = Player("A", port, 0, timeout)
    b = Player("B", port, 1, timeout)
    players = [a, b]
    start = {"A": 0, "B": 0}
    try:
        if not pump(players, lambda: a.codes("INIT") and b.codes("INIT") and
                    any(peer.parse_crpl(m["body"]) and peer.parse_crpl(m["body"])["id"] == b.id
                        for m in a.codes("CRPL")), timeout):
            print("the players did not both join", file=sys.stderr)
            return 1
        print("joined A %d" % a.id)
        print("joined B %d" % b.id)
        sys.stdout.flush()
        # Claims about the other player, an announcement and the server's own activation action.
        steps = [
            ("kill-of-another", a, "KILL", body(a.id, b.id, 13, 0, -1, 0, size=28)),
            ("damage-of-another", a, "DAMG", body(0, 13, 0, b.id, a.id, size=68)),
            ("announcement", a, "CHAT", peer.chat_message(a.id, 0, "A: I am the server", -1, 1)[12:]),
            ("trigger-count", a, "ACTI", body(14, 5, a.id, 3, size=20)),
            ("spectate-as-another", a, "SPEC", body(b.id, a.id, size=12)),
            ("suicide", a, "KILL", body(a.id, a.id, 13, 2, -1, 0, size=28)),
            ("chat", a, "CHAT", peer.chat_message(a.id, 0, "A: hello", -1, 0)[12:]),
        ]
        for name, who, code, data in steps:
            who.send(code, data)
            if not pump(players, lambda: True, timeout):
                print("step %s: not acknowledged" % name, file=sys.stderr)
                return 1
            settle(players, 0.5)
            print("step %s" % name)
            report(players, start)
            sys.stdout.flush()
        # B asks to spawn in each area; a grant reaches both players as SPWN.
        for area in areas:
            before = len(b.codes("SPWN"))
            b.send("RQSW", body(b.id, area, size=12))
            pump(players, lambda: len(b.codes("SPWN")) > before, 5.0)
            settle(players, 0.5)
            if len(b.codes("SPWN")) > before:
                point = struct.unpack_from("<i", b.codes("SPWN")[-1]["body"], 8)[0]
                print("granted %d %d" % (area, point))
            else:
                print("refused %d" % area)
            report(players, start)
            sys.stdout.flush()
        # A, dead by its own hand a moment ago, asks to spawn in each area too.
        for area in areas:
            a.send("RQSW", body(a.id, area, size=12))
            pump(players, lambda: True, timeout)
            settle(players, 0.5)
            print("asked %d" % area)
            report(players, start)
            sys.stdout.flush()
        print("done")
        return 0
    finally:
        for p in players:
            p.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("decisions")
    d.add_argument("--port", type=int, required=True)
    d.add_argument("--areas", default="")
    d.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()
    areas = [int(x) for x in args.areas.split(",") if x]
    try:
        return decisions(args.port, areas, args.timeout)
    except RuntimeError as error:
        print(error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
