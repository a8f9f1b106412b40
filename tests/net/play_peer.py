#!/usr/bin/env python3
"""Three test players in play on a server of map 30, from the wire tables alone.

Builds on tests/net/peer.py (framing, game messages, joining). Each player
joins with CRPL, asks to spawn with RQSW in its team's spawn area and then
sends its own pose as HNUP (one 32-byte entry, 48 bytes); every player reads
the SPWN, HNUP and ZNUP messages the server sends it.

  play_peer.py play --port P --folder DIR [--timeout SECONDS]

The run, each step printed as one line to standard output:
  1. anna (team 0, area 40) and bert (team 1, area 50) join and spawn
     ("spawned NAME ID POINT"); anna walks 6 m along +x at 2 m/s and stops,
     bert stands.
  2. bert's copies of anna's pose, once his copy has come to where she
     stopped: "follow HNUP COUNT FIRST_X LAST_X SENT_X SIZES" (x in metres;
     SENT_X the x anna sent last; SIZES the distinct message sizes), then
     "track X..." with every x, while she was the only other player in play.
  3. cleo (team 0, area 40) joins and spawns; bert's next ZNUP: "znup COUNT
     SIZE WIDTHS IDS" (the entry count, the message size, bx+by+bz, the ids).
  4. "ready" (also written to DIR/ready); then the players keep playing until
     DIR/respawn exists, when anna asks to spawn again ("respawned NAME ID
     POINT"), and until DIR/stop exists, when the run ends with "done".
Exit status 0 when every step came in time, else 1 with the reason on
standard error.
"""

import argparse
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer  # noqa: E402

MAP_ID = 30
METRE = 4096.0
POSE_ENTRY = 32
# The players' body: a human model of the sample (the server's copy of a
# player whose model it cannot load leaves the level at its first step).
PLAYER_MODEL = "velko_1"
POSE_SEND_SECONDS = 0.1
# anna's walk: from x 20 m along +x at 2 m/s for 3 s; bert's copy counts as
# arrived within 10 cm of where she stopped.
WALK_START_X = 20.0
WALK_SPEED = 2.0
WALK_SECONDS = 3.0
ARRIVED_METRES = 0.1
# Quantised zeros of the pose codec: velocity and rates as bytes, pitch and heading as words.
BYTE_ZERO = 127
WORD_ZERO = 32767


def pose_entry(client_id, metres, in_play=1):
    """A 32-byte pose entry standing still at the position (metres), in play."""
    hundredths = [int(v * 100.0) for v in metres]
    return (bytes([client_id & 0xFF, 0, 0, 0]) + struct.pack("<iii", *hundredths)
            + bytes([BYTE_ZERO] * 3 + [0]) + struct.pack("<HH", WORD_ZERO, WORD_ZERO)
            + bytes([BYTE_ZERO, BYTE_ZERO, 0, 0, in_play, 0, 0, 0]))


def hnup_message(sender, sequence, time_ms, entry):
    body = struct.pack("<IB", time_ms & 0xFFFFFFFF, 1) + bytes(3) + entry + bytes(4)
    return peer.game_message(sender, "HNUP", body, sequence)


def rqsw_message(sender, time_ms, area_id):
    body = struct.pack("<Iii", time_ms & 0xFFFFFFFF, sender, area_id)
    message = peer.game_message(sender, "RQSW", body)
    assert len(message) - peer.MESSAGE_PREFIX == peer.CODE_LENGTHS["RQSW"]
    return message


def parse_hnup(body):
    """[(id, x, y, z in metres)] of an HNUP body (after the code), or None when its length disagrees."""
    if len(body) < 8:
        return None
    count = body[4]
    if len(body) != 12 + POSE_ENTRY * count:
        return None
    entries = []
    for k in range(count):
        at = 8 + POSE_ENTRY * k
        x, y, z = struct.unpack_from("<iii", body, at + 4)
        entries.append((body[at], x / 100.0, y / 100.0, z / 100.0))
    return entries


