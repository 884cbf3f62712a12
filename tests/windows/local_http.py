#!/usr/bin/env python3
"""A local HTTP server for the Windows program's tests, on 127.0.0.1 only.

Usage: local_http.py FOLDER PORT_FILE
Serves FOLDER/<name> at /<name> (a file FOLDER/<name>.title adds a profile-title header),
appends every request path to FOLDER/requests.log, and writes the port it listens on to
PORT_FILE once it listens. Also keeps a plain TCP listener open whose port follows on the
second line of PORT_FILE (a reachable server for latency checks)."""
import http.server
import os
import socket
import sys

folder, port_file = sys.argv[1], sys.argv[2]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(os.path.join(folder, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        name = os.path.basename(self.path.split("?", 1)[0])
        path = os.path.join(folder, name)
        if not name or not os.path.isfile(path):
            self.send_response(404)
            self.end_headers()
            return
        with open(path, "rb") as body:
            data = body.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        title = path + ".title"
        if os.path.isfile(title):
            with open(title) as text:
                self.send_header("profile-title", text.read().strip())
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
with open(port_file + ".part", "w") as out:
    out.write("%d\n%d\n" % (server.server_address[1], listener.getsockname()[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
