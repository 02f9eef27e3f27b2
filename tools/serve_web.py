#!/usr/bin/env python3
"""Serves the browser build (build-web/, made by `make web`).

    python3 tools/serve_web.py            http://127.0.0.1:8000 on this machine only
    python3 tools/serve_web.py --lan      https on every address, for a phone on the same network

A phone needs https: browsers give Web Crypto, which encrypts the save, only to secure pages
(https, or http from the machine itself). --lan makes a self-signed certificate with the openssl
command once (kept in build/web-cert/); the phone's browser asks once whether to trust it.
"""
import argparse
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
    }

    def end_headers(self):
        # A rebuilt page is never mixed with a cached older half.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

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
