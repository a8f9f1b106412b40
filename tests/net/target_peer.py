#!/usr/bin/env python3
"""A test player of map 30 who walks into another player's line of fire and
reports what the server says his shots did, from the wire tables alone.

Builds on tests/net/play_peer.py (joining, spawning, sending the own pose)
and tests/net/peer.py (framing, game messages).

  target_peer.py stand --port P --folder DIR [--distance METRES] [--timeout SECONDS]

The run, each step printed as one line to standard output:
  1. bert (team 1, area 50) joins and spawns: "spawned bert ID POINT", then
     "ready" (also written to DIR/ready).
  2. The first other player whose fire message (WSFR) the server passes on
     to him is the shooter: "shooter ID X Y Z FX FY" (the client id the
     message names, its firing point in metres and its aim's horizontal
     direction).
  3. bert walks at 4 m/s to the point DISTANCE (default 4) metres ahead of
     the shooter's firing point along that direction, on his own floor, and
     stands there: "standing X Y Z".
  4. Every damage message the server sends him: "damg DAMAGE PART CAUSE VICTIM
     SHOOTER WEAPON" (DAMAGE with two decimals); every kill message: "kill
     KILLER VICTIM PART CAUSE WEAPON".
  5. The run ends when DIR/stop exists ("done").
Exit status 0 when every step came in time, else 1 with the reason on
standard error.
"""

import argparse
import math
import os
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer  # noqa: E402
import play_peer  # noqa: E402

WALK_SPEED = 4.0          # metres a second: a run the server's checks let pass


def parse_wsfr(body):
    """(client id, firing point x, y, z in metres, forward x, y) of a fire message body (after the
    code), or None when its length disagrees. The forward axis is the second column of the
    orientation the three angles give (a turn about x, y, then z)."""
    if len(body) != 44:
        return None
    (client,) = struct.unpack_from("<i", body, 4)
    x, y, z, a, b, g = struct.unpack_from("<6f", body, 20)
    forward = (math.cos(g) * math.sin(b) * math.sin(a) - math.sin(g) * math.cos(a),
               math.sin(g) * math.sin(b) * math.sin(a) + math.cos(g) * math.cos(a))
    return client, x, y, z, forward[0], forward[1]


def parse_damg(body):
    """(damage, part, cause, victim, shooter, weapon) of a DAMG body (after the code), or None."""
    if len(body) != peer.CODE_LENGTHS["DAMG"] - 4:
        return None
    damage, part, cause, victim, shooter = struct.unpack_from("<fiiii", body, 4)
    (weapon,) = struct.unpack_from("<i", body, 64)
    return damage, part, cause, victim, shooter, weapon


def parse_kill(body):
    """(killer, victim, part, cause, weapon) of a KILL body (after the code), or None."""
    if len(body) != peer.CODE_LENGTHS["KILL"] - 4:
        return None
    return struct.unpack_from("<iiiii", body, 4)


class Target(play_peer.Player):
    """A player who also keeps the others' fire messages and the damage and kills he hears of."""

    def __init__(self, *args):
        super().__init__(*args)
        self.shots = []    # parse_wsfr of every fire message of another player passed on to him
        self.damage = []
        self.kills = []

    def take(self, payload):
        super().take(payload)
        message = peer.parse_game_message(payload)
        if message is None:
            return
        code, body = message["code"], message["body"]
        if code == "WSFR":
            shot = parse_wsfr(body)
            if shot is not None and shot[0] != self.id:
                self.shots.append(shot)
        elif code == "DAMG":
            parsed = parse_damg(body)
            if parsed is not None:
                self.damage.append(parsed)
        elif code == "KILL":
            parsed = parse_kill(body)
            if parsed is not None:
                self.kills.append(parsed)


def stand(port, folder, distance, timeout):
    game = play_peer.Game(port, timeout)
    bert = Target("bert", 1, 50, (43.0, 25.0, 0.0))
    try:
        game.add(bert)
        game.spawn(bert)
        with open(os.path.join(folder, "ready"), "w") as out:
            out.write("ready\n")
        print("ready", flush=True)
        # The shooter: the first other player whose fire message the server passes on to him.
        game.until("a fire message of another player", lambda: bert.shots)
        sid, sx, sy, sz, fx, fy = bert.shots[0]
        along = math.hypot(fx, fy)
        if along < 1e-3:
            raise RuntimeError("the shooter aims straight up or down: %r" % (bert.shots[0],))
        print("shooter %d %.2f %.2f %.2f %.3f %.3f" % (sid, sx, sy, sz, fx / along, fy / along), flush=True)
        goal = (sx + distance * fx / along, sy + distance * fy / along, bert.position[2])
        start = list(bert.position)
        length = math.hypot(goal[0] - start[0], goal[1] - start[1])
        walk_start = time.monotonic()

        def arrived():
            share = min(1.0, WALK_SPEED * (time.monotonic() - walk_start) / max(length, 1e-6))
            bert.position = [start[i] + (goal[i] - start[i]) * share for i in range(3)]
            return share >= 1.0

        game.until("the walk into the line of fire", arrived)
        print("standing %.2f %.2f %.2f" % goal, flush=True)
        reported_damage = reported_kills = 0

        def report():
            nonlocal reported_damage, reported_kills
            for d in bert.damage[reported_damage:]:
                print("damg %.2f %d %d %d %d %d" % d, flush=True)
            for k in bert.kills[reported_kills:]:
                print("kill %d %d %d %d %d" % k, flush=True)
            reported_damage, reported_kills = len(bert.damage), len(bert.kills)
            return os.path.exists(os.path.join(folder, "stop"))

        game.until("the stop signal", report)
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
    p = sub.add_parser("stand")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--folder", required=True)
    p.add_argument("--distance", type=float, default=4.0)
    p.add_argument("--timeout", type=float, default=120.0)
    args = parser.parse_args()
    return stand(args.port, args.folder, args.distance, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
