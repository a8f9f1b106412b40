#!/usr/bin/env python3
"""Two test players take map 30's objectives on a server, from the wire tables alone.

Builds on tests/net/play_peer.py (joining, spawning, sending the own pose)
and tests/net/peer.py (framing, game messages). ada asks for team 0; bo
asks for team 1 when the server's settings message (SETT) put ada into team
0 (as when the two are alone on the server), else for team 0, which the
server then gives him. The one in team 0 attacks; the other stands in his
team's spawn area (40 for team 0, 50 for team 1). So the attacker always
keeps the body he asked with (the server builds a body of the team's own
for a player it moves to the other team, which the sample does not hold).

  mission_peer.py chain --port P --folder DIR [--objectives N] [--timeout SECONDS]

The run, each step printed as one line to standard output:
  1. "attacker NAME ID", then "spawned NAME ID POINT" for ada and bo.
  2. the attacker stands at the signal mast (30, 27.5 m), then in the north
     gateway (30, 34.2 m): each objective the server announces to him is
     printed as "objt LEVELID WHO" (OBJT: the code, the network time, the
     objective's level id, the client who did it), in the order they came.
  3. the C4 bomb handed to a player (EQUI: the code, the network time, a
     zero byte, the weapon id, the count, the client id): "equi CLIENT
     WEAPON"; the attacker then stands beside the relay box (42.5, 17 m) and
     plants the bomb there (a BOMB record naming the bomb site 37), until the
     server announces the third objective.
  4. the team scores once team 0 has scored (TSCR): "tscr SCORE0 SCORE1".
  5. "ready" (also written to DIR/ready); the players keep playing until
     DIR/stop exists, when the run ends with "done".
With --objectives 1 or 2 only the first objectives are taken (step 2), and
"ready" follows at once.
Every announcement the defender hears is printed too, after his name
("bo objt LEVELID WHO").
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
import play_peer  # noqa: E402

METRE = 4096.0
# Where the attacker stands, each in a straight line from the last with no crate, footing or box
# between (the server holds a remote human whose way is blocked): 2.5 m north of the
# mast's footing (30, 25 m) in its area, in the gateway short of the gate's pane (35.1 m),
# and 1.5 m east of the relay box (41, 17 m) in its bomb site.
MAST = (30.0, 27.5, 0.0)
GATEWAY = (30.0, 34.2, 0.0)
RELAY = (42.5, 17.0, 0.0)
BOMB_SITE_ID = 37
ATTACKERS = 0


def bomb_record(client_id, time_ms, site_id, metres):
    """A 136-byte BOMB plant record: the server sets the model, the times and the radii itself."""
    position = [m * METRE for m in metres]
    identity = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]
    body = struct.pack("<Iiii", time_ms & 0xFFFFFFFF, client_id, site_id, 0)
    body += bytes(36)
    body += struct.pack("<3d", *position) + struct.pack("<9f", *identity) + struct.pack("<i", 0)
    body += struct.pack("<4f", 0.0, 0.0, 0.0, 0.0)
    message = peer.game_message(client_id, "BOMB", body)
    assert len(message) - peer.MESSAGE_PREFIX == peer.CODE_LENGTHS["BOMB"]
    return message


class MissionPlayer(play_peer.Player):
    """A player that also keeps the mission's announcements."""

    def __init__(self, name, team, area, start):
        super().__init__(name, team, area, start)
        self.objectives = []    # (level id, who did it) of the OBJT messages, in order
        self.equips = []        # (client id, weapon id) of the EQUI messages
        self.scores = []        # (team 0, team 1) of the TSCR messages
        self.assigned = None    # the team the server's settings message (SETT) gave this player

    def take(self, payload):
        message = peer.parse_game_message(payload)
        if message is not None:
            code, body = message["code"], message["body"]
            if code == "OBJT" and len(body) == peer.CODE_LENGTHS["OBJT"] - 4:
                self.objectives.append(struct.unpack_from("<ii", body, 4))
            elif code == "EQUI" and len(body) == peer.CODE_LENGTHS["EQUI"] - 4:
                weapon, _, client = struct.unpack_from("<iii", body, 8)
                self.equips.append((client, weapon))
            elif code == "TSCR" and len(body) == peer.CODE_LENGTHS["TSCR"] - 4:
                self.scores.append(struct.unpack_from("<ii", body, 4))
            elif code == "SETT" and len(body) == peer.CODE_LENGTHS["SETT"] - 4:
                client, team = struct.unpack_from("<ii", body, 4)
                if client == self.id:
                    self.assigned = team
        super().take(payload)


