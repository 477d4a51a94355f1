#!/usr/bin/env python3
"""Slow clients against the CRM server, for bench/run.

  hold   keeps SLOWLORIS connections sending a header a field at a time and
         BODIES connections sending a large declared body slowly, for
         SECONDS; a connection the server closes is opened again. Then it
         closes them all, waits SETTLE seconds and prints one line:
           SLOW opened=N closed_by_server=N start_kib=N max_kib=N after_kib=N
  burst  opens COUNT connections that each send a header of almost 1 MiB
         in pieces without ending it, closes them all, waits SETTLE seconds
         and prints:
           BURST count=N start_kib=N max_kib=N after_kib=N
"""

import argparse
import selectors
import socket
import sys
import time

from loadtools import rss_kib


class Slow:
    """One slow connection: an opening, then one piece per tick."""

    def __init__(self, port, opening, piece):
        self.port, self.opening, self.piece = port, opening, piece
        self.sock = None
        self.open()

    def open(self):
        if self.sock is not None:
            self.sock.close()
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        self.sock.connect(("127.0.0.1", self.port))
        self.sock.setblocking(False)
        self.sock.send(self.opening)

    def tick(self):
        """Sends the next piece; False when the server had closed."""
        try:
            if self.sock.recv(4096, socket.MSG_PEEK) == b"":
                return False
        except BlockingIOError:
            pass
        except OSError:
            return False
        try:
            self.sock.send(self.piece)
        except BlockingIOError:
            pass
        except OSError:
            return False
        return True


def hold(args):
    start = rss_kib(args.pid)
    header = b"GET /clients HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=%s\r\n" % (
        args.session.encode())
    body = (b"POST /clients HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=%s\r\n"
            b"Content-Type: application/x-www-form-urlencoded\r\n"
            b"Content-Length: %d\r\n\r\nname=" % (args.session.encode(), 9 << 20))
    conns = [Slow(args.port, header, b"X-Slow: still-here\r\n") for _ in range(args.slowloris)]
    conns += [Slow(args.port, body, b"a" * args.body_piece) for _ in range(args.bodies)]
    opened, reopened, peak = len(conns), 0, start
    deadline = time.monotonic() + args.seconds
    while time.monotonic() < deadline:
        tick_start = time.monotonic()
        for c in conns:
            if not c.tick():
                c.open()
                reopened += 1
        peak = max(peak, rss_kib(args.pid))
        time.sleep(max(0.0, 1.0 - (time.monotonic() - tick_start)))
    for c in conns:
        c.sock.close()
    time.sleep(args.settle)
    print("SLOW opened=%d closed_by_server=%d start_kib=%d max_kib=%d after_kib=%d" %
          (opened, reopened, start, peak, rss_kib(args.pid)))


def burst(args):
    start = rss_kib(args.pid)
    sel = selectors.DefaultSelector()
    opening = b"GET /clients HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Large: "
    target = (1 << 20) - 4096
    socks, sent = [], {}
    for _ in range(args.count):
        s = socket.socket()
        s.connect(("127.0.0.1", args.port))
        s.setblocking(False)
        s.send(opening)
        socks.append(s)
        sent[s] = len(opening)
        sel.register(s, selectors.EVENT_WRITE)
    piece = b"a" * 65536
    peak = start
    while sel.get_map():
        for key, _ in sel.select(timeout=1):
            s = key.fileobj
            try:
                n = s.send(piece[:target - sent[s]])
            except BlockingIOError:
                continue
            except OSError:
                sel.unregister(s)
                continue
            sent[s] += n
            if sent[s] >= target:
                sel.unregister(s)
        peak = max(peak, rss_kib(args.pid))
    time.sleep(1)
    peak = max(peak, rss_kib(args.pid))
    for s in socks:
        s.close()
    time.sleep(args.settle)
    print("BURST count=%d start_kib=%d max_kib=%d after_kib=%d" %
          (args.count, start, peak, rss_kib(args.pid)))


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)
    sp = sub.add_parser("hold")
    sp.add_argument("--port", type=int, required=True)
    sp.add_argument("--pid", type=int, required=True)
    sp.add_argument("--session", required=True)
    sp.add_argument("--slowloris", type=int, default=2000)
    sp.add_argument("--bodies", type=int, default=300)
    sp.add_argument("--body-piece", type=int, default=2048, help="body bytes a second")
    sp.add_argument("--seconds", type=float, default=10)
    sp.add_argument("--settle", type=float, default=10)
    sp = sub.add_parser("burst")
    sp.add_argument("--port", type=int, required=True)
    sp.add_argument("--pid", type=int, required=True)
    sp.add_argument("--count", type=int, default=1000)
    sp.add_argument("--settle", type=float, default=10)
    args = p.parse_args()
    return {"hold": hold, "burst": burst}[args.cmd](args)


if __name__ == "__main__":
    sys.exit(main())
