#!/usr/bin/env python3
"""Serves the browser build (build-web/, made by `make web`).

    python3 tools/serve_web.py            http://127.0.0.1:8000 on this machine only
    python3 tools/serve_web.py --lan      https on every address, for a phone on the same network

A phone needs https: browsers give Web Crypto, which encrypts the save, only to secure pages
(https, or http from the machine itself). --lan makes a self-signed certificate with the openssl
command once (kept in build/web-cert/); the phone's browser asks once whether to trust it.

The page's files are sent compressed as a real server should send them: build-web/ holds each
beside its .br and .gz forms (tools/pack_web.py), and a browser gets the form it accepts
(brotli before gzip), with Content-Encoding saying which and the file's own Content-Type.
"""
import argparse
import email.utils
import functools
import http.server
import os
import socket
import ssl
import subprocess
import sys
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class PageHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".data": "application/octet-stream",
        ".webmanifest": "application/manifest+json",
    }
    # The compressed forms beside each file, best first, by their Content-Encoding name.
    encodings = [("br", ".br"), ("gzip", ".gz")]

    def end_headers(self):
        # Asked again each time (a rebuilt page is never mixed with a cached older half), but
        # kept: an unchanged file costs a "not modified" answer, not a second download.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def accepted_encodings(self):
        header = self.headers.get("Accept-Encoding", "")
        accepted = set()
        for part in header.split(","):
            name, _, quality = part.strip().partition(";q=")
            if name and quality.strip() not in ("0", "0.0", "0.00", "0.000"):
                accepted.add(name.strip().lower())
        return accepted

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
            if not self.path.split("?")[0].endswith("/"):
                return super().send_head()  # the redirect to the folder's slash
        accepted = self.accepted_encodings()
        for encoding, suffix in self.encodings:
            if encoding in accepted and os.path.isfile(path + suffix) and os.path.isfile(path):
                return self.send_compressed(path, path + suffix, encoding)
        self.record(path, None, os.path.getsize(path) if os.path.isfile(path) else 0)
        return super().send_head()

    def send_compressed(self, path, packed, encoding):
        stat = os.stat(packed)
        since = self.headers.get("If-Modified-Since")
        if since:
            try:
                if int(stat.st_mtime) <= email.utils.parsedate_to_datetime(since).timestamp():
                    self.record(path, encoding, 0)
                    self.send_response(304)
                    self.send_header("Vary", "Accept-Encoding")
                    self.end_headers()
                    return None
            except (TypeError, ValueError, OverflowError):
                pass
        f = open(packed, "rb")
        self.record(path, encoding, stat.st_size)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(stat.st_size))
        self.send_header("Last-Modified", self.date_time_string(stat.st_mtime))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return f

    def record(self, path, encoding, size):
        """What was sent (the browser test reads it): the file, its encoding, the bytes."""
        with self.server.served_lock:
            self.server.served.append((os.path.relpath(path, self.directory), encoding, size))

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)


def certificate():
    folder = os.path.join(ROOT, "build", "web-cert")
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    if not (os.path.exists(cert) and os.path.exists(key)):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "825",
                        "-subj", "/CN=idolguard-dev", "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def make_server(directory, host="127.0.0.1", port=0, https=False, verbose=False):
    """A threaded server of `directory`; port 0 takes a free one (server.server_port)."""
    handler = functools.partial(PageHandler, directory=directory)
    server = http.server.ThreadingHTTPServer((host, port), handler)
    server.verbose = verbose
    server.served = []
    server.served_lock = threading.Lock()
    if https:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*certificate())
        server.socket = context.wrap_socket(server.socket, server_side=True)
    return server


def serve_in_background(directory, **options):
    server = make_server(directory, **options)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def lan_addresses():
    try:
        out = subprocess.run(["hostname", "-I"], capture_output=True, text=True).stdout.split()
    except OSError:
        out = []
    return [a for a in out if ":" not in a] or [socket.gethostbyname(socket.gethostname())]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dir", default=os.path.join(ROOT, "build-web"), help="the page's folder")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--lan", action="store_true", help="serve https on every address")
    args = parser.parse_args()
    if not os.path.exists(os.path.join(args.dir, "index.html")):
        sys.exit(f"no page in {args.dir}: run `make web` first")
    host = "0.0.0.0" if args.lan else "127.0.0.1"
    server = make_server(args.dir, host=host, port=args.port, https=args.lan, verbose=True)
    port = server.server_port
    if args.lan:
        for address in lan_addresses():
            print(f"open https://{address}:{port}/ on the phone (same network)")
    else:
        print(f"open http://127.0.0.1:{port}/")
    print("?scene=gallery, ?start-battle=story ... are the command line's options; Ctrl+C stops")
    sys.stdout.flush()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
