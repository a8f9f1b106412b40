#!/usr/bin/env python3
"""Three scripted players use a dedicated server's radio through LIST requests.

Built on server_peers.py and admin_peers.py. A and C join team 0, B team 1
(in this order the server keeps the teams even and takes each choice). A
asks the server to broadcast a menu message, then an automatic one (which
the server refuses); B asks the server to say a message as mission control
(refused too). Each request waits for the server's answer (LIST type 12),
then the exchange runs a little longer for the messages it passes on.

Command line:
  radio_peers.py talk --port P [--timeout SECONDS]
      prints "joined NAME ID" for each player, then for every radio message
      a player was told to say (a LIST type 11 request "RadioCom_Say(s,n,e)"
      from the server) "heard NAME from SENDER N" (SENDER the player's name
      whose id is s, or s itself), after each request "asked NAME EXPRESSION",
      and "done"; exit 0, or 1 with the reason on standard error.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import admin_peers  # noqa: E402
import server_peers  # noqa: E402

SAY = re.compile(r"RadioCom_Say\((-?\d+),(-?\d+),(-?\d+)\)")


def heard(players, starts):
    """The radio messages each player was told to say since its start index."""
    names = {p.id: p.name for p in players}
    for p in players:
        for body in admin_peers.lists(p, 11, starts[p.name]):
            for _, text in admin_peers.entries(body):
                m = SAY.fullmatch(text)
                if m:
                    sender = int(m.group(1))
                    print("heard %s from %s %s" % (p.name, names.get(sender, str(sender)), m.group(2)))
    sys.stdout.flush()


def ask(asker, players, expression, timeout):
    starts = {p.name: len(p.got) for p in players}
    asker.send("LIST", admin_peers.list_request(asker.id, expression))
    if not server_peers.pump(players, lambda: admin_peers.lists(asker, 12, starts[asker.name]), timeout):
        print("no answer to %s" % expression, file=sys.stderr)
        return False
    server_peers.settle(players, 0.5)
    print("asked %s %s" % (asker.name, expression))
    heard(players, starts)
    return True


def talk(port, timeout):
    a = server_peers.Player("A", port, 0, timeout)
    b = server_peers.Player("B", port, 1, timeout)
    c = server_peers.Player("C", port, 0, timeout)
    players = [a, b, c]
    try:
        if not server_peers.pump(players, lambda: all(p.codes("INIT") for p in players), timeout):
            print("the players did not join", file=sys.stderr)
            return 1
        for p in players:
            print("joined %s %d" % (p.name, p.id))
        for asker, expression in ((a, "RadioCom_Broadcast(23)"), (a, "RadioCom_Broadcast(51)"),
                                  (b, "RadioCom_Say(-1,65,0)")):
            if not ask(asker, players, expression, timeout):
                return 1
        print("done")
        return 0
    finally:
        for p in players:
            p.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    t = sub.add_parser("talk")
    t.add_argument("--port", type=int, required=True)
    t.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()
    return talk(args.port, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
