#!/usr/bin/env python3
"""Times the list statements of one account, the earlier texts against the
ones the server runs now, as the account's rows, its clients and the other
accounts in the file grow.

    bench/list_pages.py build/rel/crm [ANSWERS ...]

The server makes the file (schema, triggers, indexes) and stops; the rows
are written with plain SQL, so the triggers set the owner column as they do
for any other program. Prints one line per file and statement: milliseconds
for a page of 20 at offset 0 and at offset 1,000, each the median of runs on
one connection with a warm cache of the engine's default size (2 MiB), without
and with the memory map the server's connections use.
"""
import os
import signal
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

OLD_SCOPE = "client_id IN (SELECT client_id FROM clients WHERE account_id = ?)"
ANSWERS_HEAD = (
    "\n\t\tSELECT\n\t\t\ta.answer_id, a.client_id, a.question_id, a.answer, a.timestamp, "
    "a.status, a.created_at,\n\t\t\tc.name as client_name,\n\t\t\tcu.name as customer_name,"
    "\n\t\t\tq.question as question_text\n\t\tFROM answers a"
    "\n\t\tJOIN questions q ON a.question_id = q.question_id"
    "\n\t\tJOIN customers cu ON q.customer_id = cu.customer_id"
    "\n\t\tJOIN clients c ON q.client_id = c.client_id")
CUSTOMERS = ("SELECT customer_id, client_id, name, phone, birth_date, instagram, created_at "
             "FROM customers")
STATEMENTS = {
    "answers old": (ANSWERS_HEAD + "\n\t\tWHERE c.account_id = ?"
                    " ORDER BY a.created_at DESC LIMIT ? OFFSET ?", 1),
    "answers new": (ANSWERS_HEAD + "\n\t\tWHERE a.account_id = ? AND c.account_id = ?"
                    " ORDER BY a.created_at DESC LIMIT ? OFFSET ?", 2),
    "customers old": (CUSTOMERS + " WHERE " + OLD_SCOPE +
                      " ORDER BY created_at DESC LIMIT ? OFFSET ?", 1),
    "customers new": (CUSTOMERS + " WHERE account_id = ? AND client_id IN (SELECT client_id "
                      "FROM clients WHERE account_id = ? AND client_id = customers.client_id)"
                      " ORDER BY created_at DESC LIMIT ? OFFSET ?", 2),
}


def make_file(crm, path):
    proc = subprocess.Popen([crm, "--addr", "127.0.0.1:0", "--db", path,
                             "--templates", os.path.join(os.path.dirname(__file__), "..",
                                                         "internal", "templates")],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    for line in proc.stdout:
        if "running on" in line:
            break
    proc.send_signal(signal.SIGTERM)
    proc.wait(timeout=30)


def seed(path, answers, clients, others):
    """The measured account is 1; `others` accounts of one client and a few
    rows each are written between its rows, so its rows lie scattered."""
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("BEGIN")
    t = 0
    for c in range(clients):
        db.execute("INSERT INTO clients (account_id, name, created_at) VALUES (1, ?, ?)",
                   (f"C{c}", c))
    first_other = clients + 1
    for o in range(others):
        db.execute("INSERT INTO clients (account_id, name, created_at) VALUES (?, 'O', 0)",
                   (o + 2,))
    per_round = max(1, answers // max(1, others)) if others else answers
    done = 0
    other = 0
    while done < answers:
        for _ in range(per_round):
            if done >= answers:
                break
            t += 1
            client = 1 + done % clients
            cu = db.execute("INSERT INTO customers (client_id, name, phone, birth_date, instagram,"
                            " created_at) VALUES (?, 'Cu', '1', '', '', ?)", (client, t)).lastrowid
            q = db.execute("INSERT INTO questions (client_id, customer_id, question, timestamp,"
                           " status, created_at) VALUES (?, ?, 'Q?', 1, 'p', ?)",
                           (client, cu, t)).lastrowid
            db.execute("INSERT INTO answers (client_id, question_id, answer, timestamp, status,"
                       " created_at) VALUES (?, ?, 'A', 1, 'a', ?)", (client, q, t))
            done += 1
        if others:
            # A few rows of the next other accounts, as their days go by.
            for _ in range(max(1, others * 5 // max(1, answers))):
                client = first_other + other % others
                other += 1
                t += 1
                cu = db.execute("INSERT INTO customers (client_id, name, phone, birth_date,"
                                " instagram, created_at) VALUES (?, 'Cu', '1', '', '', ?)",
                                (client, t)).lastrowid
                q = db.execute("INSERT INTO questions (client_id, customer_id, question,"
                               " timestamp, status, created_at) VALUES (?, ?, 'Q?', 1, 'p', ?)",
                               (client, cu, t)).lastrowid
                db.execute("INSERT INTO answers (client_id, question_id, answer, timestamp,"
                           " status, created_at) VALUES (?, ?, 'A', 1, 'a', ?)", (client, q, t))
    db.execute("COMMIT")
    db.close()


def timed(path, sql, accounts, offset, mmap):
    db = sqlite3.connect(path)
    db.execute(f"PRAGMA mmap_size={0x7fff0000 if mmap else 0}")
    args = (1,) * accounts + (20, offset)
    db.execute(sql, args).fetchall()
    runs = []
    for _ in range(7):
        n = 0
        start = time.perf_counter()
        while True:
            db.execute(sql, args).fetchall()
            n += 1
            elapsed = time.perf_counter() - start
            if elapsed > 0.05:
                break
        runs.append(elapsed / n * 1000)
    db.close()
    return statistics.median(runs)


def main():
    crm = sys.argv[1]
    sizes = [int(a) for a in sys.argv[2:]] or [500, 5000, 50000]
    print(f"{'answers':>7} {'clients':>7} {'others':>6}  {'statement':<14}"
          f" {'p0':>8} {'p0 mmap':>8} {'p1000 mm':>8}  (ms)")
    with tempfile.TemporaryDirectory() as tmp:
        for answers in sizes:
            for clients, others in ((20, 0), (1000, 0), (20, 10000)):
                path = os.path.join(tmp, f"{answers}-{clients}-{others}.db")
                make_file(crm, path)
                seed(path, answers, clients, others)
                for name, (sql, accounts) in STATEMENTS.items():
                    small = timed(path, sql, accounts, 0, False)
                    big = timed(path, sql, accounts, 0, True)
                    deep = timed(path, sql, accounts, 1000, True)
                    print(f"{answers:>7} {clients:>7} {others:>6}  {name:<14}"
                          f" {small:8.3f} {big:8.3f} {deep:8.3f}", flush=True)


if __name__ == "__main__":
    main()
