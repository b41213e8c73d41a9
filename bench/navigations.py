#!/usr/bin/env python3
"""A thousand navigations in a row: does the browser's own process keep growing?

Two loopback pages, /a and /b, send the browser to each other from a script once each has loaded,
counting in their query. The chain pauses at the 100th page and ends at the 1000th; at both the
browser's own process is measured (PSS and RSS from /proc), and the growth between them is
reported against the 5 % the program is held to. The pause outlasts the first change of the
background picture, five seconds after start: the allocator keeps what the first switch of
pictures frees, once, and that step is not growth with navigations. scripts/bench starts this under a private X
server when called as `scripts/bench navigations`.
"""

import argparse
import http.server
import os
import re
import signal
import subprocess
import sys
import threading
import time

FIRST_MEASURE = 100
LAST = 1000
PAUSE_MS = 10000
GROWTH_LIMIT = 0.05


def page(number):
    pause = PAUSE_MS if number == FIRST_MEASURE else 0
    onward = "" if number >= LAST else (
        f"<script>addEventListener('load', () => setTimeout(() => "
        f"location.href = '/{'b' if number % 2 else 'a'}?n={number + 1}', {pause}));</script>")
    return (f"<!DOCTYPE html><html><head><meta charset='utf-8'><title>第 {number} 页</title></head>"
            f"<body><p>{'x' * 2000}</p>{onward}</body></html>").encode()


class Site(http.server.BaseHTTPRequestHandler):
    highest = 0

    def do_GET(self):
        match = re.search(r"n=(\d+)", self.path)
        number = int(match.group(1)) if match else 1
        Site.highest = max(Site.highest, number)
        body = page(number)
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def own_memory(pid):
    """(PSS, RSS) of the process itself, in KiB."""
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        fields = dict(line.split(":", 1) for line in rollup if ":" in line and not line.startswith(" "))
    kib = lambda name: int(fields[name].split()[0])
    return kib("Pss"), kib("Rss")


def wait_for(condition, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return False


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("--browser", required=True)
    arguments.add_argument("--port", type=int, required=True)
    arguments.add_argument("--pictures", required=True)
    options = arguments.parse_args()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Site)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    browser = subprocess.Popen([os.path.abspath(options.browser)], cwd=options.pictures, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: Site.highest >= FIRST_MEASURE, 120):
            sys.exit(f"navigations: only {Site.highest} pages in two minutes")
        time.sleep(PAUSE_MS / 2000)
        at_first = own_memory(browser.pid)
        started = time.monotonic()
        if not wait_for(lambda: Site.highest >= LAST, 600):
            sys.exit(f"navigations: stopped at page {Site.highest}")
        seconds = time.monotonic() - started
        time.sleep(2)
        at_last = own_memory(browser.pid)
    finally:
        browser.send_signal(signal.SIGTERM)
        try:
            browser.wait(5)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
        server.shutdown()

    growth = at_last[0] / at_first[0] - 1
    print(f"| Own process after page | {FIRST_MEASURE} | {LAST} | growth |")
    print("|---|---|---|---|")
    print(f"| PSS (MiB) | {at_first[0] / 1024:.1f} | {at_last[0] / 1024:.1f} | {growth:+.1%} |")
    print(f"| RSS (MiB) | {at_first[1] / 1024:.1f} | {at_last[1] / 1024:.1f} | {at_last[1] / at_first[1] - 1:+.1%} |")
    print(f"\n{LAST - FIRST_MEASURE} navigations in {seconds:.0f} s; growth limit {GROWTH_LIMIT:.0%}: "
          f"{'met' if growth < GROWTH_LIMIT else 'MISSED'}")
    return 0 if growth < GROWTH_LIMIT else 1


if __name__ == "__main__":
    sys.exit(main())
