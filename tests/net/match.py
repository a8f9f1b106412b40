#!/usr/bin/env python3
"""A match on loopback: a dedicated server of map 30 and scripted players.

Built on peer.py and play_peer.py. The script starts the program as a
dedicated server in a temporary game folder (links to the sample data), then
runs PLAYERS scripted players for SECONDS: each joins (teams alternate),
spawns in its team's area, walks back and forth (a pose every 100 ms), fires
every 2 s, chats every 10 s, asks for a radio message every 20 s, and in
turn leaves (DEPL, reason 1) and joins again with a new socket. Every
guaranteed packet a player gets is acknowledged.

Checked, each with one line of the report:
  "refused N"            connect answers other than success (0 expected)
  "joins N leaves L"     joins and leaves made
  "rss WARM MAX KB"      the server's resident memory at the end of the warm-up and its largest after
  "memory flat|grew"     flat when MAX - WARM stays under 8 MB
  "moves SEEN of PAIRS"  pairs (observer, other) of players in play for the last 15 s where the
                         observer got at least two different positions of the other in those 15 s
  "down B/s up B/s"      bytes of datagrams per client per second, received and sent, averaged
                         over the players and the whole run (UDP payloads with the packet frames)
  "shots S chats C radio R"  fire, chat and radio messages the players got from the server
  "server cpu MS ms/s"   the server's processor time per second of the run after the warm-up
  "result ok|failed"
Exit status 0 when every check holds.

  match.py --game PATH [--data DIR] [--players 16] [--seconds 600] [--warmup SECONDS] [--port P]

The server is stopped (SIGTERM) and its folder removed at the end; with
--keep the folder stays and its path is printed ("folder DIR").
"""

import argparse
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import admin_peers  # noqa: E402
import peer  # noqa: E402
import play_peer  # noqa: E402

# Team 0 spawns in area 40 around x 20 m, team 1 in area 50 around x 43 m (map 30's areas).
AREAS = {0: (40, 20.0), 1: (50, 43.0)}
WALK_SPEED = 2.0          # metres a second
WALK_SPAN = 3.0           # metres either side of the start
FIRE_SECONDS = 2.0
CHAT_SECONDS = 10.0
RADIO_SECONDS = 20.0
LEAVE_WAIT = 5.0          # seconds a leaver waits for its own DEPL
MOVES_WINDOW = 15.0
RSS_FLAT_KB = 8 * 1024
WRITTEN = {"networkconfig.cfg", "Multiplayer.log", "MultiMonitor.log", "warninglog.txt"}


class CountingPeer(peer.Peer):
    """A peer that counts the bytes of the datagrams it sends and receives."""

    def __init__(self):
        super().__init__()
        self.up = 0
        self.down = 0

    def send(self, data, address):
        self.up += len(data)
        super().send(data, address)

    def receive(self, timeout):
        got = super().receive(timeout)
        if got is not None:
            self.down += len(got[0])
        return got


