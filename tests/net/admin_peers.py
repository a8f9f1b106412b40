#!/usr/bin/env python3
"""Two scripted players administer a dedicated server through LIST requests.

Built on peer.py and server_peers.py (framing, joining, the exchange). Player
A sends evaluation requests (LIST type 11) one at a time and prints each
answer line (LIST type 12) and the entries of any text list (type 2) that
came with it; B is the other player A acts on. At the end B's address is
banned and a fresh connect from it is tried.

Command line:
  admin_peers.py admin --port P --password TEXT [--timeout SECONDS]
      prints "joined A ID", "joined B ID", then for each request
        "ask EXPRESSION", "answer TEXT" (the answer with its line feeds as \\n),
        "entry NUMBER TEXT" for each text-list entry,
      then "connect CODE" for the banned address's new connect, and "done";
      exit 0, or 1 with the reason on standard error.
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer  # noqa: E402
import server_peers  # noqa: E402


def list_request(sender, text):
    """An evaluation request without its code: time, sender, type 11, requester, answerer, the
    console fields, count 1, one entry (number, four zero bytes, 40-byte text)."""
    raw = text.encode("latin-1")[:39]
    head = struct.pack("<5i", 0, sender, 11, sender, 0) + bytes(20) + struct.pack("<i", 1)
    return head + struct.pack("<ii", 0, 0) + raw + bytes(40 - len(raw))


def lists(player, kind, start):
    out = []
    for m in player.got[start:]:
        if m["code"] == "LIST" and len(m["body"]) >= 44 and struct.unpack_from("<i", m["body"], 8)[0] == kind:
            out.append(m["body"])
    return out


def entries(body):
    count = struct.unpack_from("<i", body, 40)[0]
    for i in range(count):
        at = 44 + 48 * i
        number = struct.unpack_from("<i", body, at)[0]
        text = body[at + 8:at + 48].split(b"\0")[0].decode("latin-1")
        yield number, text


def ask(a, players, expression, timeout):
    start = len(a.got)
    a.send("LIST", list_request(a.id, expression))
    if not server_peers.pump(players, lambda: lists(a, 12, start), timeout):
        return False
    server_peers.settle(players, 0.3)
    print("ask %s" % expression)
    answer = lists(a, 12, start)[-1]
    text = answer[52:92].split(b"\0")[0].decode("latin-1")
    print("answer %s" % text.replace("\n", "\\n"))
    for body in lists(a, 2, start):
        for number, entry in entries(body):
            print("entry %d %s" % (number, entry))
    sys.stdout.flush()
    return True


def admin(port, password, timeout):
    a = server_peers.Player("A", port, 0, timeout)
    b = server_peers.Player("B", port, 1, timeout)
    players = [a, b]
    try:
        if not server_peers.pump(players, lambda: a.codes("INIT") and b.codes("INIT"), timeout):
            print("the players did not both join", file=sys.stderr)
            return 1
        print("joined A %d" % a.id)
        print("joined B %d" % b.id)
        requests = [
            'rcon("%s")' % password,
            'rcon("%s")' % password,
            "kick(0)",
            "votekick(%d)" % b.id,
            "ban(%d)" % b.id,
            "listban()",
            "unban(0)",
            "unban(0)",
            "monitor()",
            "ban(%d)" % b.id,
        ]
        for expression in requests:
            if not ask(a, players, expression, timeout):
                print("no answer to %s" % expression, file=sys.stderr)
                return 1
        fresh = peer.Peer()
        try:
            response = peer.connect(fresh, ("127.0.0.1", port), 30, "", timeout)
        finally:
            fresh.close()
        print("connect %s" % (response[0] if response is not None else "none"))
        print("done")
        return 0
    finally:
        for p in players:
            p.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    d = sub.add_parser("admin")
    d.add_argument("--port", type=int, required=True)
    d.add_argument("--password", required=True)
    d.add_argument("--timeout", type=float, default=30.0)
    args = parser.parse_args()
    return admin(args.port, args.password, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
