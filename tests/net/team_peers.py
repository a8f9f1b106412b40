#!/usr/bin/env python3
"""Three scripted players against a dedicated server: the fair team of a newcomer.

Built on server_peers.py and peer.py. Player A joins asking for team 0; B
joins asking for team 0 too and, whatever the server gave it, moves to team 0
with a settings message (SETT); C then joins asking for team 0.

Command line:
  team_peers.py third --port P [--timeout SECONDS]
      prints "joined NAME ID", "moved B 0" once the server passed B's SETT on,
      "crpl WHO ID TEAM MODEL" for each CRPL naming C that reached A or B,
      "sett C TEAM" for the server's settings message to C, and "done";
      exit 0, or 1 with the reason on standard error.
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer  # noqa: E402
from server_peers import Player, pump, settle  # noqa: E402


def crpls_about(player, client_id):
    found = []
    for m in player.codes("CRPL"):
        fields = peer.parse_crpl(m["body"])
        if fields is not None and fields["id"] == client_id:
            found.append(fields)
    return found


def settings_body(client_id, team, name):
    raw = name.encode("latin-1")[:63]
    return struct.pack("<Iiiii", 0, client_id, team, 0, 1) + raw + bytes(64 - len(raw))


def third(port, timeout):
    a = Player("A", port, 0, timeout)
    players = [a]
    try:
        if not pump(players, lambda: a.codes("INIT"), timeout):
            print("A did not join", file=sys.stderr)
            return 1
        print("joined A %d" % a.id)
        b = Player("B", port, 0, timeout)
        players.append(b)
        if not pump(players, lambda: b.codes("INIT") and crpls_about(a, b.id), timeout):
            print("B did not join", file=sys.stderr)
            return 1
        print("joined B %d" % b.id)
        b.send("SETT", settings_body(b.id, 0, "B"))
        if not pump(players, lambda: any(struct.unpack_from("<i", m["body"], 4)[0] == b.id for m in a.codes("SETT")),
                    timeout):
            print("B's move to team 0 did not reach A", file=sys.stderr)
            return 1
        print("moved B 0")
        sys.stdout.flush()
        c = Player("C", port, 0, timeout)
        players.append(c)
        if not pump(players, lambda: c.codes("INIT") and c.codes("SETT") and crpls_about(a, c.id) and
                    crpls_about(b, c.id), timeout):
            print("C did not join", file=sys.stderr)
            return 1
        settle(players, 0.3)
        print("joined C %d" % c.id)
        for who in (a, b):
            for fields in crpls_about(who, c.id):
                print("crpl %s %d %d %s" % (who.name, fields["id"], fields["team"], fields["model"]))
        for m in c.codes("SETT"):
            client_id, team = struct.unpack_from("<ii", m["body"], 4)
            if client_id == c.id:
                print("sett C %d" % team)
        print("done")
        return 0
    finally:
        for p in players:
            p.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    t = sub.add_parser("third")
    t.add_argument("--port", type=int, required=True)
    t.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()
    return third(args.port, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