def parse_znup(body):
    """(entries as parse_hnup, bx + by + bz) of a ZNUP body, or None when its length disagrees."""
    if len(body) < 20:
        return None
    count, bx, by, bz = body[4], body[5], body[6], body[7]
    if max(bx, by, bz) > 32:
        return None
    base = struct.unpack_from("<iii", body, 8)
    bits = count * (bx + by + bz)
    stream_bytes = (bits + 7) // 8
    if len(body) != 24 + 14 * count + stream_bytes:
        return None
    stream = body[20 + 14 * count:20 + 14 * count + stream_bytes]
    value = int.from_bytes(stream, "little")
    entries = []
    at = 0
    for k in range(count):
        d = []
        for width in (bx, by, bz):
            d.append((value >> at) & ((1 << width) - 1))
            at += width
        client_id = body[20 + 14 * k]
        pos = [((base[i] + d[i] + 2**31) % 2**32 - 2**31) / 100.0 for i in range(3)]
        entries.append((client_id, pos[0], pos[1], pos[2]))
    return entries, bx + by + bz


class Player:
    """One joined player: its socket, guaranteed traffic both ways and what it heard."""

    def __init__(self, name, team, area, start):
        self.name = name
        self.team = team
        self.area = area
        self.position = list(start)
        self.peer = peer.Peer()
        self.id = -1
        self.sender = peer.GuaranteedSender(0, 0.2)
        self.receiver = peer.InOrderReceiver()
        self.sequence = 0
        self.init = False
        self.spawns = []        # (client id, point number) of every SPWN
        self.poses = []         # (code, size, entries, widths) of every HNUP and ZNUP
        self.in_play = False
        self.last_pose = 0.0
        self.started = time.monotonic()

    def now_ms(self):
        return int((time.monotonic() - self.started) * 1000)

    def join(self, server, timeout):
        response = peer.connect(self.peer, server, MAP_ID, "", timeout)
        if response is None or response[0] != 0:
            raise RuntimeError("%s: connect answered %r" % (self.name, response))
        self.id = response[2]
        self.sender.queue(peer.crpl_message(self.id, self.id, self.name, PLAYER_MODEL, self.team))

    def request_spawn(self):
        self.sender.queue(rqsw_message(self.id, self.now_ms(), self.area))

    def pump(self, server, wait):
        """Sends what is due (guaranteed resends, the own pose) and takes every datagram that came."""
        now = time.monotonic()
        for data in self.sender.due(now):
            self.peer.send(data, server)
        if self.in_play and now - self.last_pose >= POSE_SEND_SECONDS:
            self.last_pose = now
            message = hnup_message(self.id, self.sequence, self.now_ms(), pose_entry(self.id, self.position))
            self.sequence += 1
            self.peer.send(peer.frame(peer.DATA, message, 0, 0), server)
        while True:
            got = self.peer.receive(wait)
            wait = 0
            if got is None:
                return
            packet = peer.parse(got[0]) if got[1] == server else None
            if packet is None:
                continue
            if packet["type"] == peer.ACK:
                self.sender.acknowledge(packet["number"], packet["index"])
            elif packet["type"] == peer.GUARANTEED and packet["index"] == self.id:
                self.peer.send(peer.ack_frame(packet["number"], packet["index"]), server)
                for payload in self.receiver.take(packet["number"], packet["payload"]):
                    self.take(payload)
            elif packet["type"] == peer.DATA:
                self.take(packet["payload"])

    def take(self, payload):
        message = peer.parse_game_message(payload)
        if message is None:
            return
        code, body = message["code"], message["body"]
        if code == "INIT":
            self.init = True
        elif code == "SPWN" and len(body) == peer.CODE_LENGTHS["SPWN"] - 4:
            self.spawns.append(struct.unpack_from("<ii", body, 4))
        elif code == "HNUP":
            entries = parse_hnup(body)
            if entries is not None:
                self.poses.append(("HNUP", len(body) + 4, entries, 0))
        elif code == "ZNUP":
            parsed = parse_znup(body)
            if parsed is not None:
                self.poses.append(("ZNUP", len(body) + 4, parsed[0], parsed[1]))


