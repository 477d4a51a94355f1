#!/usr/bin/env python3
"""The table of bench/engines.sh: PostgreSQL against SQLite on the same data.

Reads lines "MEASURE ENGINE k=v k=v" (ENGINE: sqlite or pg; one or two for
the two-server rows) and prints the median of the runs per row. Exits 1 when
any run saw unexpected statuses or socket errors; a missed target is
reported in the table only.
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from loadtools import fmt_ms, fmt_rate, median_of  # noqa: E402

PAGES = ("clients", "customers", "services", "scheduling", "payments", "questions", "answers")
PAGE_GOAL = 0.5  # PostgreSQL's page rate against SQLite's, at least
POST_GOAL = 1.0  # PostgreSQL's POST /clients rate at 64 connections against SQLite's
TWO_GOAL = 1.6  # two servers' page rate against one's
LIMIT_GOAL = 0.7  # a PostgreSQL page's rate against pgbench running its statements


def load(path):
    """{(measure, engine): [ {key: float} per run ]}."""
    res = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2:
                continue
            run = {}
            for kv in parts[2:]:
                k, _, v = kv.partition("=")
                run[k] = float(v)
            res.setdefault((parts[0], parts[1]), []).append(run)
    return res


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results")
    ap.add_argument("--runs", type=int, required=True)
    ap.add_argument("--duration", type=float, required=True)
    ap.add_argument("--cpus", default="")
    ap.add_argument("--half-a", default="")
    ap.add_argument("--half-b", default="")
    args = ap.parse_args()
    res = load(args.results)
    errors = []

    def summary(measure, engine):
        runs = res.get((measure, engine), [])
        if not runs:
            return None
        bad = sum(int(r.get("bad", 0)) for r in runs)
        sock = sum(int(r.get("errors", 0)) for r in runs)
        if bad or sock:
            errors.append("%s on %s: %d unexpected statuses, %d socket errors over %d runs"
                          % (measure, engine, bad, sock, len(runs)))
        return {k: median_of(runs, k) for k in ("rps", "p99")}

    def rate(measure, engine):
        runs = res.get((measure, engine), [])
        return {"rps": median_of(runs, "rps"), "p99": None} if runs else None

    rows = []  # (measure, base rate, base p99, rate, p99, ratio, target, met)

    def row(label, measure, base, other, goal):
        b = summary(measure, base)
        o = summary(measure, other)
        if b is None and o is None:
            return
        ratio = o["rps"] / b["rps"] if b and o and b["rps"] else None
        target = "-" if goal is None else ">= %.1fx" % goal
        met = "-" if goal is None else ("no data" if ratio is None else
                                        "yes" if ratio >= goal else "NO")
        rows.append((label, fmt_rate(b and b["rps"]), fmt_ms(b and b["p99"]),
                     fmt_rate(o and o["rps"]), fmt_ms(o and o["p99"]),
                     # Cut, not rounded, so that a ratio shown at the target meets it.
                     "-" if ratio is None else "%.2f" % (math.floor(ratio * 100) / 100),
                     target, met))

    for page in PAGES:
        row("GET /%s, c64" % page, "engines_page_" + page, "sqlite", "pg", PAGE_GOAL)
    row("POST /clients, c16", "engines_post_c16", "sqlite", "pg", None)
    row("POST /clients, c64", "engines_post_c64", "sqlite", "pg", POST_GOAL)
    pages = rows
    rows = []
    row("GET /clients, c64", "engines_two_servers", "one", "two", TWO_GOAL)
    two = rows
    rows = []
    for page in PAGES:
        b = rate("engines_limit_" + page, "pgbench")
        o = summary("engines_page_" + page, "pg")
        if b is None or o is None:
            continue
        if sum(int(r.get("bad", 0)) for r in res[("engines_limit_" + page, "pgbench")]):
            errors.append("engines_limit_%s: pgbench saw failed transactions" % page)
        ratio = o["rps"] / b["rps"] if b["rps"] else None
        rows.append(("GET /%s, c64" % page, fmt_rate(b["rps"]), "-", fmt_rate(o["rps"]),
                     fmt_ms(o["p99"]),
                     "-" if ratio is None else "%.2f" % (math.floor(ratio * 100) / 100),
                     ">= %.1fx" % LIMIT_GOAL,
                     "no data" if ratio is None else "yes" if ratio >= LIMIT_GOAL else "NO"))
    limits = rows

    head = ("Measure", "req/s", "p99", "req/s", "p99", "x", "target", "met")
    out = []
    if pages:
        out.append(("PostgreSQL against SQLite, same data (%s)"
                    % ("server and cluster on CPUs " + args.cpus if args.cpus else "unpinned"),
                    ("", "SQLite", "", "PostgreSQL", "", "", "", ""), pages))
    if two:
        out.append(("Two servers on one PostgreSQL database against one (one on CPUs %s; "
                    "two on %s and %s; the cluster on %s)"
                    % (args.half_a, args.half_a, args.half_b, args.cpus),
                    ("", "one", "", "two", "", "", "", ""), two))
    if limits:
        out.append(("PostgreSQL pages against pgbench running each page's own statements at "
                    "64 connections from the load CPUs",
                    ("", "pgbench", "", "page", "", "", "", ""), limits))
    print("Engines: median of %d runs of %g s each" % (args.runs, args.duration))
    for title, over, body in out:
        widths = [max(len(str(r[i])) for r in [head, over] + body) for i in range(len(head))]
        print(title + ":")
        for r in [over, head] + body:
            print("  " + "  ".join(str(c).ljust(w) if i == 0 else str(c).rjust(w)
                                   for i, (c, w) in enumerate(zip(r, widths))).rstrip())
    for e in errors:
        print("ERROR " + e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