def ready(game, folder):
    """Step 5: "ready", then play on until the stop signal."""
    with open(os.path.join(folder, "ready"), "w") as out:
        out.write("ready\n")
    print("ready", flush=True)
    game.until("the stop signal", lambda: os.path.exists(os.path.join(folder, "stop")))
    print("done", flush=True)
    return 0


# Where each team's players start, in its spawn area of the first objective.
SPAWN_AREA = {0: 40, 1: 50}
START = {0: (17.0, 25.0, 0.0), 1: (43.0, 25.0, 0.0)}


def chain(port, folder, timeout, objectives=3):
    game = play_peer.Game(port, timeout)
    ada = MissionPlayer("ada", ATTACKERS, SPAWN_AREA[ATTACKERS], START[ATTACKERS])
    bo = MissionPlayer("bo", 1 - ATTACKERS, SPAWN_AREA[1 - ATTACKERS], START[1 - ATTACKERS])
    printed = {"ada": 0, "bo": 0}
    roles = {}

    def announce():
        """Prints the announcements not printed yet: the attacker's plain, the defender's after its name."""
        for player in (ada, bo):
            for level_id, who in player.objectives[printed[player.name]:]:
                lead = "" if player is roles.get("attacker") else player.name + " "
                print("%sobjt %d %d" % (lead, level_id, who), flush=True)
            printed[player.name] = len(player.objectives)

    try:
        # The server puts a newcomer into the smaller team, or the one asked for when
        # they are even: when another player took team 0 first, ada is put into team 1
        # and bo, asking for team 0 then, gets it.
        game.add(ada)
        game.until("ada's team", lambda: ada.assigned is not None)
        bo.team = 1 - ATTACKERS if ada.assigned == ATTACKERS else ATTACKERS
        game.add(bo)
        game.until("bo's team", lambda: bo.assigned is not None)
        attackers = [p for p in (ada, bo) if p.assigned == ATTACKERS]
        if not attackers:
            raise RuntimeError("the server put neither player into team %d" % ATTACKERS)
        attacker = roles["attacker"] = attackers[0]
        for player in (ada, bo):
            player.team = player.assigned
            player.area = SPAWN_AREA[player.assigned]
            player.position = list(START[player.assigned])
        print("attacker %s %d" % (attacker.name, attacker.id), flush=True)
        game.spawn(ada)
        game.spawn(bo)

        def take_objective(where, count):
            attacker.position = list(where)
            game.until("objective %d" % count, lambda: len(attacker.objectives) >= count)
            announce()

        take_objective(MAST, 1)
        if objectives >= 2:
            take_objective(GATEWAY, 2)
        if objectives < 3:
            return ready(game, folder)
        game.until("the C4 bomb handed out", lambda: len(attacker.equips) >= 1)
        print("equi %d %d" % attacker.equips[0], flush=True)
        attacker.position = list(RELAY)
        planted = 0.0

        def blown():
            nonlocal planted
            # The plant is asked again each second until the server's answer shows.
            if time.monotonic() - planted >= 1.0 and len(attacker.objectives) < 3:
                planted = time.monotonic()
                attacker.sender.queue(bomb_record(attacker.id, attacker.now_ms(), BOMB_SITE_ID, RELAY))
            return len(attacker.objectives) >= 3

        game.until("objective 3", blown)
        announce()
        game.until("team 0's score", lambda: any(s[ATTACKERS] >= 1 for s in attacker.scores))
        print("tscr %d %d" % [s for s in attacker.scores if s[ATTACKERS] >= 1][0], flush=True)
        game.until("both hearing of three objectives", lambda: len(ada.objectives) >= 3 and len(bo.objectives) >= 3)
        announce()
        return ready(game, folder)
    except RuntimeError as error:
        announce()
        print(str(error), file=sys.stderr)
        return 1
    finally:
        for player in game.players:
            player.peer.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("chain")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--folder", required=True)
    p.add_argument("--objectives", type=int, choices=(1, 2, 3), default=3)
    p.add_argument("--timeout", type=float, default=120.0)
    args = parser.parse_args()
    return chain(args.port, args.folder, args.timeout, args.objectives)


if __name__ == "__main__":
    sys.exit(main())
