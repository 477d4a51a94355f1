#!/usr/bin/env python3
"""Reports and exports, measured on a running server (called by bench/run).

    bench/reports.py --port P --pid PID --db FILE [--only REGEX] ...

Seeds its own accounts (bench/report_seed.py) and prints a table of:

  reports_month        GET /reports for one month of an account holding a
  reports_year         year, and for the whole year (wrk, median of runs);
  reports_month_alone  the same month of a twin account that holds only that
                       month's appointments and payments: the month's rate
                       should not depend on the rest of the year (ratio ~1).
  export_csv           GET /export/payments.csv of 100,000 payments: MB/s, and
                       the server's peak RSS during the download above idle.
  export_wal           the -wal file's largest size over 10 s of 100 writes a
                       second, with and without a client reading that export
                       at 64 KiB/s beside them.

Exits 3 when a measure saw errors or unexpected statuses (the table names
them), 1 when it could not measure at all; a missed target is reported in the
table, not failed.
"""

import argparse
import http.client
import os
import queue
import re
import socket
import sqlite3
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse

import report_seed as seed
from loadtools import rss_kib

MIB = 1 << 20
PASSWORD = "bench-password-1"


class Bench:
    def __init__(self, args):
        self.args = args
        self.rows = []  # (measure, value, reference, ratio, target, met)
        self.errors = []

    def wanted(self, key):
        return not self.args.only or re.search(self.args.only, key) is not None

    def conn(self):
        return http.client.HTTPConnection("127.0.0.1", self.args.port, timeout=60)

    def signup(self, email):
        """A new account's session."""
        c = self.conn()
        body = urllib.parse.urlencode({"email": email, "name": "Bench", "password": PASSWORD})
        c.request("POST", "/auth/signup", body=body,
                  headers={"Content-Type": "application/x-www-form-urlencoded"})
        resp = c.getresponse()
        resp.read()
        cookie = resp.getheader("Set-Cookie") or ""
        c.close()
        m = re.match(r"session=([^;]+)", cookie)
        if resp.status != 302 or not m:
            sys.exit("sign-up of %s answered %d" % (email, resp.status))
        db = self.sql()
        account = db.execute("SELECT account_id FROM accounts WHERE email = ?", (email,)).fetchone()
        db.close()
        return account[0], m.group(1)

    def sql(self):
        return sqlite3.connect(self.args.db, timeout=30)

    def get(self, path, session):
        c = self.conn()
        c.request("GET", path, headers={"Cookie": "session=" + session})
        resp = c.getresponse()
        body = resp.read()
        c.close()
        return resp.status, body

    def settle(self, path, session):
        """Waits until the account's pages are free again: the requests a
        run's end leaves behind still hold its two places on the page pool
        for a moment, and the next run's first requests would be refused."""
        for _ in range(200):
            status, _ = self.get(path, session)
            if status != 503:
                return
            time.sleep(0.025)

    def wrk(self, path, session, conns):
        """wrk's summary of GETs of `path` as a dict of numbers."""
        self.settle(path, session)
        threads = min(conns, self.args.threads)
        env = dict(os.environ, CRM_WRK_DIR=self.args.wrk_dir, CRM_SESSION=session)
        out = subprocess.run(
            ["wrk", "-t%d" % threads, "-c%d" % conns, "-d%ss" % self.args.duration,
             "--timeout", "10s", "-s", os.path.join(self.args.wrk_dir, "get.lua"),
             "http://127.0.0.1:%d%s" % (self.args.port, path)],
            env=env, capture_output=True, text=True)
        line = next((l for l in out.stdout.splitlines() if l.startswith("WRK ")), None)
        if out.returncode != 0 or line is None:
            sys.exit("wrk failed on %s: %s%s" % (path, out.stdout, out.stderr))
        w = {k: float(v) for k, v in (kv.split("=") for kv in line.split()[1:])}
        w["rps"] = w["requests"] / (w["duration_us"] / 1e6)
        bad = w["connect"] + w["read"] + w["write"] + w["timeout"] + w["status"]
        if bad:
            self.errors.append("%s: %d socket errors or unexpected statuses" % (path, bad))
        return w


