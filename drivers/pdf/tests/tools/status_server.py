#!/usr/bin/env python3
"""A job server's status URL on 127.0.0.1 for the driver's status posts.

    status_server.py PORT_FILE JOURNAL CANCEL_AT

Listens on a free loopback port and writes it to PORT_FILE (whole, by a
rename). Each POST's body is appended to JOURNAL as one line; the answer is
{"status":"canceling"} from the CANCEL_AT-th post on (counting from 1), and
{"status":"running"} before it. Runs until it is terminated.
"""
import os
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer


def main(port_file, journal, cancel_at):
    posts = [0]

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with open(journal, "ab") as out:
                out.write(body + b"\n")
            posts[0] += 1
            status = "canceling" if posts[0] >= cancel_at else "running"
            answer = ('{"status":"%s"}' % status).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(answer)))
            self.end_headers()
            self.wfile.write(answer)

    server = HTTPServer(("127.0.0.1", 0), Handler)
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
