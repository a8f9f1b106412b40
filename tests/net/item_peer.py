#!/usr/bin/env python3
"""Test players that watch the game-item snapshots (GMIM) of a server of map 30.

Builds on tests/net/play_peer.py (joining, guaranteed traffic). A GMIM body,
after its code, little-endian: u32 network time, u16 record count, u8 index
of the message in its snapshot, u8 number of messages (0 or 1: whole), then
the records {u16 id, u16 data size, u16 kind, data}, then 4 zero bytes.

  item_peer.py late --port P [--timeout SECONDS]

  1. "early" joins (team 0) and reads every GMIM until one holds a record of
     two data bytes (a door) whose second byte (isOpen) is 1; prints
     "early open ID KIND" and, before it, "early first COUNT" for its first
     snapshot.
  2. "late" joins then and reads its first GMIM: "late first COUNT PART PARTS",
     then "record ID SIZE KIND HEX" per record, and "done".
Exit status 0 when both steps came in time, else 1 with the reason on
standard error.
"""

import argparse
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer  # noqa: E402
import play_peer  # noqa: E402


def parse_gmim(body):
    """(count, part, parts, [(id, size, kind, data)]) of a GMIM body after its code, or None."""
    if len(body) < 8:
        return None
    count = struct.unpack_from("<H", body, 4)[0]
    part, parts = body[6], body[7]
    records = []
    at = 8
    for _ in range(count):
        if len(body) - at < 6:
            return None
        item_id, size, kind = struct.unpack_from("<HHH", body, at)
        if len(body) - at - 6 < size:
            return None
        records.append((item_id, size, kind, bytes(body[at + 6:at + 6 + size])))
        at += 6 + size
    return count, part, parts, records


class Watcher(play_peer.Player):
    def __init__(self, name, team):
        super().__init__(name, team, 40 + 10 * team, (0.0, 0.0, 0.0))
        self.snapshots = []

    def take(self, payload):
        message = peer.parse_game_message(payload)
        if message is not None and message["code"] == "GMIM":
            parsed = parse_gmim(message["body"])
            if parsed is not None:
                self.snapshots.append(parsed)
            return
        super().take(payload)


def pump_until(player, server, test, deadline, what):
    while not test():
        if time.monotonic() > deadline:
            raise RuntimeError("%s: timed out waiting for %s" % (player.name, what))
        player.pump(server, 0.05)


def open_door(snapshot):
    for item_id, size, kind, data in snapshot[3]:
        if size == 2 and data[1] == 1:
            return item_id, kind
    return None


def late(port, timeout):
    server = ("127.0.0.1", port)
    deadline = time.monotonic() + timeout
    early = Watcher("early", 0)
    late_player = None
    try:
        early.join(server, timeout)
        pump_until(early, server, lambda: early.snapshots, deadline, "a first GMIM")
        print("early first %d" % early.snapshots[0][0], flush=True)
        pump_until(early, server, lambda: any(open_door(s) for s in early.snapshots), deadline, "an open door")
        door = next(open_door(s) for s in early.snapshots if open_door(s))
        print("early open %d %d" % door, flush=True)
        late_player = Watcher("late", 1)
        late_player.join(server, timeout)

        def both():
            early.pump(server, 0.0)
            return bool(late_player.snapshots)
        pump_until(late_player, server, both, deadline, "a first GMIM")
        count, part, parts, records = late_player.snapshots[0]
        print("late first %d %d %d" % (count, part, parts))
        for item_id, size, kind, data in records:
            print("record %d %d %d %s" % (item_id, size, kind, data.hex()))
        print("done", flush=True)
        return 0
    finally:
        early.peer.close()
        if late_player is not None:
            late_player.peer.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    command = commands.add_parser("late")
    command.add_argument("--port", type=int, required=True)
    command.add_argument("--timeout", type=float, default=120.0)
    options = parser.parse_args()
    try:
        return late(options.port, options.timeout)
    except RuntimeError as error:
        print(error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
