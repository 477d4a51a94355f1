"""bench/bounds.py's measures of the storage side: a hung PostgreSQL, slow
export readers beside another account's report, creates racing a client's
deletion, what an erasure leaves in the files, a five-year report and the
closing of a large account. See bounds.py for what each prints.
"""

import http.client
import os
import re
import signal
import socket
import subprocess
import threading
import time

from bounds import Server, get, post, watch_rss
from loadtools import percentile


def fetch(port, path, session=None, timeout=60):
    """One GET on a connection of its own: (status, body bytes, headers, ms)."""
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    headers = {"Cookie": "session=" + session} if session else {}
    start = time.perf_counter()
    conn.request("GET", path, headers=headers)
    res = conn.getresponse()
    body = res.read()
    took = (time.perf_counter() - start) * 1000
    conn.close()
    return res.status, body, res.headers, took


def signup(port, email, name="Owner"):
    _, headers = post(port, "/auth/signup", "email=%s&name=%s&password=pw" % (email, name))
    return re.search(r"session=([^;]+)", headers["Set-Cookie"]).group(1)


def timed(port, path, count, session=None):
    return [fetch(port, path, session)[3] for _ in range(count)]


# --- PostgreSQL ---------------------------------------------------------------


def psql(uri, sql):
    out = subprocess.run(
        ["psql", "-XAtq", uri, "-c", sql], check=True, capture_output=True, text=True
    )
    return out.stdout.strip()


class PgDatabase:
    """A fresh database in the cluster CRM_TEST_PG names, dropped on close."""

    def __init__(self, name):
        self.admin = os.environ["CRM_TEST_PG"]
        self.name = "%s_%d" % (name, os.getpid())
        psql(self.admin, "CREATE DATABASE " + self.name)
        self.uri = self.admin.replace("/postgres?", "/%s?" % self.name, 1)

    def sql(self, text):
        return psql(self.uri, text)

    def close(self):
        psql(self.admin, "DROP DATABASE IF EXISTS %s WITH (FORCE)" % self.name)


def cluster_pids(uri):
    """The cluster's postmaster and every process below it."""
    host = re.search(r"host=([^&]+)", uri).group(1)
    with open(os.path.join(host, "data", "postmaster.pid")) as f:
        pids = [int(f.readline())]
    for pid in pids:
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
                pids += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return pids


def hung(binary):
    if "CRM_TEST_PG" not in os.environ:
        print("hung    skipped: needs CRM_TEST_PG (run under tests/pg/with-cluster)")
        return
    db = PgDatabase("crm_bounds_hung")
    server = Server(binary, db=db.uri)
    try:
        session = signup(server.port, "hung%40example.com")
        warm = [threading.Thread(target=fetch, args=(server.port, "/clients", session))
                for _ in range(8)]
        for t in warm:
            t.start()
        for t in warm:
            t.join()
        pids = cluster_pids(db.admin)
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        stop, pages = threading.Event(), []

        def load():
            while not stop.is_set():
                status, _, headers, took = fetch(server.port, "/clients", session)
                pages.append((status, took, headers.get("Retry-After")))

        loaders = [threading.Thread(target=load) for _ in range(8)]
        try:
            for t in loaders:
                t.start()
            time.sleep(0.5)
            health = timed(server.port, "/healthz", 50)
            htmx = timed(server.port, "/static/htmx-1.9.10.min.js", 20)
            login = timed(server.port, "/auth/login", 20)
            ready = [fetch(server.port, "/readyz") for _ in range(3)]
            time.sleep(2)
            stop.set()
            for t in loaders:
                t.join()
        finally:
            for pid in pids:
                os.kill(pid, signal.SIGCONT)
        resumed = time.perf_counter()
        while fetch(server.port, "/clients", session)[0] != 200:
            time.sleep(0.05)
        back_ms = (time.perf_counter() - resumed) * 1000
        statuses = {}
        for status, _, retry in pages:
            key = "%d%s" % (status, "+retry" if retry else "")
            statuses[key] = statuses.get(key, 0) + 1
        took = [t for _, t, _ in pages]
        print(
            "hung    stopped_pids=%d healthz_p50_ms=%.1f healthz_max_ms=%.1f htmx_max_ms=%.1f "
            "login_max_ms=%.1f page_statuses=%s page_p50_ms=%.0f page_max_ms=%.0f "
            "readyz=%s readyz_max_ms=%.0f reason=%r back_after_ms=%.0f"
            % (len(pids), percentile(health, 50), max(health), max(htmx), max(login), statuses,
               percentile(took, 50), max(took), ",".join(str(r[0]) for r in ready),
               max(r[3] for r in ready), ready[0][1].decode().strip(), back_ms)
        )
    finally:
        server.close()
        db.close()


