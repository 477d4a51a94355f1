#!/usr/bin/env python3
"""What hostile or unlucky clients can make the CRM server hold, measured.

    bench/bounds.py BINARY [MEASURE...]

starts BINARY (a Release build of the server) on 127.0.0.1 with a fresh
database for each measure and prints one line per measure:

  deep     login p90 alone, then beside 16 clients asking again and again
           for /customers?offset=199980 of an account with 200,000
           customers (want: within 2x of alone)
  bombs    peak RSS while eight 10 MiB bodies of "a&a&..." arrive at once
           (want: under 200 MB)
  parked   RSS held while 100 connections each send all but the last byte
           of a 10 MiB body (want: at most 256 MiB above idle)
  wal      largest -wal file while one client reads a wide page at 20 KB/s
           and four clients add records, for WAL_SECONDS (default 60)
           (want: at most 64 MiB)
  fair     another account's /clients?limit=101 beside one account's eight
           slow readers of a wide page (want: within 100 ms)
  owner    the owner's password change, posted 2 s after logging in, while
           eight clients of another address log in with the same password
           as fast as they can; five rounds (want: 5 of 5 succeed, and
           only the owner's session is left)
  amplify  peak RSS while three clients read an agenda of 200 appointments
           whose reminder template repeats {time} (a 4,000-byte time) and
           500 connections ask for a customers page of 4 KB fields of '<"'
           and never read it (want: under 512 MiB together)
  anon     a signed-in create and a login while 26 anonymous connections
           each park all but the last byte of a 10 MiB body (want: 200 and
           401, not 503)
  flood    login p90 alone, then beside 16 clients sending
           GET /auth/login?a&a&... of about 1 MiB again and again (want:
           within 3x of alone)
  metrics  RSS held by 400 connections to the metrics listener that each
           send a header and a 1 MiB body (want: a few MiB)

and the storage side's (bench/bounds_store.py):

  hung     with the PostgreSQL cluster stopped (SIGSTOP, every process),
           /healthz, the htmx file and the login form beside pages that need
           the database, and those pages' answers (want: /healthz within
           100 ms, 503 with Retry-After within about a second); needs
           CRM_TEST_PG (run under tests/pg/with-cluster), else skipped
  exports  another account's report alone, then beside twelve slow readers
           of one account's 40 MB export, the server on four CPUs (so its
           page pool has six threads) (want: within 2x of alone)
  orphans  rows left without their client after 40 rounds of creates of
           every kind racing the client's deletion (want: 0), on SQLite and,
           under CRM_TEST_PG, on PostgreSQL through two servers
  erasure  copies of an erased customer's texts in the file and the -wal
           after the erasure answers (want: 0)
  report   a five-year report of a busy account (200,000 payments, 30,000
           unpaid): page bytes and time alone, peak RSS of twelve at once
  closing  another account's creates while a 210,000-row account closes:
           their p99 and longest wait, and how long the closing took

With no MEASURE it runs them all.
"""

import http.client
import multiprocessing
import os
import re
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

from loadtools import percentile, read_response, rss_kib

MIB = 1 << 20


class Server:
    def __init__(self, binary, *flags, db=None, cpus=None):
        self.dir = tempfile.TemporaryDirectory(prefix="crm-bounds-")
        self.db = db or os.path.join(self.dir.name, "crm.db")
        # From the repository root, where the templates it checks lie.
        root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        # On `cpus` only, the server sizes its pools as a machine of that
        # many cores would.
        pinned = ["taskset", "-c", cpus] if cpus else []
        self.proc = subprocess.Popen(
            pinned + [os.path.abspath(binary), "--addr", "127.0.0.1:0", "--db", self.db, *flags],
            cwd=root,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            text=True,
        )
        line = self.proc.stdout.readline()
        self.port = int(re.search(r":(\d+)", line).group(1))
        self.metrics_port = None
        if "--metrics-addr" in flags:
            line = self.proc.stdout.readline()
            self.metrics_port = int(re.search(r"localhost:(\d+)", line).group(1))
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()

    def close(self):
        self.proc.kill()
        self.proc.wait()
        self.dir.cleanup()

    def rss_mib(self):
        return rss_kib(self.proc.pid) / 1024

    def sql(self):
        return sqlite3.connect(self.db, timeout=30)

    def session(self, account, email):
        """An account row `account` and a session of the same name."""
        with self.sql() as db:
            db.execute(
                "INSERT INTO accounts (account_id, email, name, password, created_at) "
                "VALUES (?, ?, 'Bench', 'x', 0)",
                (account, email),
            )
            db.execute(
                "INSERT INTO sessions (session_id, account_id, expires) VALUES (?, ?, ?)",
                ("s%d" % account, account, int(time.time()) + 86400),
            )
        return "s%d" % account

    def connect(self, rcvbuf=0):
        s = socket.socket()
        if rcvbuf:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        s.connect(("127.0.0.1", self.port))
        return s


