#!/usr/bin/env python3
"""Data and table of bench/run's page rows: each list page at 1x and 100x the
bench account's rows, at 20 and 1,000 clients with the same totals, alone
and among 10,000 other accounts, and against its own limit.

  shape  FILE EMAIL LAYOUT   keeps the account of EMAIL alone in FILE (its
         sign-up, sessions and clients stay) and gives it the rows of
         LAYOUT: base (20 clients, 1,000 customers, as bench/run seeds),
         x100 (every count 100 times), c1000 (1,000 clients, the same
         totals) or crowd (base, then 10,000 other accounts after it).
  trace  ALL OUT START END   cuts one request's statements out of a trace.
  table  RESULTS             prints the rows (medians of the runs).

Rows are generated in SQL (recursive CTEs), not through sign-ups or forms,
so the large files take seconds.
"""

import sqlite3
import statistics
import sys

PAGES = ("clients", "customers", "services", "scheduling", "payments", "questions", "answers")

# Counts per layout: clients, customers, services. Appointments and payments
# are 2 per customer, questions 1 per 2 customers, an answer per question.
LAYOUTS = {
    "base": (20, 1000, 100),
    "x100": (2000, 100000, 10000),
    "c1000": (1000, 1000, 100),
    "crowd": (20, 1000, 100),
}
CROWD_ACCOUNTS = 10000

# Goals of the rows (the ratio of the rates must be at least this).
GOALS = {"x100": 0.8, "c1000": 0.67, "crowd": 0.83, "limit": 0.8}


def records_sql(client_ids, customers, services):
    """The account's records over the clients in temp table c(client_id, k)."""
    nc = client_ids
    return f"""
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {customers} - 1)
INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at)
  SELECT (SELECT client_id FROM c WHERE k = i % {nc}), 'Customer ' || i,
         '+1 555 ' || (100000 + i), printf('19%02d-%02d-%02d', 60 + i % 40, 1 + i % 12, 1 + i % 28),
         '@customer' || i, strftime('%s', 'now') - 86400 + i
  FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {services} - 1)
INSERT INTO services (client_id, name, price, description, duration, created_at)
  SELECT (SELECT client_id FROM c WHERE k = i % {nc}), 'Service ' || i, 20 + i % 80,
         'Description of service ' || i, (30 + 15 * (i % 4)) || ' min',
         strftime('%s', 'now') - 86400 + i
  FROM n;
CREATE TEMP TABLE cu AS
  SELECT customer_id, client_id, row_number() OVER (ORDER BY customer_id) - 1 AS k
  FROM customers WHERE client_id IN (SELECT client_id FROM c);
CREATE UNIQUE INDEX temp.cu_k ON cu (k);
CREATE TEMP TABLE sv AS
  SELECT service_id, row_number() OVER (ORDER BY service_id) - 1 AS k
  FROM services WHERE client_id IN (SELECT client_id FROM c);
CREATE UNIQUE INDEX temp.sv_k ON sv (k);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2 * {customers} - 1)
INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status, created_at)
  SELECT cu.client_id, cu.customer_id, (SELECT service_id FROM sv WHERE sv.k = i % {services}),
         date('now', '+' || (i % 60) || ' days'), printf('%02d:00', 9 + i % 9),
         CASE i % 3 WHEN 0 THEN 'pending' WHEN 1 THEN 'confirmed' ELSE 'done' END,
         strftime('%s', 'now') - 86400 + i
  FROM n JOIN cu ON cu.k = i % {customers};
INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, payment_date,
                      payment_method, created_at)
  SELECT client_id, customer_id, schedule_id, schedule_id % 2, 20 + schedule_id % 80, plan_date,
         CASE schedule_id % 3 WHEN 0 THEN 'cash' WHEN 1 THEN 'card' ELSE 'pix' END, created_at
  FROM scheduling WHERE client_id IN (SELECT client_id FROM c);
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < {customers} / 2 - 1)
INSERT INTO questions (client_id, customer_id, question, timestamp, status, created_at)
  SELECT cu.client_id, cu.customer_id, 'Question ' || i || ': is there a slot tomorrow?',
         strftime('%s', 'now') - 3600 + i, 'pending', strftime('%s', 'now') - 3600 + i
  FROM n JOIN cu ON cu.k = (2 * i) % {customers};
INSERT INTO answers (client_id, question_id, answer, timestamp, status, created_at)
  SELECT client_id, question_id, 'Yes, at 10:00.', timestamp + 60, 'active', created_at + 60
  FROM questions WHERE client_id IN (SELECT client_id FROM c);
"""