# --- SQLite and both ----------------------------------------------------------


def exports(binary):
    server = Server(binary, cpus="0-3")
    try:
        session = server.session(1, "heavy@example.com")
        other = server.session(2, "other@example.com")
        month = time.strftime("%Y-%m-", time.gmtime())
        with server.sql() as db:
            db.execute("INSERT INTO clients (account_id, name, created_at) VALUES (1, 'A', 0)")
            db.execute("INSERT INTO clients (account_id, name, created_at) VALUES (2, 'B', 0)")
            db.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
                "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
                "SELECT 1, printf('%.*c', 4000, 'n'), '', '', '', i FROM n"
            )
            db.execute(
                "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
                "VALUES (2, 'Bia', '1', '', '', 0)"
            )
            db.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                "INSERT INTO payments (client_id, customer_id, has_paid, amount, payment_date, "
                "payment_method, created_at) SELECT 2, 10001, i % 5 <> 0, 10 + i % 90, "
                "? || printf('%02d', 1 + i % 28), 'pix', 0 FROM n",
                (month,),
            )
        timed(server.port, "/reports", 5, other)
        alone = timed(server.port, "/reports", 20, other)
        readers, statuses = [], []
        for _ in range(12):
            s = server.connect(rcvbuf=4096)
            s.sendall(get("/export/customers.csv", session))
            statuses.append(s.recv(12).decode(errors="replace")[9:12])
            readers.append(s)
        beside = [fetch(server.port, "/reports", other, timeout=120)[3] for _ in range(5)]
        ready = fetch(server.port, "/readyz", timeout=120)
        for s in readers:
            s.close()
        counts = {k: statuses.count(k) for k in sorted(set(statuses))}
        print(
            "exports readers=%s report_p50_alone_ms=%.1f report_p50_beside_ms=%.1f "
            "report_max_beside_ms=%.1f ratio=%.2f readyz=%d readyz_ms=%.1f"
            % (counts, percentile(alone, 50), percentile(beside, 50), max(beside),
               percentile(beside, 50) / percentile(alone, 50), ready[0], ready[3])
        )
    finally:
        server.close()


def race_round(ports, session, owned):
    """Creates of every kind for `owned`'s client against its deletion;
    returns the create statuses seen."""
    client, customer, service, question = owned
    c = "client_id=%d" % client
    creates = [
        ("/customers", c + "&name=Racer&phone=1"),
        ("/services", c + "&name=Cut&price=10"),
        ("/scheduling", c + "&customer_id=%d&service_id=%d&plan_date=2030-01-02&time=10:00"
         % (customer, service)),
        ("/payments", c + "&customer_id=%d&amount=5" % customer),
        ("/questions", c + "&customer_id=%d&question=Open%%3F" % customer),
        ("/answers", "question_id=%d&answer=Yes" % question),
    ]
    start, done, seen = threading.Barrier(len(creates) + 1), threading.Event(), {}

    def create(i):
        start.wait()
        last = False
        while not last:
            last = done.is_set()
            status, _ = post(ports[i % 2], creates[i][0], creates[i][1], session)
            seen[status] = seen.get(status, 0) + 1

    threads = [threading.Thread(target=create, args=(i,)) for i in range(len(creates))]
    for t in threads:
        t.start()
    start.wait()
    conn = http.client.HTTPConnection("127.0.0.1", ports[1], timeout=60)
    conn.request("DELETE", "/clients/%d" % client, headers={"Cookie": "session=" + session})
    conn.getresponse().read()
    conn.close()
    done.set()
    for t in threads:
        t.join()
    return seen


ORPHANS = " + ".join(
    "(SELECT count(*) FROM %s WHERE client_id NOT IN (SELECT client_id FROM clients))" % t
    for t in ("customers", "services", "scheduling", "payments", "questions", "answers")
)