class Game:
    def __init__(self, port, timeout):
        self.server = ("127.0.0.1", port)
        self.timeout = timeout
        self.players = []

    def pump(self, wait=0.01):
        for player in self.players:
            player.pump(self.server, wait / max(1, len(self.players)))

    def until(self, what, test):
        deadline = time.monotonic() + self.timeout
        while not test():
            if time.monotonic() > deadline:
                raise RuntimeError("timed out waiting for %s" % what)
            self.pump()

    def add(self, player):
        player.join(self.server, self.timeout)
        self.players.append(player)
        self.until("INIT for %s" % player.name, lambda: player.init)

    def spawn(self, player, label="spawned"):
        before = len(player.spawns)
        player.request_spawn()
        self.until("SPWN for %s" % player.name,
                   lambda: any(s[0] == player.id for s in player.spawns[before:]))
        point = [s[1] for s in player.spawns[before:] if s[0] == player.id][0]
        player.in_play = True
        print("%s %s %d %d" % (label, player.name, player.id, point), flush=True)
        return point


def play(port, folder, timeout):
    game = Game(port, timeout)
    # anna starts 3 m east of her team's spawn area, bert stands in his.
    anna = Player("anna", 0, 40, (WALK_START_X, 25.0, 0.0))
    bert = Player("bert", 1, 50, (43.0, 25.0, 0.0))
    try:
        game.add(anna)
        game.add(bert)
        game.spawn(anna)
        game.spawn(bert)
        # Every other player hears of a spawn: bert of anna's.
        game.until("bert hearing of anna's spawn", lambda: any(s[0] == anna.id for s in bert.spawns))
        # anna walks 6 m along +x at 2 m/s and stops; bert keeps the entries about her.
        walk_start = time.monotonic()
        mark = len(bert.poses)

        def about_anna():
            return [(p[0], p[1], e) for p in bert.poses[mark:] for e in p[2] if e[0] == anna.id]

        def walked():
            walking = time.monotonic() - walk_start
            anna.position[0] = WALK_START_X + WALK_SPEED * min(walking, WALK_SECONDS)
            seen = about_anna()
            # Done once she has stopped and bert's copy has come to her.
            return (walking >= WALK_SECONDS and len(seen) >= 10
                    and abs(seen[-1][2][1] - anna.position[0]) <= ARRIVED_METRES)

        game.until("bert's poses of anna following her walk", walked)
        seen = about_anna()
        sizes = sorted(set("%s:%d" % (s[0], s[1]) for s in seen))
        print("follow %s %d %.2f %.2f %.2f %s" % ("HNUP" if all(s[0] == "HNUP" for s in seen) else "mixed",
                                                  len(seen), seen[0][2][1], seen[-1][2][1], anna.position[0],
                                                  ",".join(sizes)), flush=True)
        xs = [s[2][1] for s in seen]
        if any(b < a - 0.05 for a, b in zip(xs, xs[1:])):
            print("anna went back: %s" % xs, file=sys.stderr)
        print("track %s" % " ".join("%.2f" % x for x in xs), flush=True)
        # A third player in play: bert now hears of two, packed.
        cleo = Player("cleo", 0, 40, (22.0, 20.0, 0.0))
        game.add(cleo)
        game.spawn(cleo)
        mark = len(bert.poses)

        def packed():
            ids = {p[2][k][0] for p in bert.poses[mark:] if p[0] == "ZNUP" for k in range(len(p[2]))}
            return anna.id in ids and cleo.id in ids

        game.until("a ZNUP to bert about anna and cleo", packed)
        znup = [p for p in bert.poses[mark:] if p[0] == "ZNUP"
                and {e[0] for e in p[2]} >= {anna.id, cleo.id}][0]
        print("znup %d %d %d %s" % (len(znup[2]), znup[1], znup[3], ",".join(str(e[0]) for e in znup[2])),
              flush=True)
        with open(os.path.join(folder, "ready"), "w") as out:
            out.write("ready\n")
        print("ready", flush=True)
        game.until("the respawn signal", lambda: os.path.exists(os.path.join(folder, "respawn")))
        game.spawn(anna, "respawned")
        game.until("the stop signal", lambda: os.path.exists(os.path.join(folder, "stop")))
        print("done", flush=True)
        return 0
    except RuntimeError as error:
        print(str(error), file=sys.stderr)
        return 1
    finally:
        for player in game.players:
            player.peer.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("play")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--folder", required=True)
    p.add_argument("--timeout", type=float, default=120.0)
    args = parser.parse_args()
    return play(args.port, args.folder, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
