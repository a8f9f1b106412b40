#!/usr/bin/env python3
"""A scripted player buys in a dedicated server's shop through LIST requests.

Built on server_peers.py and peer.py. Player A joins team 0, then sends one
purchase request (network command 9) per item id given, in order, waiting
each time for the server's balance message (network command 10).

Command line:
  shop_peers.py buy --port P --items ID,ID,... [--timeout SECONDS]
      prints "joined A ID", then "answer ITEM BALANCE TEXT" for each request,
      "equi N" with the number of EQUI messages that reached A, and "done";
      exit 0, or 1 with the reason on standard error.
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer  # noqa: E402
from server_peers import Player, pump, settle  # noqa: E402

LIST_PURCHASE = 9
LIST_ACCOUNT = 10


def purchase_body(sender, item):
    """A LIST body after its code: time, sender, type, item id, zero answer, no address, no entries."""
    return struct.pack("<iiiii", 0, sender, LIST_PURCHASE, item, 0) + bytes(44 - 20)


def accounts(player):
    """The balance messages that reached the player: (balance, first text)."""
    found = []
    for m in player.codes("LIST"):
        body = m["body"]
        if len(body) < 44 or struct.unpack_from("<i", body, 8)[0] != LIST_ACCOUNT:
            continue
        balance = struct.unpack_from("<i", body, 16)[0]
        count = struct.unpack_from("<i", body, 40)[0]
        text = ""
        if count >= 1 and len(body) >= 92:
            text = body[52:92].split(b"\0", 1)[0].decode("latin-1")
        found.append((balance, text))
    return found


def buy(port, items, timeout):
    a = Player("A", port, 0, timeout)
    try:
        if not pump([a], lambda: a.codes("INIT"), timeout):
            print("A did not join", file=sys.stderr)
            return 1
        print("joined A %d" % a.id)
        for n, item in enumerate(items):
            a.send("LIST", purchase_body(a.id, item))
            if not pump([a], lambda: len(accounts(a)) > n, timeout):
                print("no answer to the purchase of %d" % item, file=sys.stderr)
                return 1
            balance, text = accounts(a)[n]
            print("answer %d %d %s" % (item, balance, text))
            sys.stdout.flush()
        settle([a], 0.3)
        print("equi %d" % len(a.codes("EQUI")))
        print("done")
        return 0
    finally:
        a.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    b = sub.add_parser("buy")
    b.add_argument("--port", type=int, required=True)
    b.add_argument("--items", required=True)
    b.add_argument("--timeout", type=float, default=60.0)
    args = parser.parse_args()
    return buy(args.port, [int(x) for x in args.items.split(",")], args.timeout)


if __name__ == "__main__":
    sys.exit(main())
