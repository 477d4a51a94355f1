#!/usr/bin/env python3
"""How long writes keep failing once a read-only spell of the database ends.

  bench/readonly_recovery.py CRM_BINARY [--spell SECONDS] [--after SECONDS]
                             [--writers N] [--readers N]

Starts CRM_BINARY on a fresh database in a temporary directory (loopback,
a port the system picks), signs up, and keeps WRITERS connections creating
clients and READERS connections reading the client list, starting once the
database file, its -wal and its -shm have been set to mode 444 (the server
then opens its new connections read-only). After SPELL seconds it sets them
back to 644 and goes on for AFTER seconds. Run as root, the server is started
through setpriv without the capabilities that let root write any file.
Prints one line:

  READONLY spell_s=S writes_during=N failed_during=N writes_after=N
           failed_after=N recovery_ms=MS

where the writes are counted by when they were sent, and recovery_ms is the
time from the end of the spell to the answer of the last failed write sent
after it (0 when none failed). A write sent during the spell may be
answered after it, with the spell's failure. Exits 1 when the
recovery took a second or more.
"""

import argparse
import http.client
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse


def request(port, method, path, body=None, session=None):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    headers = {"Content-Type": "application/x-www-form-urlencoded"}
    if session:
        headers["Cookie"] = "session=" + session
    conn.request(method, path, body=body, headers=headers)
    resp = conn.getresponse()
    resp.read()
    conn.close()
    return resp


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--spell", type=float, default=3.0)
    parser.add_argument("--after", type=float, default=3.0)
    parser.add_argument("--writers", type=int, default=8)
    parser.add_argument("--readers", type=int, default=8)
    args = parser.parse_args()

    tmp = tempfile.mkdtemp(prefix="crm-readonly-")
    db = os.path.join(tmp, "crm.db")
    command = [os.path.abspath(args.binary), "--addr", "127.0.0.1:0", "--db", db]
    if os.geteuid() == 0:
        command = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner",
                   "--inh-caps", "-all", "--"] + command
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    server = subprocess.Popen(command, cwd=root, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
    try:
        line = server.stdout.readline()
        port = int(re.search(r":(\d+)$", line.strip()).group(1))
        # The request log goes on; unread, it would fill the pipe and stop the server.
        threading.Thread(target=lambda: [None for _ in server.stdout], daemon=True).start()
        resp = request(port, "POST", "/auth/signup",
                       "email=ro%40example.com&name=RO&password=pw")
        session = re.search(r"session=([^;]*)", resp.getheader("Set-Cookie")).group(1)

        lock = threading.Lock()
        writes = []  # (sent at, answered at, status)
        stop = threading.Event()

        def writer(n):
            i = 0
            while not stop.is_set():
                i += 1
                name = urllib.parse.quote_plus(f"w{n}-{i}")
                sent = time.monotonic()
                try:
                    status = request(port, "POST", "/clients", "name=" + name, session).status
                except OSError:
                    status = 0
                with lock:
                    writes.append((sent, time.monotonic(), status))

        def reader():
            while not stop.is_set():
                try:
                    request(port, "GET", "/clients", session=session)
                except OSError:
                    pass

        threads = [threading.Thread(target=writer, args=(n,)) for n in range(args.writers)]
        threads += [threading.Thread(target=reader) for _ in range(args.readers)]
        # The spell starts while the pool holds only the few connections of
        # start-up, so that the load makes it open most of its connections
        # during the spell, as a burst after a quiet time does.
        files = [db, db + "-wal", db + "-shm"]
        start = time.monotonic()
        for f in files:
            os.chmod(f, 0o444)
        for t in threads:
            t.start()
        time.sleep(args.spell)
        for f in files:
            os.chmod(f, 0o644)
        end = time.monotonic()
        time.sleep(args.after)
        stop.set()
        for t in threads:
            t.join()
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(tmp, ignore_errors=True)

    during = [s for sent, _, s in writes if start <= sent < end]
    after = [(at, s) for sent, at, s in writes if sent >= end]
    failed_after = [at for at, s in after if s != 200]
    recovery_ms = (max(failed_after) - end) * 1000 if failed_after else 0
    print(f"READONLY spell_s={args.spell:g} writes_during={len(during)} "
          f"failed_during={sum(s != 200 for s in during)} writes_after={len(after)} "
          f"failed_after={len(failed_after)} recovery_ms={recovery_ms:.0f}")
    if os.environ.get("READONLY_DEBUG"):
        for sent, at, s in writes:
            print(f"{sent - end:+.3f} {at - end:+.3f} {s}")
    return 1 if recovery_ms >= 1000 else 0


if __name__ == "__main__":
    sys.exit(main())