def race(ports, query, rounds=40):
    """40 rounds on the servers at `ports`; query(sql) runs a statement on
    their database. Returns (orphans, rounds with any, statuses)."""
    session = signup(ports[0], "racer%40example.com")
    account = int(query("SELECT account_id FROM accounts WHERE email = 'racer@example.com'"))
    orphans, spoilt, statuses = 0, 0, {}
    for i in range(rounds):
        post(ports[0], "/clients", "name=Round+%d" % i, session)
        client = int(query("SELECT max(client_id) FROM clients WHERE account_id = %d" % account))
        c = "client_id=%d" % client
        post(ports[0], "/customers", c + "&name=Ann&phone=1", session)
        post(ports[0], "/services", c + "&name=Cut&price=10", session)
        customer = int(query("SELECT max(customer_id) FROM customers WHERE " + c))
        service = int(query("SELECT max(service_id) FROM services WHERE " + c))
        post(ports[0], "/questions", c + "&customer_id=%d&question=Q" % customer, session)
        question = int(query("SELECT max(question_id) FROM questions WHERE " + c))
        seen = race_round(ports, session, (client, customer, service, question))
        for k, v in seen.items():
            statuses[k] = statuses.get(k, 0) + v
        now = int(query("SELECT " + ORPHANS))
        spoilt += now > orphans
        orphans = now
    return orphans, spoilt, statuses


def orphans(binary):
    server = Server(binary)
    try:
        def query(sql):
            with server.sql() as db:
                return db.execute(sql).fetchone()[0]

        left, spoilt, statuses = race([server.port, server.port], query)
        print("orphans sqlite rounds=40 orphan_rows=%d rounds_with_orphans=%d create_statuses=%s"
              % (left, spoilt, dict(sorted(statuses.items()))))
    finally:
        server.close()
    if "CRM_TEST_PG" not in os.environ:
        print("orphans postgres skipped: needs CRM_TEST_PG (run under tests/pg/with-cluster)")
        return
    db = PgDatabase("crm_bounds_orphans")
    first = Server(binary, db=db.uri)
    second = Server(binary, db=db.uri)
    try:
        left, spoilt, statuses = race([first.port, second.port], db.sql)
        print("orphans postgres_two_servers rounds=40 orphan_rows=%d rounds_with_orphans=%d "
              "create_statuses=%s" % (left, spoilt, dict(sorted(statuses.items()))))
    finally:
        first.close()
        second.close()
        db.close()


def copies(server, texts):
    found = 0
    for path in (server.db, server.db + "-wal"):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            continue
        found += sum(data.count(t.encode()) for t in texts)
    return found


def erasure(binary):
    server = Server(binary)
    try:
        session = signup(server.port, "eraser%40example.com")
        with server.sql() as db:
            client = db.execute("SELECT client_id FROM clients").fetchone()[0]
        c = "client_id=%d" % client
        post(server.port, "/customers", c + "&name=Zebulon+Quaxworthy&phone=%2B5511987612345"
             "&instagram=%40quax_zeb", session)
        with server.sql() as db:
            customer = db.execute("SELECT max(customer_id) FROM customers").fetchone()[0]
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        post(server.port, "/questions", c + "&customer_id=%d&question=Flumbering+question"
             % customer, session)
        for i in range(100):
            post(server.port, "/clients", "name=Other+%d" % i, session)
        texts = ["Zebulon Quaxworthy", "5511987612345", "quax_zeb", "Flumbering question"]
        before = copies(server, texts)
        start = time.perf_counter()
        status, _ = post(server.port, "/customers/%d/erase" % customer, "confirm=erase", session)
        took = (time.perf_counter() - start) * 1000
        after = copies(server, texts)
        time.sleep(1)
        print("erasure status=%d copies_before=%d copies_after=%d copies_1s_later=%d "
              "erase_ms=%.1f wal_bytes=%d"
              % (status, before, after, copies(server, texts), took,
                 os.path.getsize(server.db + "-wal")))
    finally:
        server.close()


