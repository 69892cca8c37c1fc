#!/usr/bin/env python3
"""A job server and web server on 127.0.0.1 for the job-queue and URL tests.

    record_server.py PORT_FILE JOURNAL ROOT

Listens on a free loopback port and writes it to PORT_FILE (whole, by a
rename). Every request is appended to JOURNAL as one JSON line: method,
path, headers (a list of name-value pairs, in the order sent) and body.
POST answers 200 with {"received":PATH}; GET and HEAD serve the files of
ROOT (If-Modified-Since answered with 304). Special paths:
  /fail      500 with the body "the server broke"
  /missing   404 with the body "no such page"
  /silent    answers nothing for 30 s
  /redirect  302 to /hello.txt
Runs until it is terminated.
"""
import functools
import json
import os
import sys
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer


def main(port_file, journal, root):
    class Handler(SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def record(self, body=b""):
            entry = {"method": self.command, "path": self.path,
                     "headers": [[k, v] for k, v in self.headers.items()],
                     "body": body.decode("utf-8", "replace")}
            with open(journal, "a") as out:
                out.write(json.dumps(entry) + "\n")

        def answer(self, code, body, extra=()):
            self.send_response(code)
            for k, v in extra:
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def special(self):
            if self.path == "/fail":
                self.answer(500, b"the server broke")
            elif self.path == "/missing":
                self.answer(404, b"no such page")
            elif self.path == "/silent":
                time.sleep(30)
            elif self.path == "/redirect":
                self.answer(302, b"", [("Location", "/hello.txt")])
            else:
                return False
            return True

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            self.record(body)
            if not self.special():
                self.answer(200, json.dumps({"received": self.path}).encode())

        def do_GET(self):
            self.record()
            if not self.special():
                super().do_GET()

        def do_HEAD(self):
            self.record()
            if not self.special():
                super().do_HEAD()

    server = ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
    server.daemon_threads = True
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
