#!/usr/bin/env python3
"""A relay between the tests' clients and their PostgreSQL server, on a Unix socket, that cuts
connections the way a network or a crash does.

    pg_relay.py LISTEN_SOCKET SERVER_SOCKET

Commands come on standard input, one a line; each is answered on standard output when done:
    cut TEXT     the next chunk a client sends that holds TEXT is passed on; the server's
                 answers to it (up to its ReadyForQuery, or for a chunk that ends with a Flush,
                 up to the end of its last Execute or its first error) are read and dropped,
                 then the client's connection is closed: the server did the work, the client
                 never hears of it.
                 Answered "armed", then "cut" when it happened.
    hold TEXT    as cut, but the answers are held, and "held" told, until "release" (passes
                 them on) or "drop" (closes the connection without them).
    refuse N     the next N connections are closed as soon as they come. Answered "refusing".
"""
import os
import selectors
import socket
import struct
import sys

listen_path, server_path = sys.argv[1], sys.argv[2]
if os.path.exists(listen_path):
    os.unlink(listen_path)
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind(listen_path)
listener.listen(16)
os.chmod(listen_path, 0o777)

selector = selectors.DefaultSelector()
selector.register(listener, selectors.EVENT_READ, ("accept", None))
selector.register(sys.stdin, selectors.EVENT_READ, ("command", None))

trigger = None  # (mode, bytes) of an armed cut or hold
refusals = 0


def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


class Pair:
    def __init__(self, client, server):
        self.client, self.server = client, server
        self.state = "pass"  # pass, dropping (until Z), holding (until Z), held
        self.mode = None
        self.pending = b""  # server bytes not yet parsed, while dropping or holding
        self.kept = b""  # server answers held
        self.executes = 0  # of a chunk ended by a Flush: the Executes whose answers end it
        self.flushed = False
        self.closed = False

    def close(self):
        if self.closed:
            return
        self.closed = True
        for s in (self.client, self.server):
            try:
                selector.unregister(s)
            except (KeyError, ValueError):
                pass
            s.close()

    def from_client(self, data):
        global trigger
        if trigger is not None and self.state == "pass" and trigger[1] in data:
            self.mode = trigger[0]
            self.state = "waiting"
            self.executes = flushed_executes(data)
            self.flushed = self.executes > 0
            trigger = None
        self.server.sendall(data)

    def from_server(self, data):
        if self.state == "pass":
            self.client.sendall(data)
            return
        if self.state == "held":
            self.kept += data
            return
        self.pending += data
        # The answers end with ReadyForQuery ('Z', length 5, status).
        while len(self.pending) >= 5:
            kind = self.pending[0:1]
            length = struct.unpack("!I", self.pending[1:5])[0]
            if len(self.pending) < 1 + length:
                break
            message, self.pending = self.pending[: 1 + length], self.pending[1 + length :]
            self.kept += message
            if self.flushed and kind in (b"C", b"I", b"s"):
                self.executes -= 1
            if kind == b"Z" or (self.flushed and (self.executes == 0 or kind == b"E")):
                if self.mode == "cut":
                    self.close()
                    say("cut")
                else:
                    self.state = "held"
                    self.kept += self.pending
                    self.pending = b""
                    say("held")
                return


pairs = []


def flushed_executes(data):
    """The Execute messages of a chunk of client messages that ends with a Flush, else 0."""
    kinds = []
    at = 0
    while at + 5 <= len(data):
        kinds.append(data[at : at + 1])
        at += 1 + struct.unpack("!I", data[at + 1 : at + 5])[0]
    if at != len(data) or not kinds or kinds[-1] != b"H":
        return 0
    return kinds.count(b"E")


def command(line):
    global trigger, refusals
    words = line.strip().split(" ", 1)
    if words[0] in ("cut", "hold"):
        trigger = (words[0], words[1].encode())
        say("armed")
    elif words[0] == "refuse":
        refusals = int(words[1])
        say("refusing")
    elif words[0] in ("release", "drop"):
        for pair in pairs:
            if pair.state == "held" and not pair.closed:
                if words[0] == "release":
                    pair.client.sendall(pair.kept)
                    pair.state = "pass"
                else:
                    pair.close()
        say(words[0] + "d" if words[0] == "release" else "dropped")


while True:
    for key, _ in selector.select():
        what, pair = key.data
        if what == "accept":
            client, _ = listener.accept()
            if refusals > 0:
                refusals -= 1
                client.close()
                continue
            server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                server.connect(server_path)
            except OSError:
                client.close()
                continue
            pair = Pair(client, server)
            pairs.append(pair)
            selector.register(client, selectors.EVENT_READ, ("client", pair))
            selector.register(server, selectors.EVENT_READ, ("server", pair))
        elif what == "command":
            line = sys.stdin.readline()
            if not line:
                sys.exit(0)
            command(line)
        else:
            sock = pair.client if what == "client" else pair.server
            try:
                data = sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                if pair.state == "held" and what == "server":
                    continue  # a held answer outlives its server
                pair.close()
                continue
            if what == "client":
                pair.from_client(data)
            else:
                pair.from_server(data)
