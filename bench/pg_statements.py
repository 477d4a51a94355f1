#!/usr/bin/env python3
"""PostgreSQL's own limit for a page, for bench/engines.sh: the statements one
request of the page ran, cut out of the cluster's log (written with
log_min_duration_statement = 0), as a pgbench script that runs them the way
the server sends them.

  script LOG START OUT   writes the pgbench script of the statements logged
                         after byte START of LOG; prints how many there are.

The server sends a read scope's BEGIN with its first statement (one round
trip, libpq's pipeline mode): the script does too (\\startpipeline). The
COMMIT, whose answer the server reads only at the connection's next use,
ends the script. Parameters are written in as literals, as the log quotes
them.
"""

import re
import sys

LOGGED = re.compile(r"LOG:  duration: [0-9.]+ ms  (\w+)[^:]*: (.*)$")
PARAMS = re.compile(r"DETAIL:  parameters: (.*)$")
PARAM = re.compile(r"\$(\d+) = ('(?:[^']|'')*'|NULL)")


def statements(lines):
    """[(sql, {n: literal})] of the statements executed from the first BEGIN
    to the COMMIT after it, in order."""
    out = []
    last = None  # the kind of the last logged step: parse, bind, execute, statement
    for line in lines:
        m = LOGGED.search(line)
        if m:
            last = m.group(1)
            if last in ("execute", "statement"):
                sql = m.group(2).strip()
                if not out and not sql.startswith("BEGIN"):
                    continue
                out.append([sql, {}])
                if sql.startswith("COMMIT"):
                    break
            continue
        m = PARAMS.search(line)
        # A bind's parameters come again with its execute.
        if m and out and last == "execute":
            out[-1][1] = {int(n): v for n, v in PARAM.findall(m.group(1))}
    return out


def bound(sql, params):
    # Highest numbers first, so that $1 does not eat the start of $12.
    for n in sorted(params, reverse=True):
        sql = sql.replace("$%d" % n, params[n])
    return sql


def script(args):
    log, start, out = args
    with open(log, "rb") as f:
        f.seek(int(start))
        lines = f.read().decode("utf-8", "replace").splitlines()
    found = statements(lines)
    if not found or not found[0][0].startswith("BEGIN"):
        sys.exit("no read scope in the log after byte %s" % start)
    body = [bound(sql, params) + ";" for sql, params in found]
    if len(body) < 2:
        sys.exit("the read scope ran no statement")
    # BEGIN and the first statement in one round trip, the rest one each.
    text = ["\\startpipeline", body[0], body[1], "\\endpipeline"] + body[2:]
    if not body[-1].startswith("COMMIT"):
        text.append("COMMIT;")
    with open(out, "w") as f:
        f.write("\n".join(text) + "\n")
    print(len(found))


if __name__ == "__main__":
    if len(sys.argv) != 5 or sys.argv[1] != "script":
        sys.exit(__doc__)
    script(sys.argv[2:])
