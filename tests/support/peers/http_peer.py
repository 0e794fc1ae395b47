#!/usr/bin/env python3
"""A loopback HTTP/HTTPS peer for the internet tests.

Usage: http_peer.py PORT_FILE LOG_FILE [FILES_DIR] [--tls CERT KEY]
Writes its port to PORT_FILE once listening. Every request line, with the Authorization header it carried
("-" without), is appended to LOG_FILE. Paths: /data/N (N bytes), /missing (404), /short (announces 100
bytes, sends 10), /moved (302 to /data/5), /auth (401 unless "Basic dTpw" = u:p), /files/NAME (from FILES_DIR).
"""
import http.server
import os
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with open(LOG, "a") as log:
            log.write("%s %s\n" % (self.path, self.headers.get("Authorization", "-")))

    def reply(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        path = self.path
        if path.startswith("/data/"):
            n = int(path[6:])
            self.reply(200, bytes((i * 7) & 0xFF for i in range(n)))
        elif path == "/short":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/moved":
            self.reply(302, b"", [("Location", "/data/5")])
        elif path == "/auth":
            if self.headers.get("Authorization") == "Basic dTpw":
                self.reply(200, b"in")
            else:
                self.reply(401, b"", [("WWW-Authenticate", 'Basic realm="p"')])
        elif path.startswith("/files/") and FILES:
            name = os.path.basename(path[7:])
            full = os.path.join(FILES, name)
            if os.path.isfile(full):
                with open(full, "rb") as f:
                    self.reply(200, f.read())
            else:
                self.reply(404, b"")
        else:
            self.reply(404, b"")


args = sys.argv[1:]
tls = None
if "--tls" in args:
    i = args.index("--tls")
    tls = args[i + 1 : i + 3]
    del args[i : i + 3]
PORT_FILE, LOG = args[0], args[1]
FILES = args[2] if len(args) > 2 else None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if tls:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(tls[0], tls[1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
with open(PORT_FILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(PORT_FILE + ".tmp", PORT_FILE)
server.serve_forever()