def get(path, session=None):
    cookie = "Cookie: session=%s\r\n" % session if session else ""
    return ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % (path, cookie)).encode()


def timed_gets(server, path, count, session=None, stop=None):
    """Latencies in ms of `count` GETs on one keep-alive connection."""
    s = server.connect()
    took = []
    for _ in range(count):
        if stop is not None and stop.is_set():
            break
        start = time.perf_counter()
        s.sendall(get(path, session))
        read_response(s)
        took.append((time.perf_counter() - start) * 1000)
    s.close()
    return took


def hammer(port, session, stop, results):
    """Asks for the deep page until `stop`; puts (latencies, statuses)."""
    s = socket.create_connection(("127.0.0.1", port))
    took, statuses = [], set()
    while not stop.is_set():
        start = time.perf_counter()
        s.sendall(get("/customers?offset=199980", session))
        statuses.add(read_response(s))
        took.append((time.perf_counter() - start) * 1000)
    s.close()
    results.put((took, statuses))


def deep(binary):
    server = Server(binary)
    try:
        session = server.session(1, "deep@example.com")
        with server.sql() as db:
            db.execute("INSERT INTO clients (account_id, name, created_at) VALUES (1, 'C', 0)")
            db.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
                "SELECT 1, 'Customer ' || i, '', '', '', i FROM n"
            )
        timed_gets(server, "/auth/login", 50)
        alone = percentile(timed_gets(server, "/auth/login", 400), 90)
        # Processes of their own, so that the clients do not share one
        # interpreter lock with the measuring one.
        stop = multiprocessing.Event()
        deep_took = multiprocessing.Queue()
        hammers = [
            multiprocessing.Process(target=hammer, args=(server.port, session, stop, deep_took))
            for _ in range(16)
        ]
        for h in hammers:
            h.start()
        time.sleep(2)
        beside = percentile(timed_gets(server, "/auth/login", 400), 90)
        stop.set()
        took, statuses = [], set()
        for _ in hammers:
            t, s = deep_took.get()
            took += t
            statuses |= s
        for h in hammers:
            h.join()
        print(
            "deep    login_p90_alone_ms=%.2f login_p90_beside_ms=%.2f ratio=%.2f "
            "deep_pages=%d deep_p50_ms=%.0f deep_statuses=%s"
            % (alone, beside, beside / alone, len(took), percentile(took, 50), sorted(statuses))
        )
    finally:
        server.close()


def watch_rss(server, stop, into):
    while not stop.is_set():
        into.append(server.rss_mib())
        time.sleep(0.01)