# --- GET /reports -------------------------------------------------------------

def received_line(page):
    """The page's "Received: ... in N payments" sentence: the month's money."""
    m = re.search(rb"<p>Received: .*?</p>", page)
    return m.group(0) if m else b""


def reports(b):
    customers, services, appointments, payments = seed.salon_year()
    keep, month_payments = seed.only_month(appointments, payments)
    year_account, year_session = b.signup("reports-year@example.com")
    month_account, month_session = b.signup("reports-month@example.com")
    db = b.sql()
    n_app, n_pay = seed.insert_salon(db, year_account, customers, services, appointments, payments)
    m_app, m_pay = seed.insert_salon(db, month_account, customers, services, appointments,
                                     month_payments, keep)
    db.close()
    first, last = seed.month_period()
    month = "/reports?from=%s&to=%s" % (first, last)
    year = "/reports?from=%s&to=%s" % seed.year_period()
    print("[reports] year: %d appointments, %d payments; month alone: %d, %d"
          % (n_app, n_pay, m_app, m_pay), file=sys.stderr)

    pages = {}
    for name, path, session in (("month", month, year_session), ("year", year, year_session),
                                ("alone", month, month_session)):
        status, pages[name] = b.get(path, session)
        if status != 200:
            sys.exit("GET %s answered %d" % (path, status))
    # The twin's month holds the very same money; only the ids differ.
    if received_line(pages["month"]) != received_line(pages["alone"]) or not received_line(
            pages["month"]):
        b.errors.append("the twin account's month differs: %r vs %r"
                        % (received_line(pages["month"]), received_line(pages["alone"])))

    runs = {"month": [], "year": [], "alone": []}
    for run in range(b.args.runs):
        for name, path, session in (("month", month, year_session), ("year", year, year_session),
                                    ("alone", month, month_session)):
            runs[name].append(b.wrk(path, session, b.args.conns))
            print("[reports] run %d %s: %.0f/s p99 %.1f ms" % (
                run + 1, name, runs[name][-1]["rps"], runs[name][-1]["p99_us"] / 1000),
                file=sys.stderr)

    def med(name, key):
        return statistics.median(w[key] for w in runs[name])

    def row(label, name, ref="-", ratio="-", target="-", met="-"):
        b.rows.append((label, "%.0f/s, p99 %.1f ms" % (med(name, "rps"), med(name, "p99_us") / 1000),
                       ref, ratio, target, met))

    # Paired runs: each month against the twin's month right after it.
    ratio = statistics.median(m["rps"] / a["rps"] for m, a in zip(runs["month"], runs["alone"]))
    row("GET /reports, 1 month of a year (%d KiB), c%d" % (len(pages["month"]) // 1024,
                                                         b.args.conns), "month",
        "month alone %.0f/s" % med("alone", "rps"), "%.2f" % ratio, ">= 0.80 x alone",
        "yes" if ratio >= 0.8 else "NO")
    row("GET /reports, the whole year (%d KiB), c%d" % (len(pages["year"]) // 1024, b.args.conns),
        "year", "%d appts, %d payments" % (n_app, n_pay))
    row("  same month, account with only that month", "alone",
        "%d appts, %d payments" % (m_app, m_pay))


# --- the CSV export -------------------------------------------------------------

def download(b, session, stop_after=None, rate=None, rcvbuf=None):
    """Reads /export/payments.csv on a raw socket: all of it (returning the
    answer's bytes), or for `stop_after` seconds at `rate` bytes a second.
    Returns (bytes read, seconds, the answer or None)."""
    s = socket.socket()
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.connect(("127.0.0.1", b.args.port))
    s.sendall(("GET /export/payments.csv HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=%s\r\n"
               "Connection: close\r\n\r\n" % session).encode())
    kept = None if stop_after else bytearray()
    got = 0
    start = time.monotonic()
    piece = 4096 if rate else 1 << 20
    while True:
        if stop_after is not None:
            now = time.monotonic()
            if now - start >= stop_after:
                break
            due = start + got / rate
            if due > now:
                time.sleep(due - now)
        data = s.recv(piece)
        if not data:
            break
        if kept is not None:
            kept += data
        got += len(data)
    took = time.monotonic() - start
    s.close()
    return got, took, kept


def decoded_csv(raw):
    """The body of a chunked or plain HTTP answer, and its status."""
    head, _, body = raw.partition(b"\r\n\r\n")
    status = int(head.split()[1])
    if b"transfer-encoding: chunked" not in head.lower():
        return status, body
    out, pos = [], 0
    while True:
        end = body.index(b"\r\n", pos)
        size = int(body[pos:end].split(b";")[0], 16)
        if size == 0:
            return status, b"".join(out)
        out.append(body[end + 2:end + 2 + size])
        pos = end + 2 + size + 2


class PeakRss:
    """The server's largest resident size while it runs: the kernel's own
    high-water mark reset at the start (when allowed), and VmRSS sampled
    every few milliseconds in case it is not."""

    def __init__(self, pid):
        self.pid, self.peak, self.stop = pid, 0, threading.Event()
        try:
            with open("/proc/%d/clear_refs" % pid, "w") as f:
                f.write("5")
            self.hwm = True
        except OSError:
            self.hwm = False
        self.thread = threading.Thread(target=self.sample, daemon=True)
        self.thread.start()

    def sample(self):
        while not self.stop.is_set():
            self.peak = max(self.peak, rss_kib(self.pid))
            time.sleep(0.002)

    def finish(self):
        self.stop.set()
        self.thread.join()
        if self.hwm:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        self.peak = max(self.peak, int(line.split()[1]))
        return self.peak


def export_csv(b, session, count):
    # The whole file once, to check it; the server's first export counts
    # for the memory too, as nothing it allocates is warm yet.
    time.sleep(0.5)
    idle = rss_kib(b.args.pid)
    rss = PeakRss(b.args.pid)
    _, _, raw = download(b, session)
    peaks, idles = [rss.finish() - idle], [idle]
    status, body = decoded_csv(bytes(raw))
    lines = body.count(b"\r\n")
    if status != 200 or lines < count + 1:
        sys.exit("GET /export/payments.csv answered %d with %d lines" % (status, lines))

    rates = []
    for run in range(b.args.runs):
        time.sleep(0.5)
        idle = rss_kib(b.args.pid)
        rss = PeakRss(b.args.pid)
        got, took, raw = download(b, session)
        peak = rss.finish()
        if decoded_csv(bytes(raw)) != (200, body):
            b.errors.append("export run %d: the file differs from the first download" % (run + 1))
        rates.append(got / took / 1e6)
        peaks.append(peak - idle)
        idles.append(idle)
        print("[reports] export run %d: %.1f MB in %.2f s, RSS idle %d KiB, peak +%d KiB"
              % (run + 1, got / 1e6, took, idle, peak - idle), file=sys.stderr)
    grown = max(peaks) / 1024
    b.rows.append(("GET /export/payments.csv, %d rows (%.1f MB)" % (count, len(body) / 1e6),
                   "%.0f MB/s" % statistics.median(rates),
                   "RSS idle %.0f MiB" % (statistics.median(idles) / 1024),
                   "peak +%.1f MiB" % grown, "<= idle + 32 MiB",
                   "yes" if grown <= 32 else "NO"))
    return body


# --- the -wal file beside a slow download -----------------------------------------

def paced_writes(b, session, rate, seconds, into):
    """POST /clients at `rate` a second for `seconds` (open loop, from a
    schedule), into the dict `into`: sent, bad."""
    due_q = queue.Queue()
    bad = [0]
    lock = threading.Lock()
    body = "name=Paced+Client&phone=555"

    def worker():
        c = None
        while (due := due_q.get()) is not None:
            try:
                c = c or b.conn()
                c.request("POST", "/clients", body=body, headers={
                    "Cookie": "session=" + session,
                    "Content-Type": "application/x-www-form-urlencoded"})
                resp = c.getresponse()
                resp.read()
                ok = resp.status == 200
            except (OSError, http.client.HTTPException):
                c, ok = None, False
            if not ok:
                with lock:
                    bad[0] += 1

    workers = [threading.Thread(target=worker, daemon=True) for _ in range(8)]
    for w in workers:
        w.start()
    start = time.monotonic()
    total = int(rate * seconds)
    for i in range(total):
        delay = start + i / rate - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        due_q.put(i)
    for _ in workers:
        due_q.put(None)
    for w in workers:
        w.join()
    into.update(sent=total, bad=bad[0])


def wal_phase(b, writer, reader, seconds):
    """The -wal file's largest size while `writer` adds 100 clients a second
    for `seconds`, with `reader` (a session) downloading the export at
    64 KiB/s beside it when given. Starts from an emptied -wal file."""
    db = b.sql()
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    wal = b.args.db + "-wal"
    done = threading.Event()
    largest = [0]

    def watch():
        while not done.is_set():
            try:
                largest[0] = max(largest[0], os.path.getsize(wal))
            except OSError:
                pass
            time.sleep(0.02)

    watcher = threading.Thread(target=watch, daemon=True)
    watcher.start()
    writes = {}
    writing = threading.Thread(target=paced_writes, args=(b, writer, 100, seconds, writes))
    writing.start()
    read = None
    if reader:
        read = download(b, reader, stop_after=seconds, rate=64 * 1024, rcvbuf=16 * 1024)
    writing.join()
    done.set()
    watcher.join()
    if writes["bad"]:
        b.errors.append("-wal run: %d of %d writes failed" % (writes["bad"], writes["sent"]))
    return largest[0], read


def export_wal(b, writer, reader):
    seconds = b.args.wal_seconds
    alone, beside = [], []
    for run in range(b.args.runs):
        size, _ = wal_phase(b, writer, None, seconds)
        alone.append(size)
        size, (got, took, _) = wal_phase(b, writer, reader, seconds)
        beside.append(size)
        print("[reports] -wal run %d: %.1f MiB alone, %.1f MiB beside a download of %d KiB in "
              "%.1f s" % (run + 1, alone[-1] / MIB, size / MIB, got // 1024, took),
              file=sys.stderr)
        with b.sql() as db:
            db.execute("DELETE FROM clients WHERE name = 'Paced Client'")
    a, w = max(alone) / MIB, max(beside) / MIB
    b.rows.append(("-wal, 100 writes/s for %d s + export read at 64 KiB/s" % seconds,
                   "%.1f MiB" % w, "alone %.1f MiB" % a, "%.2f" % (w / a if a else float("nan")),
                   "<= alone + 4 MiB", "yes" if w <= a + 4 else "NO"))


# --- output ----------------------------------------------------------------------

def print_table(b):
    header = ("measure", "result", "reference", "ratio", "target", "met?")
    rows = b.rows
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]

    def line(r):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"

    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print("Reports: medians of %d wrk runs of %s s; ratio is the median of per-run rates of the "
          "month over the twin's month measured right after it.\nExport: median MB/s of %d "
          "downloads; peak RSS is the largest over them and the first (checking) one, above the "
          "RSS right before each.\n"
          "-wal: largest size over %d runs, each from an emptied -wal file."
          % (b.args.runs, b.args.duration, b.args.runs, b.args.runs))
    for e in b.errors:
        print("ERROR " + e)


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--pid", type=int, required=True)
    p.add_argument("--db", required=True)
    p.add_argument("--wrk-dir", required=True)
    p.add_argument("--threads", type=int, default=2)
    # One account holds at most two places on the page pool (a third heavy
    # page is answered 503 at once), so the report is read over two.
    p.add_argument("--conns", type=int, default=2)
    p.add_argument("--duration", default="5")
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--wal-seconds", type=int, default=10)
    p.add_argument("--only", default="")
    b = Bench(p.parse_args())

    if any(b.wanted(k) for k in ("reports_month", "reports_year", "reports_month_alone")):
        reports(b)
    if b.wanted("export_csv") or b.wanted("export_wal"):
        account, session = b.signup("reports-export@example.com")
        seed.insert_export(b.sql(), account)
        if b.wanted("export_csv"):
            export_csv(b, session, seed.EXPORT_PAYMENTS)
        if b.wanted("export_wal"):
            _, writer = b.signup("reports-writer@example.com")
            export_wal(b, writer, session)
    print_table(b)
    return 3 if b.errors else 0


if __name__ == "__main__":
    sys.exit(main())