class MatchPlayer(play_peer.Player):
    def __init__(self, name, team, index, now):
        area, x = AREAS[team]
        super().__init__(name, team, area, (x + (index % 4), 20.0 + 1.5 * (index // 4 % 4), 0.0))
        self.peer = CountingPeer()
        self.start_x = self.position[0]
        self.seen = {}       # other id -> [(time, x)]
        self.counts = {}
        self.leaving = None  # time the DEPL was sent
        self.left = False
        self.next_fire = now + FIRE_SECONDS * (index % 5) / 5.0
        self.next_chat = now + CHAT_SECONDS * (index % 7) / 7.0
        self.next_radio = now + RADIO_SECONDS * (index % 11) / 11.0
        self.in_play_since = None
        self.spawn_asked = False

    def take(self, payload):
        super().take(payload)
        message = peer.parse_game_message(payload)
        if message is None:
            return
        code = message["code"]
        self.counts[code] = self.counts.get(code, 0) + 1
        if code in ("HNUP", "ZNUP") and self.poses:
            now = time.monotonic()
            for entry in self.poses[-1][2]:
                self.seen.setdefault(entry[0], []).append((now, entry[1]))
            self.poses.clear()
        elif code == "DEPL":
            depl = peer.parse_depl(message["body"])
            if depl is not None and depl["id"] == self.id and self.leaving is not None:
                self.left = True
        elif code == "SPWN" and self.spawns and self.spawns[-1][0] == self.id and not self.in_play:
            self.in_play = True
            self.in_play_since = time.monotonic()

    def act(self, now):
        """Walks, fires, chats and asks for radio messages when each is due."""
        if not self.in_play or self.leaving is not None:
            return
        phase = ((now - self.in_play_since) * WALK_SPEED) % (4 * WALK_SPAN)
        offset = phase - WALK_SPAN if phase < 2 * WALK_SPAN else 3 * WALK_SPAN - phase
        self.position[0] = self.start_x + offset
        ms = self.now_ms()
        if now >= self.next_fire:
            self.next_fire = now + FIRE_SECONDS
            body = (struct.pack("<Iiib", ms & 0xFFFFFFFF, self.id, -1, 1) + bytes(3) + bytes([0, 0, 0, 0])
                    + struct.pack("<6f", self.position[0], self.position[1], 1.6, 0.0, 0.0, 0.0))
            self.sender.queue(peer.game_message(self.id, "WSFR", body))
        if now >= self.next_chat:
            self.next_chat = now + CHAT_SECONDS
            self.sender.queue(peer.chat_message(self.id, ms, "%s: moving" % self.name))
        if now >= self.next_radio:
            self.next_radio = now + RADIO_SECONDS
            self.sender.queue(peer.game_message(self.id, "LIST",
                                                admin_peers.list_request(self.id, "RadioCom_Broadcast(23)")))

    def leave(self, now):
        body = struct.pack("<Ii", self.now_ms() & 0xFFFFFFFF, self.id) + bytes([1, 0, 0, 0])
        self.sender.queue(peer.game_message(self.id, "DEPL", body))
        self.leaving = now


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return -1


def cpu_seconds(pid):
    """The processor time a process used so far (user and system), or -1."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return -1.0


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(game, data, port, keep):
    folder = tempfile.mkdtemp(prefix="tv_match_")
    for name in os.listdir(data):
        if name not in WRITTEN:
            os.symlink(os.path.join(os.path.abspath(data), name), os.path.join(folder, name))
    with open(os.path.join(folder, "networkconfig.cfg"), "w") as cfg:
        cfg.write("lo maxplayers 32\nlo autokick 0\nlo idlemax 600000\nlo timeout 600\nlo svport %d\n" % port)
    env = dict(os.environ)
    env["TESSAVOOR_HOME"] = folder
    env["XDG_RUNTIME_DIR"] = folder
    # A sanitizer build hands freed blocks back at once, so that resident memory shows what is held.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=1:detect_leaks=0").lstrip(":")
    out = open(os.path.join(folder, "program.out"), "w")
    err = open(os.path.join(folder, "program.err"), "w")
    process = subprocess.Popen([os.path.abspath(game), "ServerDedicated", "Level30", "Port%d" % port, "quiet"],
                               cwd=folder, env=env, stdout=out, stderr=err)
    log = os.path.join(folder, "Multiplayer.log")
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline and process.poll() is None:
        if os.path.exists(log) and "GameStarted true\n" in open(log, errors="replace").read():
            return process, folder
        time.sleep(0.1)
    process.kill()
    raise RuntimeError("the server did not start: %s" % open(os.path.join(folder, "program.err")).read()[-2000:])


def match(game, data, players_wanted, seconds, warmup, port, keep):
    port = port or free_port()
    process, folder = start_server(game, data, port, keep)
    server = ("127.0.0.1", port)
    players = []
    refused = joins = leaves = 0
    totals = {"up": 0, "down": 0, "seconds": 0.0, "WSFR": 0, "CHAT": 0, "LIST": 0}
    warm_rss = max_rss = -1
    warm_cpu = warm_time = None
    start = time.monotonic()
    try:
        def retire(p, now):
            totals["up"] += p.peer.up
            totals["down"] += p.peer.down
            totals["seconds"] += now - p.started
            for code in ("WSFR", "CHAT", "LIST"):
                totals[code] += p.counts.get(code, 0)
            p.peer.close()

        def join(index, now):
            nonlocal refused, joins
            p = MatchPlayer("p%02d" % (index + 1), index % 2, index, now)
            response = peer.connect(p.peer, server, play_peer.MAP_ID, "", 30.0)
            if response is None or response[0] != 0:
                refused += 1
                print("refused %s: %r" % (p.name, response), file=sys.stderr)
                p.peer.close()
                return None
            p.id = response[2]
            p.sender.queue(peer.crpl_message(p.id, p.id, p.name, play_peer.PLAYER_MODEL, p.team))
            joins += 1
            return p

        for i in range(players_wanted):
            p = join(i, time.monotonic())
            players.append(p)
        # Leaves in turn: one player at a time, spread so that each leaves about once in the run.
        leave_every = max(5.0, (seconds - warmup) / max(1, players_wanted))
        next_leave = start + warmup / 2.0
        leave_turn = 0
        next_rss = start
        end = start + seconds
        while True:
            now = time.monotonic()
            if now >= end:
                break
            if now >= next_rss:
                next_rss = now + 1.0
                rss = rss_kb(process.pid)
                if now - start >= warmup:
                    if warm_rss < 0:
                        warm_rss = rss
                        warm_cpu, warm_time = cpu_seconds(process.pid), now
                    max_rss = max(max_rss, rss)
            if now >= next_leave and now < end - MOVES_WINDOW - 10.0:
                next_leave = now + leave_every
                p = players[leave_turn % len(players)]
                if p is not None and p.leaving is None and p.in_play:
                    p.leave(now)
                    leaves += 1
                leave_turn += 1
            for i, p in enumerate(players):
                if p is None:
                    players[i] = join(i, now)
                    continue
                if p.init and not p.spawn_asked:
                    p.spawn_asked = True
                    p.request_spawn()
                p.act(now)
                p.pump(server, 0)
                if p.leaving is not None and (p.left or now - p.leaving > LEAVE_WAIT):
                    retire(p, now)
                    players[i] = join(i, now)
            time.sleep(0.005)
        now = time.monotonic()
        # Moves: pairs of players in play for the whole last window.
        steady = [p for p in players if p is not None and p.in_play and p.leaving is None
                  and now - p.in_play_since >= MOVES_WINDOW]
        pairs = seen = 0
        for observer in steady:
            for other in steady:
                if other is observer:
                    continue
                pairs += 1
                xs = {round(x, 1) for t, x in observer.seen.get(other.id, []) if now - t <= MOVES_WINDOW}
                if len(xs) >= 2:
                    seen += 1
                else:
                    print("%s saw no moves of %s" % (observer.name, other.name), file=sys.stderr)
        for p in players:
            if p is not None:
                retire(p, now)
        server_cpu = -1.0
        if warm_cpu is not None and warm_cpu >= 0 and now > warm_time:
            server_cpu = (cpu_seconds(process.pid) - warm_cpu) / (now - warm_time) * 1000.0
        per_client = max(totals["seconds"], 1e-9)
        flat = warm_rss > 0 and max_rss - warm_rss < RSS_FLAT_KB
        ok = refused == 0 and flat and pairs > 0 and seen == pairs and process.poll() is None
        print("players %d seconds %d" % (players_wanted, seconds))
        print("refused %d" % refused)
        print("joins %d leaves %d" % (joins, leaves))
        print("rss %d %d KB" % (warm_rss, max_rss))
        print("memory %s" % ("flat" if flat else "grew"))
        print("moves %d of %d" % (seen, pairs))
        print("down %d B/s up %d B/s" % (totals["down"] / per_client, totals["up"] / per_client))
        print("shots %d chats %d radio %d" % (totals["WSFR"], totals["CHAT"], totals["LIST"]))
        print("server cpu %d ms/s" % server_cpu)
        print("result %s" % ("ok" if ok else "failed"))
        sys.stdout.flush()
        return 0 if ok else 1
    finally:
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        if keep:
            print("folder %s" % folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--game", required=True)
    parser.add_argument("--data", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../data"))
    parser.add_argument("--players", type=int, default=16)
    parser.add_argument("--seconds", type=float, default=600.0)
    parser.add_argument("--warmup", type=float, default=-1.0)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--keep", action="store_true")
    args = parser.parse_args()
    warmup = args.warmup if args.warmup >= 0 else min(60.0, args.seconds / 3.0)
    try:
        return match(args.game, args.data, args.players, args.seconds, warmup, args.port, args.keep)
    except RuntimeError as error:
        print(error, file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