def report(binary):
    server = Server(binary)
    try:
        session = server.session(1, "busy@example.com")
        with server.sql() as db:
            db.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8) "
                "INSERT INTO clients (account_id, name, created_at) SELECT 1, 'Shop ' || i, 0 "
                "FROM n"
            )
            db.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                "INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at) "
                "SELECT 1 + i % 8, 'Customer ' || i, '+55 11 9' || (10000000 + i), '', '', 0 "
                "FROM n"
            )
            db.execute(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000) "
                "INSERT INTO payments (client_id, customer_id, has_paid, amount, payment_date, "
                "payment_method, created_at) SELECT 1 + i % 8, 1 + i % 1200, i % 20 >= 3, "
                "20 + i % 180, date('2021-01-01', '+' || (i % 1826) || ' days'), 'pix', 0 FROM n"
            )
        path = "/reports?from=2021-01-01&to=2025-12-31"
        status, body, _, took = fetch(server.port, path, session)
        idle = server.rss_mib()
        stop, samples = threading.Event(), []
        watcher = threading.Thread(target=watch_rss, args=(server, stop, samples))
        watcher.start()
        answers = []
        twelve = [threading.Thread(target=lambda: answers.append(fetch(server.port, path,
                                                                       session)[0]))
                  for _ in range(12)]
        start = time.perf_counter()
        for t in twelve:
            t.start()
        for t in twelve:
            t.join()
        all_ms = (time.perf_counter() - start) * 1000
        stop.set()
        watcher.join()
        counts = {k: answers.count(k) for k in sorted(set(answers))}
        print("report  status=%d page_mb=%.2f page_ms=%.0f idle_mib=%.0f twelve_peak_mib=%.0f "
              "twelve_ms=%.0f twelve_statuses=%s"
              % (status, len(body) / 1e6, took, idle, max(samples), all_ms, counts))
    finally:
        server.close()


def closing(binary):
    server = Server(binary)
    try:
        session = signup(server.port, "large%40example.com")
        other = signup(server.port, "other%40example.com")
        with server.sql() as db:
            client = db.execute(
                "SELECT client_id FROM clients c JOIN accounts a USING (account_id) "
                "WHERE a.email = 'large@example.com'"
            ).fetchone()[0]
            for table, columns, values in (
                ("customers", "client_id, name, phone, birth_date, instagram, created_at",
                 "?, 'Customer ' || i, '1', '', '', i"),
                ("scheduling",
                 "client_id, customer_id, service_id, plan_date, time, status, created_at",
                 "?, i, 1, '2025-01-01', '10:00', 'done', i"),
                ("payments",
                 "client_id, customer_id, has_paid, amount, payment_date, created_at",
                 "?, i, 1, 10, '2025-01-01', i"),
            ):
                db.execute(
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                    "WHERE i < 70000) INSERT INTO %s (%s) SELECT %s FROM n"
                    % (table, columns, values),
                    (client,),
                )
        stop, waits, statuses = threading.Event(), [], {}

        def write():
            s = server.connect()
            i = 0
            while not stop.is_set():
                form = "name=w%d" % i
                start = time.perf_counter()
                s.sendall(
                    ("POST /clients HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: session=%s\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: %d\r\n\r\n%s" % (other, len(form), form)).encode()
                )
                data = s.recv(65536)
                status = int(data.split()[1])
                statuses[status] = statuses.get(status, 0) + 1
                waits.append((time.perf_counter() - start) * 1000)
                i += 1
            s.close()

        writers = [threading.Thread(target=write) for _ in range(4)]
        for t in writers:
            t.start()
        time.sleep(1)
        before = len(waits)
        start = time.perf_counter()
        status, _ = post(server.port, "/settings/close-account", "password=pw", session)
        close_ms = (time.perf_counter() - start) * 1000
        during = waits[before:]
        stop.set()
        for t in writers:
            t.join()
        with server.sql() as db:
            left = db.execute(
                "SELECT (SELECT count(*) FROM customers WHERE client_id = ?1) + "
                "(SELECT count(*) FROM scheduling WHERE client_id = ?1) + "
                "(SELECT count(*) FROM payments WHERE client_id = ?1)", (client,)
            ).fetchone()[0]
        print("closing status=%d rows=210000 close_ms=%.0f rows_left=%d other_writes=%d "
              "other_p50_ms=%.1f other_p99_ms=%.1f other_max_ms=%.1f other_statuses=%s"
              % (status, close_ms, left, len(during), percentile(during, 50),
                 percentile(during, 99), max(during) if during else 0, statuses))
    finally:
        server.close()


MEASURES = {
    "hung": hung,
    "exports": exports,
    "orphans": orphans,
    "erasure": erasure,
    "report": report,
    "closing": closing,
}
