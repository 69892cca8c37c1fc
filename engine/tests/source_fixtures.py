#!/usr/bin/env python3
"""Fixtures of the SQL and HTTP source host tests.

  source_fixtures.py makedb PATH
      writes a small SQLite database of people.
  source_fixtures.py serve PORT_FILE JOURNAL USER PASSWORD
      serves the same people over HTTP on 127.0.0.1 (an ephemeral port,
      written to PORT_FILE once listening) until stopped, for at most two
      minutes. Each request is journalled as one line: method, raw target,
      Authorization header ("-" when none), body.

  GET  /people/ID/FIELD    the field's text; 404 for an unknown ID
  POST /lookup             JSON {"id": ..., "field": ...}: the field's text
  GET  /private/ID/FIELD   as /people, but needs basic authentication
  GET  /broken             500 with the text "backend down"
  GET  /huge               200 that says it holds 2 GB, and streams zeros
                           until the client stops reading (at most 64 MB)
  GET  /places/ID          the name of a place keyed outside ASCII (UTF-8)

The database holds the places as well, in a table of their own.
"""
import base64
import json
import os
import sqlite3
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer

PEOPLE = [
    ("7", "Ann", "Berlin"),
    ("O'Brien", "Bob", "Paris"),
    ("12", "Cid", "Rome"),
]

PLACES = [
    ("日本", "Tokyo"),
    ("Zürich", "Zürich HB"),
]


def make_db(path):
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE people (id TEXT PRIMARY KEY, name TEXT, city TEXT)")
    db.executemany("INSERT INTO people VALUES (?, ?, ?)", PEOPLE)
    db.execute("CREATE TABLE places (id TEXT PRIMARY KEY, name TEXT)")
    db.executemany("INSERT INTO places VALUES (?, ?)", PLACES)
    db.commit()
    db.close()


def field_of(person_id, field):
    for row in PEOPLE:
        if row[0] == person_id:
            return {"id": row[0], "name": row[1], "city": row[2]}.get(field)
    return None


def serve(port_file, journal, user, password):
    expected = "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()

    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def note(self, body=b""):
            auth = self.headers.get("Authorization", "-")
            with open(journal, "a", encoding="utf-8") as out:
                out.write(f"{self.command} {self.path} {auth} {body.decode('utf-8', 'replace')}\n")

        def answer(self, code, text):
            data = text.encode("utf-8")
            self.send_response(code)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            self.note()
            parts = [urllib.parse.unquote(p) for p in urllib.parse.urlsplit(self.path).path.split("/")[1:]]
            if parts == ["broken"]:
                return self.answer(500, "backend down")
            if parts == ["huge"]:
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(2 << 30))
                self.end_headers()
                chunk = bytes(1 << 20)
                try:
                    for _ in range(64):
                        self.wfile.write(chunk)
                except OSError:
                    pass
                self.close_connection = True
                return None
            if len(parts) == 2 and parts[0] == "places":
                value = dict(PLACES).get(parts[1])
                return self.answer(404, "") if value is None else self.answer(200, value)
            if len(parts) == 3 and parts[0] in ("people", "private"):
                if parts[0] == "private" and self.headers.get("Authorization") != expected:
                    return self.answer(401, "credentials refused")
                value = field_of(parts[1], parts[2])
                return self.answer(404, "") if value is None else self.answer(200, value)
            return self.answer(400, "")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            self.note(body)
            if self.path != "/lookup":
                return self.answer(400, "")
            try:
                request = json.loads(body)
            except ValueError:
                return self.answer(400, "")
            value = field_of(request.get("id"), request.get("field"))
            return self.answer(404, "") if value is None else self.answer(200, value)

    server = HTTPServer(("127.0.0.1", 0), Handler)
    stop = threading.Timer(120, server.shutdown)
    stop.daemon = True
    stop.start()
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "makedb":
        make_db(sys.argv[2])
    elif len(sys.argv) == 6 and sys.argv[1] == "serve":
        serve(*sys.argv[2:])
    else:
        sys.exit(__doc__)