def send_bodies(server, count, head, body, last):
    """`count` connections each send `head`, `body`; then, if `last`, it and
    read the answer. Returns the statuses (0 when the server closed first)."""
    statuses = [0] * count

    def one(i):
        s = server.connect()
        try:
            s.sendall(head + body)
            if last:
                s.sendall(last)
            statuses[i] = read_response(s)
        except OSError:
            pass
        finally:
            s.close()

    threads = [threading.Thread(target=one, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    return threads, statuses


def bombs(binary):
    server = Server(binary)
    try:
        idle = server.rss_mib()
        body = b"a&" * (5 * MIB)
        head = (
            "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n"
            % len(body)
        ).encode()
        stop, samples = threading.Event(), []
        watcher = threading.Thread(target=watch_rss, args=(server, stop, samples))
        watcher.start()
        threads, statuses = send_bodies(server, 8, head, body, None)
        for t in threads:
            t.join()
        stop.set()
        watcher.join()
        print(
            "bombs   idle_mib=%.0f peak_mib=%.0f statuses=%s"
            % (idle, max(samples), ",".join(str(s) for s in sorted(set(statuses))))
        )
    finally:
        server.close()


def parked(binary):
    server = Server(binary)
    try:
        idle = server.rss_mib()
        body = b"p" * (10 * MIB - 1)
        head = (
            "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n"
            % (len(body) + 1)
        ).encode()
        socks, refused = [], 0
        for _ in range(100):
            s = server.connect()
            s.settimeout(30)
            try:
                s.sendall(head + body)
            except OSError:
                refused += 1
            socks.append(s)
        time.sleep(1)
        held = [server.rss_mib() for _ in range(20) if time.sleep(0.05) is None]
        for s in socks:
            s.close()
        print(
            "parked  idle_mib=%.0f held_mib=%.0f above_idle_mib=%.0f refused_while_sending=%d"
            % (idle, max(held), max(held) - idle, refused)
        )
    finally:
        server.close()


def wide_account(server):
    """Account 1 with a customer page of some 300 MB; returns its session."""
    session = server.session(1, "wide@example.com")
    with server.sql() as db:
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 125) "
            "INSERT INTO clients (account_id, name, created_at) "
            "SELECT 1, printf('%.*c', 4000, '\"'), 0 FROM n"
        )
        db.execute(
            "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
            "SELECT client_id, 'Customer ' || client_id, '', '', '', 0 FROM clients"
        )
    return session


def wal(binary):
    seconds = int(os.environ.get("WAL_SECONDS", "60"))
    server = Server(binary)
    try:
        session = wide_account(server)
        stop = threading.Event()

        def slow_reader():
            s = server.connect(rcvbuf=4096)
            s.sendall(get("/customers?limit=-1", session))
            while not stop.is_set():
                if not s.recv(2048):
                    break
                time.sleep(0.1)  # 20 KB/s
            s.close()

        def writer(n):
            s = server.connect()
            i = 0
            while not stop.is_set():
                form = "name=w%d-%d&notes=%s" % (n, i, "n" * 2000)
                s.sendall(
                    (
                        "POST /clients HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=%s\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: %d\r\n\r\n%s" % (session, len(form), form)
                    ).encode()
                )
                read_response(s)
                i += 1
            s.close()

        threads = [threading.Thread(target=slow_reader)]
        threads += [threading.Thread(target=writer, args=(n,)) for n in range(4)]
        for t in threads:
            t.start()
        largest = 0
        end = time.time() + seconds
        while time.time() < end:
            try:
                largest = max(largest, os.path.getsize(server.db + "-wal"))
            except OSError:
                pass
            time.sleep(0.1)
        stop.set()
        for t in threads:
            t.join()
        with server.sql() as db:
            added = db.execute("SELECT count(*) FROM clients WHERE name LIKE 'w%'").fetchone()[0]
        print("wal     seconds=%d largest_wal_mib=%.1f records_added=%d" % (seconds, largest / MIB, added))
    finally:
        server.close()


def fair(binary):
    server = Server(binary)
    try:
        session = wide_account(server)
        other = server.session(2, "other@example.com")
        with server.sql() as db:
            db.execute("INSERT INTO clients (account_id, name, created_at) VALUES (2, 'Mine', 0)")
        readers, statuses = [], []
        for _ in range(8):
            s = server.connect(rcvbuf=4096)
            s.sendall(get("/customers?limit=-1", session))
            statuses.append(s.recv(12).decode(errors="replace")[9:12])
            readers.append(s)
        took = timed_gets(server, "/clients?limit=101", 20, other)
        for s in readers:
            s.close()
        print(
            "fair    reader_statuses=%s other_p50_ms=%.1f other_max_ms=%.1f"
            % (",".join(sorted(statuses)), percentile(took, 50), max(took))
        )
    finally:
        server.close()


