#!/usr/bin/env python3
"""Helpers of bench/run that wrk can't do.

  pace   sends requests at a fixed rate (open loop) for a while, alongside a
         wrk run, and prints one "PACE k=v ..." line.
  idle   opens keep-alive connections, sends one GET on each, keeps them
         idle and prints the server's resident memory before and after as
         one "IDLE k=v ..." line.
  table  turns the result lines that bench/run collected into the report
         table; exits 1 when a run had errors.
"""

import argparse
import http.client
import queue
import resource
import select
import socket
import statistics
import sys
import threading
import time


def percentile(values, p):
    if not values:
        return 0.0
    values = sorted(values)
    k = min(len(values) - 1, max(0, int(round(p / 100.0 * len(values) + 0.5)) - 1))
    return values[k]


# --- pace ---------------------------------------------------------------------


def pace(args):
    headers = {}
    if args.body is not None:
        headers["Content-Type"] = "application/x-www-form-urlencoded"
    if args.session:
        headers["Cookie"] = "session=" + args.session
    expected = {int(s) for s in args.expect.split(",")}
    jobs = queue.Queue()
    lock = threading.Lock()
    done = []  # latency in ms of each answered request, from when it was due
    counts = {"unexpected": 0, "errors": 0}

    def request_of(i):
        """The body and headers of request i: with --login-accounts, the
        body's {k} names account k = i mod N, sent from an address of its
        own (as bench/run's logins are)."""
        if not args.login_accounts:
            return args.body, headers
        k = i % args.login_accounts
        own = dict(headers)
        own["X-Forwarded-For"] = "10.0.%d.%d" % (k // 256, k % 256)
        return args.body.replace("{k}", str(k)), own

    def worker():
        conn = None
        while True:
            job = jobs.get()
            if job is None:
                if conn is not None:
                    conn.close()
                return
            due, i = job
            try:
                if conn is None:
                    conn = http.client.HTTPConnection(args.host, args.port, timeout=30)
                body, sent_headers = request_of(i)
                conn.request(args.method, args.path, body=body, headers=sent_headers)
                resp = conn.getresponse()
                resp.read()
                status = resp.status
                if resp.will_close:
                    conn.close()
                    conn = None
            except (OSError, http.client.HTTPException):
                if conn is not None:
                    conn.close()
                conn = None
                with lock:
                    counts["errors"] += 1
                continue
            latency = (time.monotonic() - due) * 1000.0
            with lock:
                done.append(latency)
                if status not in expected:
                    counts["unexpected"] += 1

    threads = [threading.Thread(target=worker, daemon=True) for _ in range(args.workers)]
    for t in threads:
        t.start()
    total = int(args.rate * args.duration)
    start = time.monotonic()
    for i in range(total):
        due = start + i / args.rate
        delay = due - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        jobs.put((due, i))
    for _ in threads:
        jobs.put(None)
    for t in threads:
        t.join()
    elapsed = time.monotonic() - start
    print(
        "PACE sent=%d done=%d rate=%.1f unexpected=%d errors=%d p50_ms=%.1f p99_ms=%.1f"
        % (
            total,
            len(done),
            len(done) / elapsed,
            counts["unexpected"],
            counts["errors"],
            percentile(done, 50),
            percentile(done, 99),
        )
    )
    return 0


# --- idle ---------------------------------------------------------------------


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS for pid %d" % pid)


def read_response(sock):
    """Reads one response with a Content-Length body; returns its status."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed before the response header")
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    status = int(lines[0].split()[1])
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = sock.recv(65536)
        if not chunk:
            raise ConnectionError("closed inside the response body")
        body += chunk
    return status


def idle(args):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < args.count + 64:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, args.count + 1024), hard))
    request = (
        "GET %s HTTP/1.1\r\nHost: %s:%d\r\nCookie: session=%s\r\n\r\n"
        % (args.path, args.host, args.port, args.session)
    ).encode()

    def open_one():
        s = socket.create_connection((args.host, args.port), timeout=30)
        s.sendall(request)
        return s, read_response(s)

    # One request first, so that "before" is a server that has served.
    s, _ = open_one()
    s.close()
    time.sleep(0.5)
    before = rss_kib(args.pid)

    socks, bad = [], 0
    for _ in range(args.count):
        s, status = open_one()
        bad += status != 200
        socks.append(s)
    time.sleep(args.settle)
    after = rss_kib(args.pid)

    # Still open: a closed connection would poll readable (at end of file).
    poller = select.poll()
    for s in socks:
        poller.register(s, select.POLLIN)
    still_open = len(socks) - len(poller.poll(0))
    for s in socks:
        s.close()
    print(
        "IDLE count=%d before_kib=%d after_kib=%d open=%d bad=%d"
        % (args.count, before, after, still_open, bad)
    )
    return 0


# --- table --------------------------------------------------------------------


def load_results(path):
    """{measure: [ {key: float} per run ]} from lines "measure k=v k=v"."""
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


def median_of(runs, key):
    values = [r[key] for r in runs if key in r]
    return statistics.median(values) if values else None


def fmt_ms(us):
    if us is None:
        return "-"
    ms = us / 1000.0
    return "%.2f ms" % ms if ms < 100 else "%.0f ms" % ms


def fmt_rate(r):
    return "-" if r is None else "%.0f" % r if r >= 100 else "%.1f" % r


def storage_rows(res, args, web_row, med, rows, errors):
    """Group commit and WAL: writers at 64 connections, readers beside a
    flat-out writer, one account's page among many, the -wal file's size."""
    post_runs, ins_runs = res.get("crm_post_clients_c64", []), res.get("ref_insert_c64", [])
    ins_ratio = None
    if post_runs and len(ins_runs) == len(post_runs):
        ins_ratio = statistics.median(p["rps"] / r["rate"] for p, r in zip(post_runs, ins_runs))
    web_row("POST /clients, c64", "crm_post_clients_c64",
            "SQLite autocommit (WAL, FULL) %s/s" % fmt_rate(med("ref_insert_c64", "rate")),
            ratio=lambda m: ins_ratio if ins_ratio is not None else float("nan"),
            target=">= %.2f x SQLite, p99 <= %g ms, no 5xx" % (args.goal_insert_c64,
                                                               args.goal_insert_c64_p99_ms),
            met=lambda m: ins_ratio is not None and ins_ratio >= args.goal_insert_c64
            and m["p99"] <= args.goal_insert_c64_p99_ms * 1000.0)

    # Each loaded run against the run alone right before it.
    for label, key, goal in (
        ("GET /clients c64 + POST c16 flat out", "writer", args.goal_writer_p99_ratio),
        ("GET /clients c64 + creates", "creates", args.goal_p99_ratio),
        ("GET /clients c64 + logins", "logins", args.goal_p99_ratio),
    ):
        loaded, alone = res.get("crm_get_clients_" + key, []), res.get("crm_get_alone_" + key, [])
        ratio = None
        if loaded and len(alone) == len(loaded):
            ratio = statistics.median(l["p99"] / a["p99"] for l, a in zip(loaded, alone))
        pace_bad = sum(int(r.get("pace_bad", 0)) for r in loaded)
        if pace_bad:
            errors.append("%s: %d background requests failed" % (label, pace_bad))
        web_row("%s %s/s" % (label, fmt_rate(med("crm_get_clients_" + key, "pace_rate"))),
                "crm_get_clients_" + key,
                "alone: p99 %s" % fmt_ms(med("crm_get_alone_" + key, "p99")),
                ratio=lambda m, ratio=ratio: ratio if ratio is not None else float("nan"),
                target="p99 <= %.1f x alone" % goal,
                met=lambda m, ratio=ratio, goal=goal: ratio is not None and ratio <= goal)

    for layout, label, goal in (("runs", "each account's rows in one run", True),
                                ("spread", "rows spread over the file", False)):
        runs = res.get("scoped_" + layout, [])
        if not runs:
            if not args.only:
                errors.append("scoped_list_customers/%s: no runs" % layout)
            continue
        m = {k: median_of(runs, k) for k in ("crowded_us", "alone_us", "unindexed_us", "ratio")}
        rows.append(("ListCustomers 1 of 1001 accounts, %s" % label, "-", "-",
                     fmt_ms(m["crowded_us"]), "-", "0",
                     "alone %s; no indexes %s" % (fmt_ms(m["alone_us"]),
                                                  fmt_ms(m["unindexed_us"])),
                     "%.2f" % m["ratio"],
                     "<= %.1f x alone" % args.goal_scoped if goal else "(worst layout)",
                     ("yes" if m["ratio"] <= args.goal_scoped else "NO") if goal else "-"))

    wal = med("wal", "max_bytes")
    if wal is None:
        errors.append("wal: no sample")
    else:
        mib = wal / (1 << 20)
        rows.append(("-wal file, largest during the load runs", "-", "-", "-", "-", "-",
                     "%.1f MiB" % mib, "-", "< %g MiB" % args.goal_wal_mib,
                     "yes" if mib < args.goal_wal_mib else "NO"))


def table(args):
    res = load_results(args.results)
    cores = args.cores
    rows = []  # (measure, req/s, p50, p99, max, bad, reference, ratio, target, met)
    errors = []

    def web_row(name, key, ref_text=None, ratio=None, target="", met=None):
        runs = res.get(key, [])
        if not runs and args.only:
            return None  # left out of this run by BENCH_ONLY
        if not runs:
            rows.append((name, "-", "-", "-", "-", "-", ref_text or "-", "-", target, "no data"))
            errors.append(name + ": no runs")
            return None
        m = {k: median_of(runs, k) for k in ("rps", "p50", "p99", "max")}
        bad = sum(int(r.get("bad", 0)) for r in runs)
        sock = sum(int(r.get("errors", 0)) for r in runs)
        if not any(float(r.get("rps", 1)) > 0 for r in runs):
            errors.append("%s: no answer at all within the runs" % name)
        if bad or sock:
            errors.append("%s: %d unexpected statuses, %d socket errors over %d runs"
                          % (name, bad, sock, len(runs)))
        bad_text = str(bad) + (" +%d sock" % sock if sock else "")
        ratio_text = "-" if ratio is None else "%.2f" % ratio(m)
        met_text = "-" if met is None else ("yes" if met(m) else "NO")
        rows.append((name, fmt_rate(m["rps"]), fmt_ms(m["p50"]), fmt_ms(m["p99"]),
                     fmt_ms(m["max"]), bad_text, ref_text or "-", ratio_text, target, met_text))
        return m

    def med(key, field):
        runs = res.get(key, [])
        return median_of(runs, field) if runs else None

    # Pages against nginx serving the same bytes from a file.
    for label, crm_key, nginx_key, goal, p99_ms in (
        ("GET /clients, 20 rows, c64", "crm_get_clients", "nginx_get_clients",
         args.goal_clients, args.goal_clients_p99_ms),
        ("GET / (dashboard), c64", "crm_get_dashboard", "nginx_get_dashboard",
         args.goal_dashboard, None),
    ):
        ref = med(nginx_key, "rps")
        target = ">= %.2f x nginx" % goal
        if p99_ms is not None:
            target += ", p99 <= %g ms" % p99_ms
        web_row(label, crm_key, "nginx %s/s" % fmt_rate(ref),
                ratio=lambda m, ref=ref: m["rps"] / ref if ref else float("nan"),
                target=target,
                met=lambda m, ref=ref, goal=goal, p99_ms=p99_ms: bool(ref)
                and m["rps"] >= goal * ref
                and (p99_ms is None or m["p99"] <= p99_ms * 1000.0))
        web_row("  nginx: same bytes, static file", nginx_key, "(reference)")

    # The list pages of the other kinds, each against its copy served by nginx.
    for crm_key in sorted(k for k in res if k.startswith("crm_page_")):
        page = crm_key[len("crm_page_"):]
        nginx_key = "nginx_page_" + page
        ref = med(nginx_key, "rps")
        web_row("GET /%s, 20 rows, c64" % page, crm_key, "nginx %s/s" % fmt_rate(ref),
                ratio=lambda m, ref=ref: m["rps"] / ref if ref else float("nan"),
                target=">= %.2f x nginx" % args.goal_pages,
                met=lambda m, ref=ref: bool(ref) and m["rps"] >= args.goal_pages * ref)
        web_row("  nginx: same bytes, static file", nginx_key, "(reference)")

    # The agenda against the scheduling list on the same data and run; the
    # same agenda again once 999 other accounts hold appointments too.
    sched = med("crm_agenda_ref_scheduling", "rps")
    web_row("GET /agenda, 7 days, c2", "crm_agenda_7d", "/scheduling %s/s" % fmt_rate(sched or 0),
            ratio=lambda m: m["rps"] / sched if sched else float("nan"),
            target=">= 0.50 x /scheduling",
            met=lambda m: bool(sched) and m["rps"] >= 0.5 * sched)
    web_row("  GET /scheduling, 20 rows, same data, c2", "crm_agenda_ref_scheduling", "(reference)")
    alone = med("crm_agenda_7d", "p50")
    web_row("GET /agenda, 1 of 1,000 accounts, c2", "crm_agenda_among_1000",
            "p50 alone %s" % (fmt_ms(alone) if alone else "-"),
            ratio=lambda m: m["p50"] / alone if alone else float("nan"),
            target="p50 <= 1.20 x alone",
            met=lambda m: bool(alone) and m["p50"] <= 1.2 * alone)
    # A business's free times against its account's scheduling list, same run.
    booking_ref = med("crm_booking_ref_scheduling", "rps")
    web_row("GET /book/{slug}/times, 30 that day, 2,000 customers, c64", "crm_booking_times",
            "/scheduling %s/s" % fmt_rate(booking_ref or 0),
            ratio=lambda m: m["rps"] / booking_ref if booking_ref else float("nan"),
            target=">= 0.50 x /scheduling",
            met=lambda m: bool(booking_ref) and m["rps"] >= 0.5 * booking_ref)
    web_row("  GET /scheduling, 20 rows, same account, c64", "crm_booking_ref_scheduling",
            "(reference)")
    feed = res.get("crm_feed", [])
    web_row("GET feed .ics (%s events, %s KiB), c2"
            % (int(feed[0].get("events", 0)) if feed else "?",
               int(feed[0].get("bytes", 0)) // 1024 if feed else "?"),
            "crm_feed", "-")

    # The insert reference is taken right before each POST run; paired runs
    # give the ratio as the median of the per-run ratios.
    ins = med("ref_insert", "rate")
    post_runs, ins_runs = res.get("crm_post_clients", []), res.get("ref_insert", [])
    if post_runs and len(ins_runs) == len(post_runs):
        ins_ratio = statistics.median(p["rps"] / r["rate"] for p, r in zip(post_runs, ins_runs))
    else:
        ins_ratio = None
    web_row("POST /clients, c16", "crm_post_clients",
            "SQLite autocommit (WAL, FULL) %s/s" % fmt_rate(ins),
            ratio=lambda m: ins_ratio if ins_ratio is not None else float("nan"),
            target=">= %.2f x SQLite, p99 <= %g ms, no 5xx" % (args.goal_insert,
                                                               args.goal_insert_p99_ms),
            met=lambda m: ins_ratio is not None and ins_ratio >= args.goal_insert
            and m["p99"] <= args.goal_insert_p99_ms * 1000.0)
    # Unlike a missed target, a rate below the floor fails the run: writes
    # have regressed (the smoke run in .ci/run relies on it).
    if ins_ratio is not None and ins_ratio < args.floor_insert:
        errors.append("POST /clients, c16: %.2f x SQLite's insert rate, below the floor of "
                      "%.2f x" % (ins_ratio, args.floor_insert))

    bcrypt = med("ref_bcrypt", "rate")
    ref_login = bcrypt * cores if bcrypt else None
    web_row("POST /auth/login (302), c8", "crm_login",
            "bcrypt %s/s x %d cores = %s/s" % (fmt_rate(bcrypt), cores, fmt_rate(ref_login)),
            ratio=lambda m: m["rps"] / ref_login if ref_login else float("nan"),
            target=">= %.2f x bcrypt" % args.goal_login,
            met=lambda m: bool(ref_login) and m["rps"] >= args.goal_login * ref_login)

    storage_rows(res, args, web_row, med, rows, errors)

    # Login flood: POST /clients next to 200 connections of wrong-password
    # logins, against POST /clients alone on the same fresh server.
    flood_alone = med("flood_post_alone", "p99")
    web_row("  POST /clients c16, alone (flood block)", "flood_post_alone", "(reference)")
    flood_other = sum(int(r.get("flood_other", 0)) for r in res.get("flood_post_clients", []))
    if flood_other:
        errors.append("login flood: %d answers not 401, 429 or 503" % flood_other)
    web_row("POST /clients c16 + 200 conns of wrong logins (%s/s: 401 %s, 503 %s, 429 %s)"
            % (fmt_rate(med("flood_post_clients", "flood_rate")),
               fmt_rate(med("flood_post_clients", "flood_401")),
               fmt_rate(med("flood_post_clients", "flood_503")),
               fmt_rate(med("flood_post_clients", "flood_429"))),
            "flood_post_clients", "alone: p99 %s" % fmt_ms(flood_alone),
            ratio=lambda m: m["p99"] / flood_alone if flood_alone else float("nan"),
            target="p99 <= %.1f x alone" % args.goal_flood_p99_ratio,
            # No answer at all within the run is the worst case, not a p99 of 0.
            met=lambda m: bool(flood_alone) and m["rps"] > 0
            and m["p99"] <= args.goal_flood_p99_ratio * flood_alone)

    idle_runs = res.get("idle", [])
    if idle_runs:
        before = median_of(idle_runs, "before_kib")
        after = median_of(idle_runs, "after_kib")
        count = median_of(idle_runs, "count")
        per_conn = (after - before) / count
        still_open = min(r["open"] for r in idle_runs)
        bad = sum(int(r.get("bad", 0)) for r in idle_runs)
        if bad or still_open < count:
            errors.append("idle: %d bad answers, only %d of %d left open" % (bad, still_open, count))
        grown_mib = (after - before) / 1024
        rows.append(("%d idle keep-alive conns" % count, "-", "-", "-", "-", str(bad),
                     "RSS %.1f -> %.1f MiB" % (before / 1024, after / 1024),
                     "+%.1f MiB (%.1f KiB/conn)" % (grown_mib, per_conn),
                     "< %d MiB more" % args.goal_idle_mib,
                     "yes" if grown_mib < args.goal_idle_mib else "NO"))
    elif not args.only:
        errors.append("idle: no runs")

    header = ("measure", "req/s", "p50", "p99", "max", "non-2xx", "reference", "ratio",
              "target", "met?")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    right = {1, 2, 3, 4, 5, 7}

    def line(r):
        cells = [str(c).rjust(w) if i in right else str(c).ljust(w)
                 for i, (c, w) in enumerate(zip(r, widths))]
        return "| " + " | ".join(cells) + " |"

    print(line(header))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))
    print("\nMedians of %d runs of %s s each. non-2xx: unexpected statuses summed over the runs "
          "(a login answers 302).\nPOST /clients: ratio is the median of per-run ratios to the "
          "insert rate measured just before each run.\nLoaded GET rows: ratio is the median of "
          "per-run p99 over the p99 of GET /clients alone right before it.\n"
          "ListCustomers rows: the storage layer's customer page (GET /customers' statement)"
          " in crm_bench, median of %d repetitions; the p99 column "
          "holds its mean time." % (args.runs, args.duration, args.runs))
    for e in errors:
        print("ERROR " + e)
    return 1 if errors else 0


def main():
    p = argparse.ArgumentParser(description=__doc__,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="cmd", required=True)

    sp = sub.add_parser("pace")
    sp.add_argument("--host", default="127.0.0.1")
    sp.add_argument("--port", type=int, required=True)
    sp.add_argument("--method", default="GET")
    sp.add_argument("--path", required=True)
    sp.add_argument("--body")
    sp.add_argument("--session", default="")
    sp.add_argument("--expect", default="200")
    sp.add_argument("--rate", type=float, required=True)
    sp.add_argument("--duration", type=float, required=True)
    sp.add_argument("--workers", type=int, default=16)
    sp.add_argument("--login-accounts", type=int, default=0)

    sp = sub.add_parser("idle")
    sp.add_argument("--host", default="127.0.0.1")
    sp.add_argument("--port", type=int, required=True)
    sp.add_argument("--pid", type=int, required=True)
    sp.add_argument("--path", default="/clients")
    sp.add_argument("--session", required=True)
    sp.add_argument("--count", type=int, default=1000)
    sp.add_argument("--settle", type=float, default=1.0)

    sp = sub.add_parser("table")
    sp.add_argument("results")
    sp.add_argument("--cores", type=int, required=True)
    sp.add_argument("--runs", type=int, required=True)
    sp.add_argument("--duration", required=True)
    sp.add_argument("--goal-clients", type=float, default=0.35)
    sp.add_argument("--goal-clients-p99-ms", type=float, default=2.0)
    sp.add_argument("--goal-dashboard", type=float, default=0.5)
    sp.add_argument("--goal-pages", type=float, default=0.35)
    sp.add_argument("--only", default="", help="BENCH_ONLY: rows without data are left out")
    sp.add_argument("--goal-insert", type=float, default=2.5)
    sp.add_argument("--goal-insert-p99-ms", type=float, default=10.0)
    sp.add_argument("--floor-insert", type=float, default=1.5)
    sp.add_argument("--goal-insert-c64", type=float, default=2.5)
    sp.add_argument("--goal-insert-c64-p99-ms", type=float, default=25.0)
    sp.add_argument("--goal-writer-p99-ratio", type=float, default=2.0)
    sp.add_argument("--goal-scoped", type=float, default=1.2)
    sp.add_argument("--goal-wal-mib", type=float, default=64.0)
    sp.add_argument("--goal-login", type=float, default=0.9)
    sp.add_argument("--goal-p99-ratio", type=float, default=1.3)
    sp.add_argument("--goal-idle-mib", type=float, default=64.0)
    sp.add_argument("--goal-flood-p99-ratio", type=float, default=3.0)

    args = p.parse_args()
    return {"pace": pace, "idle": idle, "table": table}[args.cmd](args)


if __name__ == "__main__":
    sys.exit(main())
