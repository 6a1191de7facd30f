"""The Unix half of sim::HttpsServer: a loopback HTTPS server that lives as long as its control connection.

usage: https_server.py CONTROL_PORT

It connects to CONTROL_PORT, where each command and each reply is one line of JSON.
"""

import contextlib
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time

LOOPBACK = "127.0.0.1"

answers = {}
requests = []


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        headers = [f"{name}: {value}" for name, value in self.headers.items()]
        requests.append({"verb": self.command, "path": self.path, "headers": headers})

        answer = answers.get(self.path)
        if answer is None:
            return self.send_error(http.HTTPStatus.NOT_FOUND)
        if answer["key"] and self.headers["x-functions-key"] != answer["key"]:
            return self.send_error(http.HTTPStatus.UNAUTHORIZED)
        time.sleep(answer["delayMs"] / 1000)
        if answer["cutBeforeHeaders"]:
            return

        body = answer["body"].encode()
        self.send_response(answer["status"])
        if answer["redirectTo"]:
            self.send_header("Location", answer["redirectTo"])
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body[: len(body) // 2] if answer["cutInBody"] else body)

    do_HEAD = do_GET

    def handle(self):
        # A client hangs up when it refuses the certificate or has had enough of the body.
        with contextlib.suppress(OSError):
            super().handle()

    def log_message(self, *_):
        pass


def make_identity():
    """A new key and its self-signed certificate, as one PEM text."""
    # RSA, because Wine refuses the few ECDSA signatures in which a number begins with a zero byte.
    command = (
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
        "-addext subjectAltName=DNS:localhost -keyout -"
    )
    return subprocess.run(command.split(), check=True, capture_output=True, text=True).stdout


def start_server(identity):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    with tempfile.NamedTemporaryFile("w", dir=os.environ["WINEPREFIX"]) as file:
        print(identity, file=file, flush=True)
        context.load_cert_chain(file.name)
    server = http.server.ThreadingHTTPServer((LOOPBACK, 0), Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    certificate = ssl.PEM_cert_to_DER_cert(identity[identity.index(ssl.PEM_HEADER) :])
    return {"port": server.server_port, "identity": identity, "certificate": list(certificate)}


def obey(command):
    match command["do"]:
        case "start":
            return start_server(command["identity"] or make_identity())
        case "answer":
            answers[command["path"]] = command
        case "list":
            return list(requests)


def main(control_port):
    with socket.create_connection((LOOPBACK, int(control_port))) as control, contextlib.suppress(ConnectionError):
        for line in control.makefile("rb"):
            control.sendall(json.dumps(obey(json.loads(line))).encode() + b"\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
