#!/usr/bin/env python3
"""The customer search against the agenda, on an account of 100,000
customers, measured on a running server (called by bench/run).

    bench/people_search.py --port P --db FILE --wrk-dir DIR [--runs N] ...

Seeds its own account (100,000 customers with Portuguese names, accents and
phones, a week of appointments around today), waits for the search's index
to take them all in, then in each run measures GET /agenda (7 days) and
right after it the search the new-appointment form sends as one types
(GET /people?pick=1&q=...), both with two connections (the agenda runs on
the page pool, two at a time per account). Prints one table: each search's
median p50 against the agenda's, the ratio the median of the per-run ratios,
target at most 2.

Exits 3 when a measure saw errors or unexpected statuses, 1 when it could
not measure at all; a missed target is reported, not failed.
"""

import argparse
import datetime
import http.client
import os
import random
import re
import sqlite3
import statistics
import subprocess
import sys
import time
import urllib.parse

PASSWORD = "bench-password-1"
CUSTOMERS = 100_000

FIRST = ["Ana", "Maria", "Júlia", "Beatriz", "Fernanda", "Camila", "Letícia", "Mariana",
         "Gabriela", "Larissa", "Patrícia", "Aline", "Bruna", "Vanessa", "Juliana", "Renata",
         "Débora", "Luíza", "Cecília", "Heloísa", "Lívia", "Sônia", "Vitória", "Yasmin", "Raquel",
         "Simone", "Tânia", "Adriana", "Carla", "Daniela", "Elaine", "Flávia", "Giovana",
         "Isabela", "Jéssica", "Karina", "Lúcia", "Márcia", "Natália", "Olívia"]
MIDDLE = ["", "de Fátima", "Aparecida", "Cristina", "José", "Helena", "Luísa", "Regina",
          "da Conceição", "das Graças", "Vitória", "Clara"]
LAST = ["Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira",
        "Lima", "Gomes", "Costa", "Ribeiro", "Martins", "Carvalho", "Araújo", "Melo", "Barbosa",
        "Cardoso", "Rocha", "Dias", "Nascimento", "Andrade", "Moreira", "Nunes", "Marques",
        "Machado", "Mendes", "Freitas", "Cavalcanti", "Monteiro", "Conceição", "Brandão",
        "Guimarães", "Simões", "Magalhães", "Assunção", "Estêvão", "Gonçalves", "Falcão",
        "Sampaio"]

# What is typed: a common start of a name, a name and a surname, the end of
# a phone.
SEARCHES = [("one word", "mar"), ("name and surname", "ana conc"), ("phone digits", "4321")]


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--db", required=True)
    p.add_argument("--wrk-dir", required=True)
    p.add_argument("--threads", type=int, default=2)
    p.add_argument("--duration", default="5")
    p.add_argument("--runs", type=int, default=3)
    return p.parse_args()


def signup(args, email):
    c = http.client.HTTPConnection("127.0.0.1", args.port, timeout=60)
    body = urllib.parse.urlencode({"email": email, "name": "Salão Bench", "password": PASSWORD})
    c.request("POST", "/auth/signup", body=body,
              headers={"Content-Type": "application/x-www-form-urlencoded",
                       "Accept-Language": "pt-BR"})
    resp = c.getresponse()
    resp.read()
    c.close()
    m = re.match(r"session=([^;]+)", resp.getheader("Set-Cookie") or "")
    if resp.status != 302 or not m:
        sys.exit("sign-up answered %d" % resp.status)
    return m.group(1)


def get(args, path, session):
    c = http.client.HTTPConnection("127.0.0.1", args.port, timeout=60)
    c.request("GET", path, headers={"Cookie": "session=" + session})
    resp = c.getresponse()
    body = resp.read()
    c.close()
    return resp.status, body


def seed(args, email):
    """100,000 customers of the account's business, a service and a week of
    appointments around today; returns the business's id."""
    rnd = random.Random(31)
    db = sqlite3.connect(args.db, timeout=30)
    client = db.execute("SELECT c.client_id FROM clients c JOIN accounts a "
                        "ON a.account_id = c.account_id WHERE a.email = ?", (email,)).fetchone()[0]
    now = int(time.time())
    rows = []
    for i in range(CUSTOMERS):
        name = " ".join(w for w in (rnd.choice(FIRST), rnd.choice(MIDDLE), rnd.choice(LAST),
                                    rnd.choice(LAST)) if w)
        born = "19%02d-%02d-%02d" % (50 + rnd.randrange(50), 1 + rnd.randrange(12),
                                     1 + rnd.randrange(28))
        rows.append((client, name, "(11) 9%04d-%04d" % (rnd.randrange(10000), i % 10000), born,
                     "", now - CUSTOMERS + i))
    db.execute("BEGIN")
    db.executemany("INSERT INTO customers (client_id, name, phone, birth_date, instagram, "
                   "created_at) VALUES (?, ?, ?, ?, ?, ?)", rows)
    db.execute("INSERT INTO services (client_id, name, price, description, duration, created_at) "
               "VALUES (?, 'Corte', 80, '', '45 min', ?)", (client, now))
    service = db.execute("SELECT max(service_id) FROM services").fetchone()[0]
    first = db.execute("SELECT min(customer_id) FROM customers WHERE client_id = ?",
                       (client,)).fetchone()[0]
    today = datetime.date.today()
    appointments = []
    for d in range(-3, 4):
        day = (today + datetime.timedelta(days=d)).isoformat()
        for h in range(9, 19):
            appointments.append((client, first + rnd.randrange(CUSTOMERS), service, day,
                                 "%02d:00" % h, "pending", now))
    db.executemany("INSERT INTO scheduling (client_id, customer_id, service_id, plan_date, time, "
                   "status, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)", appointments)
    db.execute("COMMIT")
    db.close()
    return client