# Each other account: its sign-up's client, 10 customers, 2 services, 20
# appointments and payments, 5 questions and answers (about 60 rows).
CROWD_SQL = f"""
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {CROWD_ACCOUNTS})
INSERT INTO accounts (email, name, password, created_at)
  SELECT 'crowd' || i || '@example.com', 'Crowd ' || i, 'x', strftime('%s', 'now') FROM n;
CREATE TEMP TABLE crowd AS SELECT account_id FROM accounts WHERE email LIKE 'crowd%@example.com';
INSERT INTO clients (account_id, name, phone, email, address, notes, created_at)
  SELECT account_id, 'Salon ' || account_id, '+1 555 0100', 'salon@example.com', '1 Main St',
         '', strftime('%s', 'now') FROM crowd;
CREATE TEMP TABLE crowd_clients AS
  SELECT client_id FROM clients WHERE account_id IN (SELECT account_id FROM crowd);
WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 9)
INSERT INTO customers (client_id, name, phone, birth_date, instagram, created_at)
  SELECT client_id, 'Customer ' || i, '+1 555 ' || (200000 + i), '1980-01-0' || (1 + i % 9),
         '@c' || i, strftime('%s', 'now') - 86400 + i
  FROM crowd_clients, k;
WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 1)
INSERT INTO services (client_id, name, price, description, duration, created_at)
  SELECT client_id, 'Cut ' || i, 50, 'A cut', '45 min', strftime('%s', 'now') - 86400 + i
  FROM crowd_clients, k;
WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < 1)
INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, status, created_at)
  SELECT cu.client_id, cu.customer_id,
         (SELECT min(service_id) FROM services s WHERE s.client_id = cu.client_id),
         date('now', '+' || ((cu.customer_id + k.i) % 60) || ' days'), '10:00', 'pending',
         cu.created_at + k.i
  FROM customers cu JOIN crowd_clients cc ON cc.client_id = cu.client_id, k;
INSERT INTO payments (client_id, customer_id, schedule_id, has_paid, amount, payment_date,
                      payment_method, created_at)
  SELECT s.client_id, s.customer_id, s.schedule_id, 0, 50, s.plan_date, 'cash', s.created_at
  FROM scheduling s JOIN crowd_clients cc ON cc.client_id = s.client_id;
INSERT INTO questions (client_id, customer_id, question, timestamp, status, created_at)
  SELECT cu.client_id, cu.customer_id, 'Open on Sunday?', cu.created_at, 'pending', cu.created_at
  FROM customers cu JOIN crowd_clients cc ON cc.client_id = cu.client_id
  WHERE cu.customer_id % 2 = 0;
INSERT INTO answers (client_id, question_id, answer, timestamp, status, created_at)
  SELECT q.client_id, q.question_id, 'No.', q.timestamp + 60, 'active', q.created_at + 60
  FROM questions q JOIN crowd_clients cc ON cc.client_id = q.client_id;
"""

RECORD_TABLES = ("answers", "questions", "payments", "scheduling", "services", "customers")


def shape(path, email, layout):
    clients, customers, services = LAYOUTS[layout]
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA busy_timeout = 5000")
    (account,) = db.execute("SELECT account_id FROM accounts WHERE email = ?", (email,)).fetchone()
    # The account alone: every other account and what it owns goes.
    others = "SELECT client_id FROM clients WHERE account_id <> %d" % account
    for table in RECORD_TABLES:
        db.execute("DELETE FROM %s WHERE client_id IN (%s)" % (table, others))
    for table in ("sessions", "clients"):
        db.execute("DELETE FROM %s WHERE account_id <> ?" % table, (account,))
    for table in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' "
                            "AND sql LIKE '%account_id INTEGER%' "
                            "AND name NOT IN ('accounts', 'sessions', 'clients')").fetchall():
        db.execute("DELETE FROM %s WHERE account_id <> ?" % table[0], (account,))
    db.execute("DELETE FROM accounts WHERE account_id <> ?", (account,))
    # Its records are generated again at the layout's counts.
    mine = "SELECT client_id FROM clients WHERE account_id = %d" % account
    for table in RECORD_TABLES:
        db.execute("DELETE FROM %s WHERE client_id IN (%s)" % (table, mine))
    (have,) = db.execute("SELECT count(*) FROM clients WHERE account_id = ?", (account,)).fetchone()
    if have > clients:
        sys.exit("the account has %d clients, more than %d" % (have, clients))
    db.executescript(f"""
BEGIN;
WITH RECURSIVE n(i) AS (SELECT {have + 1} UNION ALL SELECT i + 1 FROM n WHERE i < {clients})
INSERT INTO clients (account_id, name, phone, email, address, notes, created_at)
  SELECT {account}, 'Studio ' || i, '+1 555 01' || i, 'studio' || i || '@example.com',
         i || ' Market Street', 'Opened in 20' || (i % 100) || '; prefers morning calls',
         strftime('%s', 'now') - 86400 + i
  FROM n WHERE {clients} > {have};
CREATE TEMP TABLE c AS
  SELECT client_id, row_number() OVER (ORDER BY client_id) - 1 AS k
  FROM clients WHERE account_id = {account};
CREATE UNIQUE INDEX temp.c_k ON c (k);
""" + records_sql(clients, customers, services) + (CROWD_SQL if layout == "crowd" else "")
                     + "COMMIT;")
    counts = {t: db.execute("SELECT count(*) FROM %s" % t).fetchone()[0]
              for t in ("accounts", "clients") + RECORD_TABLES}
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    print(" ".join("%s=%d" % kv for kv in counts.items()))
    return 0