def post(port, path, body, session=None, forwarded_for=None):
    """One POST on a connection of its own: (status, headers)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
    headers = {"Content-Type": "application/x-www-form-urlencoded"}
    if session:
        headers["Cookie"] = "session=" + session
    if forwarded_for:
        headers["X-Forwarded-For"] = forwarded_for
    conn.request("POST", path, body, headers)
    res = conn.getresponse()
    res.read()
    conn.close()
    return res.status, res.headers


def owner(binary):
    ok, made, refused, sent, seconds, left = 0, 0, 0, 0, 0.0, []
    rounds = 5
    for _ in range(rounds):
        # The flood comes through the trusted proxy from an address of its own.
        server = Server(binary, "--trust-proxy", "127.0.0.1/32")
        try:
            _, headers = post(
                server.port, "/auth/signup", "email=owner%40example.com&name=Owner&password=pw"
            )
            session = re.search(r"session=([^;]+)", headers["Set-Cookie"]).group(1)
            stop = threading.Event()
            counts = []

            def flood():
                mine = {}
                while not stop.is_set():
                    status, _ = post(
                        server.port,
                        "/auth/login",
                        "email=owner%40example.com&password=pw",
                        forwarded_for="203.0.113.9",
                    )
                    mine[status] = mine.get(status, 0) + 1
                counts.append(mine)

            threads = [threading.Thread(target=flood) for _ in range(8)]
            start = time.perf_counter()
            for t in threads:
                t.start()
            time.sleep(2)
            status, headers = post(
                server.port, "/auth/account", "name=Owner&password=new-secret", session
            )
            stop.set()
            for t in threads:
                t.join()
            seconds += time.perf_counter() - start
            ok += status == 302 and headers.get("Location") == "/auth/account"
            for mine in counts:
                made += mine.get(302, 0)
                refused += mine.get(429, 0)
                sent += sum(mine.values())
            with server.sql() as db:
                left.append(db.execute("SELECT count(*) FROM sessions").fetchone()[0])
        finally:
            server.close()
    print(
        "owner   changes_ok=%d/%d flood_requests_per_s=%.0f logins_made=%d refused_429=%d "
        "sessions_left=%s"
        % (ok, rounds, sent / seconds, made, refused, ",".join(map(str, left)))
    )
def amplify(binary):
    server = Server(binary)
    try:
        session = server.session(1, "amp@example.com")
        today = time.strftime("%Y-%m-%d", time.gmtime(time.time() - 3 * 3600))
        with server.sql() as db:
            db.execute("INSERT INTO clients (account_id, name, created_at) VALUES (1, 'C', 0)")
            db.execute(
                "INSERT INTO account_settings (account_id, time_zone, country_code, "
                "reminder_template, birthday_template, updated_at) "
                "VALUES (1, 'America/Sao_Paulo', '55', ?, '', 0)",
                ("{time}" * 166,),
            )
            db.execute(
                "INSERT INTO services (client_id, name, price, description, duration, created_at) "
                "VALUES (1, 'S', 50, '', '30', 0)"
            )
            fields = ('<"' * 2000,) * 3
            for i in range(100):
                db.execute(
                    "INSERT INTO customers (client_id, name, phone, birth_date, instagram, "
                    "created_at) VALUES (1, ?, ?, '', ?, ?)",
                    (*fields, i),
                )
            for i in range(200):
                db.execute(
                    "INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, "
                    "status, created_at) VALUES (1, ?, 1, ?, ?, 'pending', 0)",
                    (1 + i % 100, today, "9" * 4000),
                )
        idle = server.rss_mib()
        stop, samples = threading.Event(), []
        watcher = threading.Thread(target=watch_rss, args=(server, stop, samples))
        watcher.start()
        sizes, statuses = [0, 0, 0], []

        def read_agenda(i):
            s = server.connect()
            s.settimeout(120)
            s.sendall(get("/agenda", session)[:-2] + b"Connection: close\r\n\r\n")
            while True:
                chunk = s.recv(1 << 20)
                if not chunk:
                    break
                sizes[i] += len(chunk)
            s.close()

        holders = []
        for _ in range(500):
            s = server.connect(rcvbuf=4096)
            s.sendall(get("/customers?limit=100", session))
            holders.append(s)
        readers = [threading.Thread(target=read_agenda, args=(i,)) for i in range(3)]
        for t in readers:
            t.start()
        for t in readers:
            t.join()
        time.sleep(2)
        for s in holders:
            s.settimeout(0.2)
            try:
                statuses.append(s.recv(12).decode(errors="replace")[9:12] or "closed")
            except OSError:
                statuses.append("none")
        stop.set()
        watcher.join()
        for s in holders:
            s.close()
        counts = {k: statuses.count(k) for k in sorted(set(statuses))}
        print(
            "amplify idle_mib=%.0f peak_mib=%.0f agenda_mb=%.1f holders=%s"
            % (idle, max(samples), max(sizes) / 1e6, counts)
        )
    finally:
        server.close()


def anon(binary):
    server = Server(binary)
    try:
        session = server.session(1, "anon@example.com")
        body = b"p" * (10 * MIB - 1)
        head = (
            "POST /auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n"
            % (len(body) + 1)
        ).encode()
        socks = []
        for _ in range(26):
            s = server.connect()
            s.settimeout(5)
            try:
                s.sendall(head + body)
            except OSError:
                pass
            socks.append(s)
        time.sleep(1)

        def post(path, form, cookie):
            s = server.connect()
            s.settimeout(30)
            start = time.perf_counter()
            s.sendall(
                (
                    "POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s"
                    "Content-Type: application/x-www-form-urlencoded\r\n"
                    "Content-Length: %d\r\n\r\n%s"
                    % (path, "Cookie: session=%s\r\n" % cookie if cookie else "", len(form), form)
                ).encode()
            )
            status = read_response(s)
            s.close()
            return status, (time.perf_counter() - start) * 1000

        create, create_ms = post("/clients", "name=Served&phone=555", session)
        login, login_ms = post("/auth/login", "email=x%40example.com&password=wrong", None)
        rss = server.rss_mib()
        for s in socks:
            s.close()
        print(
            "anon    create_status=%d create_ms=%.1f login_status=%d login_ms=%.1f rss_mib=%.0f"
            % (create, create_ms, login, login_ms, rss)
        )
    finally:
        server.close()


def flooder(port, stop, counts):
    line = b"GET /auth/login?" + b"a&" * (MIB // 2 - 64) + b" HTTP/1.1\r\nHost: x\r\n\r\n"
    sent, statuses = 0, set()
    while not stop.is_set():
        s = socket.create_connection(("127.0.0.1", port))
        s.settimeout(10)
        try:
            s.sendall(line)
            statuses.add(s.recv(12).decode(errors="replace")[9:12])
        except OSError:
            statuses.add("reset")
        s.close()
        sent += 1
    counts.put((sent, statuses))


def flood(binary):
    server = Server(binary)
    try:
        timed_gets(server, "/auth/login", 50)
        alone = percentile(timed_gets(server, "/auth/login", 400), 90)
        stop, counts = multiprocessing.Event(), multiprocessing.Queue()
        procs = [
            multiprocessing.Process(target=flooder, args=(server.port, stop, counts))
            for _ in range(16)
        ]
        for p in procs:
            p.start()
        time.sleep(2)
        beside = percentile(timed_gets(server, "/auth/login", 400), 90)
        stop.set()
        sent, statuses = 0, set()
        for _ in procs:
            n, st = counts.get()
            sent += n
            statuses |= st
        for p in procs:
            p.join()
        print(
            "flood   login_p90_alone_ms=%.2f login_p90_beside_ms=%.2f ratio=%.2f "
            "huge_requests=%d statuses=%s" % (alone, beside, beside / alone, sent, sorted(statuses))
        )
    finally:
        server.close()


def metrics(binary):
    server = Server(binary, "--metrics-addr", "127.0.0.1:0")
    try:
        idle = server.rss_mib()
        body = b"m" * (MIB - 1)
        head = b"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: %d\r\n\r\n" % (len(body) + 1)
        socks, reached = [], 0
        metrics_port = server.metrics_port
        for _ in range(400):
            s = socket.socket()
            s.settimeout(2)
            try:
                s.connect(("127.0.0.1", metrics_port))
                s.sendall(head + body)
                reached += 1
            except OSError:
                pass
            socks.append(s)
        held = server.rss_mib()
        for s in socks:
            s.close()
        print(
            "metrics idle_mib=%.0f held_mib=%.0f above_idle_mib=%.0f bodies_sent_whole=%d"
            % (idle, held, held - idle, reached)
        )
    finally:
        server.close()


MEASURES = {
    "deep": deep,
    "bombs": bombs,
    "parked": parked,
    "wal": wal,
    "fair": fair,
    "owner": owner,
    "amplify": amplify,
    "anon": anon,
    "flood": flood,
    "metrics": metrics,
}


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    # The storage side's measures, which use this file's helpers.
    import bounds_store

    MEASURES.update(bounds_store.MEASURES)
    for name in sys.argv[2:] or list(MEASURES):
        MEASURES[name](sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