def wait_for_index(args):
    """Waits until the server's indexer has taken in every customer written."""
    db = sqlite3.connect(args.db, timeout=30)
    start = time.monotonic()
    while True:
        left = db.execute("SELECT count(*) FROM customer_terms_stale").fetchone()[0]
        if left == 0:
            break
        if time.monotonic() - start > 600:
            sys.exit("the index still waits for %d customers after 10 minutes" % left)
        time.sleep(0.5)
    terms = db.execute("SELECT count(*) FROM customer_terms").fetchone()[0]
    db.close()
    return time.monotonic() - start, terms


def wrk(args, path, session, errors):
    env = dict(os.environ, CRM_WRK_DIR=args.wrk_dir, CRM_SESSION=session)
    out = subprocess.run(
        ["wrk", "-t%d" % min(2, args.threads), "-c2", "-d%ss" % args.duration, "--timeout", "10s",
         "-s", os.path.join(args.wrk_dir, "get.lua"), "http://127.0.0.1:%d%s" % (args.port, path)],
        env=env, capture_output=True, text=True)
    line = next((l for l in out.stdout.splitlines() if l.startswith("WRK ")), None)
    if out.returncode != 0 or line is None:
        sys.exit("wrk failed on %s: %s%s" % (path, out.stdout, out.stderr))
    w = {k: float(v) for k, v in (kv.split("=") for kv in line.split()[1:])}
    w["rps"] = w["requests"] / (w["duration_us"] / 1e6)
    bad = w["connect"] + w["read"] + w["write"] + w["timeout"] + w["status"]
    if bad:
        errors.append("%s: %d socket errors or unexpected statuses" % (path, bad))
    return w


def main():
    args = parse()
    errors = []
    email = "bench-people@example.com"
    session = signup(args, email)
    seed(args, email)
    took, terms = wait_for_index(args)
    print("[people] %d customers indexed in %.1f s (%d terms)" % (CUSTOMERS, took, terms),
          file=sys.stderr)

    agenda = "/agenda?days=7"
    paths = {label: "/people?pick=1&q=" + urllib.parse.quote(q) for label, q in SEARCHES}
    for path in [agenda] + list(paths.values()):
        status, body = get(args, path, session)
        if status != 200:
            sys.exit("GET %s answered %d" % (path, status))
        if path != agenda and body.count(b'name="customer_id"') != 10:
            errors.append("GET %s shows %d customers, not 10"
                          % (path, body.count(b'name="customer_id"')))

    runs = []  # per run: {"agenda": wrk, label: wrk}
    for run in range(args.runs):
        measured = {"agenda": wrk(args, agenda, session, errors)}
        for label, path in paths.items():
            measured[label] = wrk(args, path, session, errors)
        runs.append(measured)
        print("[people] run %d: agenda p50 %.2f ms; %s" % (
            run + 1, measured["agenda"]["p50_us"] / 1000,
            ", ".join("%s p50 %.2f ms" % (l, measured[l]["p50_us"] / 1000) for l in paths)),
            file=sys.stderr)

    def med(label, key):
        return statistics.median(r[label][key] for r in runs)

    header = ("measure", "rate", "p50", "p99", "agenda p50", "ratio", "target", "met?")
    rows = [("GET /agenda, 7 days, 100,000 customers, c2", "%.0f/s" % med("agenda", "rps"),
             "%.2f ms" % (med("agenda", "p50_us") / 1000),
             "%.2f ms" % (med("agenda", "p99_us") / 1000), "(reference)", "-", "-", "-")]
    for label, q in SEARCHES:
        ratio = statistics.median(r[label]["p50_us"] / r["agenda"]["p50_us"] for r in runs)
        rows.append(("GET /people?pick=1&q=%s (%s), c2" % (q, label),
                     "%.0f/s" % med(label, "rps"), "%.2f ms" % (med(label, "p50_us") / 1000),
                     "%.2f ms" % (med(label, "p99_us") / 1000),
                     "%.2f ms" % (med("agenda", "p50_us") / 1000), "%.3f" % ratio,
                     "<= 2 x agenda", "yes" if ratio <= 2 else "NO"))
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]

    def line(r):
        return "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"

    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print("Medians of %d runs of %s s; each search measured right after the agenda in its run, "
          "the ratio the median of the per-run p50 ratios. Index: %d customers in %.1f s."
          % (args.runs, args.duration, CUSTOMERS, took))
    for e in errors:
        print("ERROR " + e)
    sys.exit(3 if errors else 0)


if __name__ == "__main__":
    main()
