#!/usr/bin/env python3
"""Scripted players that strain a dedicated server's guaranteed queues.

Built on peer.py. Three players join: A floods CHAT, B stays alive (it
sends a data packet every 100 ms) but never acknowledges a guaranteed
packet after its INIT, and C plays honestly and counts what reaches it.

Command line:
  flood_peers.py flood --port P --messages N [--pid PID] [--timeout SECONDS]
      prints "joined A ID", "joined B ID", "joined C ID"; then A sends N CHAT
      messages as fast as the server acknowledges them, and once a second
      "second S sent N relayed R rss KB" (A's acknowledged CHATs, the CHATs
      C got, the server's resident memory when --pid is given); then
      "relayed R of N", "b-depl D" (1 when C was told that B left) and
      "done"; exit 0, or 1 with the reason on standard error.
"""

import argparse
import os
import select
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer  # noqa: E402


def rss_kb(pid):
    """The resident memory of a process in KB, or -1."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


class Player:
    """One player: socket, id, guaranteed sender and in-order receiver; `acks` off leaves guaranteed packets unanswered."""

    def __init__(self, name, port, team, timeout):
        self.name = name
        self.server = ("127.0.0.1", port)
        self.peer = peer.Peer()
        self.peer.sock.setblocking(False)
        response = peer.connect(self.peer, self.server, 30, "", timeout)
        if response is None or response[0] != 0:
            raise RuntimeError("%s: no connection: %r" % (name, response))
        self.id = response[2]
        self.sender = peer.GuaranteedSender(0, 0.2, window=32)
        self.receiver = peer.InOrderReceiver()
        self.codes = {}
        self.depl = []
        self.acks = True
        self.data_sequence = 0
        self.sender.queue(peer.crpl_message(self.id, self.id, name, "", team))

    def pump(self):
        """Sends what is due, then handles every datagram waiting."""
        for data in self.sender.due(time.monotonic()):
            self.peer.send(data, self.server)
        while True:
            try:
                data, source = self.peer.sock.recvfrom(65536)
            except BlockingIOError:
                return
            packet = peer.parse(data)
            if packet is None or source != self.server:
                continue
            if packet["type"] == peer.ACK:
                self.sender.acknowledge(packet["number"], packet["index"])
            elif packet["type"] == peer.GUARANTEED and packet["index"] == self.id and self.acks:
                self.peer.send(peer.ack_frame(packet["number"], packet["index"]), self.server)
                for payload in self.receiver.take(packet["number"], packet["payload"]):
                    message = peer.parse_game_message(payload)
                    if message is None:
                        continue
                    self.codes[message["code"]] = self.codes.get(message["code"], 0) + 1
                    if message["code"] == "DEPL":
                        depl = peer.parse_depl(message["body"])
                        if depl is not None:
                            self.depl.append(depl["id"])

    def alive(self):
        """A data packet: the server hears from this player without any acknowledgement."""
        message = peer.game_message(self.id, "PING", struct.pack("<I", 0), self.data_sequence)
        self.data_sequence += 1
        self.peer.send(peer.frame(peer.DATA, message, self.data_sequence, 0), self.server)

    def close(self):
        self.peer.close()


def wait_all(players, until, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for p in players:
            p.pump()
        if until():
            return True
        select.select([p.peer.sock for p in players], [], [], 0.01)
    return False


def flood(port, messages, pid, timeout):
    a = Player("A", port, 0, timeout)
    b = Player("B", port, 1, timeout)
    c = Player("C", port, 1, timeout)
    players = [a, b, c]
    try:
        if not wait_all(players, lambda: all(p.codes.get("INIT") and not p.sender.waiting for p in players), timeout):
            print("the players did not all join", file=sys.stderr)
            return 1
        for p in players:
            print("joined %s %d" % (p.name, p.id))
        sys.stdout.flush()
        b.acks = False
        print("second 0 sent 0 relayed 0 rss %d" % (rss_kb(pid) if pid else -1))
        queued = 0
        start = time.monotonic()
        deadline = start + timeout
        next_second = start + 1.0
        next_alive = start
        second = 0
        while True:
            now = time.monotonic()
            if now > deadline:
                print("timed out", file=sys.stderr)
                return 1
            # A keeps its window full of CHAT.
            while queued < messages and len(a.sender.waiting) < a.sender.window:
                a.sender.queue(peer.chat_message(a.id, 0, "flood %d" % queued))
                queued += 1
            if now >= next_alive:
                b.alive()
                next_alive = now + 0.1
            for p in players:
                p.pump()
            if now >= next_second:
                second += 1
                print("second %d sent %d relayed %d rss %d" % (second, queued - len(a.sender.waiting),
                                                                c.codes.get("CHAT", 0), rss_kb(pid) if pid else -1))
                sys.stdout.flush()
                next_second += 1.0
            if queued >= messages and not a.sender.waiting and c.codes.get("CHAT", 0) >= messages:
                break
            select.select([p.peer.sock for p in players], [], [], 0.002)
        # What might still come: C learns that B left.
        wait_all([a, c], lambda: b.id in c.depl, 10.0)
        print("relayed %d of %d" % (c.codes.get("CHAT", 0), messages))
        print("b-depl %d" % (1 if b.id in c.depl else 0))
        print("rss %d" % (rss_kb(pid) if pid else -1))
        print("done")
        return 0
    finally:
        for p in players:
            p.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    f = sub.add_parser("flood")
    f.add_argument("--port", type=int, required=True)
    f.add_argument("--messages", type=int, default=6000)
    f.add_argument("--pid", type=int, default=0)
    f.add_argument("--timeout", type=float, default=240.0)
    args = parser.parse_args()
    try:
        return flood(args.port, args.messages, args.pid, args.timeout)
    except RuntimeError as error:
        print(error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