def trace(args):
    """Bytes START to END of the trace ALL, a request's statements, to OUT."""
    all_path, out_path, start, end = args[0], args[1], int(args[2]), int(args[3])
    with open(all_path, "rb") as f:
        f.seek(start)
        data = f.read(end - start)
    if not data.startswith(b"Q "):
        sys.exit("no statements traced")
    with open(out_path, "wb") as f:
        f.write(data)
    return 0


def load(path):
    results = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            run = {}
            for kv in parts[1:]:
                k, _, v = kv.partition("=")
                run[k] = float(v)
            results.setdefault(parts[0], []).append(run)
    return results


def table(path):
    res = load(path)
    rows = []
    missed = 0

    def paired(a, b, f):
        """Median over the runs of f(run of a, run of b), paired run by run."""
        ra, rb = res.get(a, []), res.get(b, [])
        n = min(len(ra), len(rb))
        return statistics.median(f(x, y) for x, y in zip(ra[:n], rb[:n])) if n else None

    def med(key, field):
        runs = res.get(key, [])
        return statistics.median(r[field] for r in runs) if runs else None

    def row(name, value, base, ratio, goal):
        nonlocal missed
        met = "-" if ratio is None else ("yes" if ratio >= goal else "NO")
        missed += met == "NO"
        rows.append((name, "-" if value is None else "%.0f/s" % value,
                     "-" if base is None else base,
                     "-" if ratio is None else "%.2f" % ratio, ">= %.2f" % goal, met))

    for page in PAGES:
        base_key = "scale_base_" + page
        if base_key not in res:
            continue
        base = med(base_key, "rps")
        for layout, label in (("x100", "100x rows"), ("c1000", "1,000 clients, same totals"),
                              ("crowd", "among 10,000 accounts")):
            key = "scale_%s_%s" % (layout, page)
            if key not in res:
                continue
            row("GET /%s, %s" % (page, label), med(key, "rps"), "%.0f/s" % base,
                paired(key, base_key, lambda x, y: x["rps"] / y["rps"]), GOALS[layout])
        stmt_key, nginx_key = "limit_statements_" + page, "limit_nginx_" + page
        if stmt_key in res and nginx_key in res:
            def limit(s, n):
                return 1.0 / (1.0 / s["rate"] + 1.0 / n["rps"])
            lim = paired(stmt_key, nginx_key, limit)
            ratio = None
            runs = [(p, s, n) for p, s, n in zip(res[base_key], res[stmt_key], res[nginx_key])]
            if runs:
                ratio = statistics.median(p["rps"] / limit(s, n) for p, s, n in runs)
            row("GET /%s against its limit" % page, base, "limit %.0f/s (statements %.0f/s, "
                "nginx %.0f/s)" % (lim, med(stmt_key, "rate"), med(nginx_key, "rps")),
                ratio, GOALS["limit"])

    header = ("page row", "rate", "reference", "ratio", "target", "met?")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]

    def line(r):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"

    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print("\nPage rows: GET at 64 connections; reference is the same page on the base layout "
          "(the account alone, 20 clients, 1,000 customers) in the same run; ratio is the "
          "median of per-run ratios. Limit: 1 / (1 / the page's statements' rate on the bare "
          "SQLite API + 1 / nginx's rate for the page's bytes).")
    return 0


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "shape" and len(args) == 3:
        return shape(*args)
    if cmd == "trace" and len(args) == 4:
        return trace(args)
    if cmd == "table" and len(args) == 1:
        return table(args[0])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
