#!/usr/bin/python3
"""A test server of one test's own that goes away in the middle of a transfer.

Usage: fault_peer.py MODE WORKDIR
  smtp-data  the SMTP server (aiosmtpd) answers DATA with 354, reads the first line of
             the message, then closes the connection.
  ftp-stor   the FTP server (pyftpdlib, user "u", password "p", root WORKDIR) accepts STOR,
             reads the first block of the data connection, then closes data and control.
  s3-put     an HTTP server that reads a PUT's headers and part of its body, then closes.
Hostile HTTP servers, each answering every request it reads the same way:
  http-1gb         "200 OK" announcing a body of 1 GiB (Content-Length), then sending it.
  http-1gb-fluxo   "200 OK" without a length, then 1 GiB of body until it closes.
  http-json-fundo  a JSON array nested 100,000 deep.
  http-gotejando   the whole answer one byte a second.
  http-utf8        a JSON object whose text holds bytes that are not UTF-8.
  http-crlf        an answer header with a bare CR inside its value.
  http-redirect    "302 Found" to another server.
  https-outro-nome HTTPS with a certificate for "outro.example" (WORKDIR/cert.pem, which a
                   client may trust as its CA: then only the name is wrong).
The bodies of 1 GiB are made on the fly, never written to disk.
Stalled SSH servers:
  ssh-mudo         accepts the connection and never says a word.
  ssh-banner       sends its identification, then nothing more.
Listens on 127.0.0.1 on a port the system picks and prints "ready PORT" when it serves.
"""
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODE, WORKDIR = sys.argv[1], sys.argv[2]


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def smtp():
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import SMTP

    class ClosingSMTP(SMTP):
        async def smtp_DATA(self, arg):
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.readline()
            self.transport.close()

    class ClosingController(Controller):
        def factory(self):
            return ClosingSMTP(self.handler, **self.SMTP_kwargs)

    class Nothing:
        pass

    controller = ClosingController(Nothing(), hostname="127.0.0.1", port=free_port())
    controller.start()
    print("ready", controller.port, flush=True)
    threading.Event().wait()


def ftp():
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import DTPHandler, FTPHandler
    from pyftpdlib.servers import FTPServer

    class ClosingDTP(DTPHandler):
        # The first block received ends both connections at once, as a crash would.
        def handle_read(self):
            self.recv(65536)
            for channel in (self.cmd_channel, self):
                try:
                    channel.socket.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            self.cmd_channel.close()

        handle_read_event = handle_read

    authorizer = DummyAuthorizer()
    authorizer.add_user("u", "p", WORKDIR, perm="elradfmwMT")

    class Handler(FTPHandler):
        dtp_handler = ClosingDTP

    Handler.authorizer = authorizer
    Handler.masquerade_address = "127.0.0.1"
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("ready", server.socket.getsockname()[1], flush=True)
    server.serve_forever()


def s3():
    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_PUT(self):
            self.rfile.read(min(1024, int(self.headers.get("Content-Length", 0) or 0)))
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)

    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("ready", server.server_address[1], flush=True)
    server.serve_forever()


GIB = 1 << 30
BLOCO = b"x" * 65536


def enviar_gib(conn):
    for _ in range(GIB // len(BLOCO)):
        conn.sendall(BLOCO)


def ler_pedido(conn):
    """Reads a request's head and the body its Content-Length announces."""
    dados = b""
    while b"\r\n\r\n" not in dados:
        parte = conn.recv(65536)
        if not parte:
            return
        dados += parte
    cabeca, _, corpo = dados.partition(b"\r\n\r\n")
    tamanho = 0
    for linha in cabeca.split(b"\r\n")[1:]:
        nome, _, valor = linha.partition(b":")
        if nome.strip().lower() == b"content-length":
            tamanho = int(valor.strip() or 0)
    while len(corpo) < tamanho:
        parte = conn.recv(65536)
        if not parte:
            return
        corpo += parte


def simples(status, cabecalhos, corpo):
    cabeca = "HTTP/1.1 %s\r\n" % status
    for nome, valor in cabecalhos:
        cabeca += "%s: %s\r\n" % (nome, valor)
    cabeca += "Content-Length: %d\r\nConnection: close\r\n\r\n" % len(corpo)
    return cabeca.encode("latin-1") + corpo


def responder(conn):
    if MODE == "http-1gb":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % GIB)
        enviar_gib(conn)
    elif MODE == "http-1gb-fluxo":
        conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
        enviar_gib(conn)
    elif MODE == "http-json-fundo":
        conn.sendall(simples("200 OK", [("Content-Type", "application/json")],
                             b"[" * 100000 + b"]" * 100000))
    elif MODE == "http-gotejando":
        for byte in simples("200 OK", [], b'{"a":1}'):
            conn.sendall(bytes([byte]))
            time.sleep(1)
    elif MODE == "http-utf8":
        conn.sendall(simples("200 OK", [("Content-Type", "application/json; charset=utf-8")],
                             b'{"nome":"a\xff\xfeb","ok":1}'))
    elif MODE == "http-crlf":
        conn.sendall(b"HTTP/1.1 200 OK\r\nX-Injetado: a\rSet-Cookie: sessao=1\r\n"
                     b"Content-Length: 2\r\nConnection: close\r\n\r\nok")
    elif MODE == "http-redirect":
        conn.sendall(simples("302 Found", [("Location", "http://127.0.0.1:9/outro")], b"movido"))


def http():
    import ssl
    ouvinte = socket.socket()
    ouvinte.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ouvinte.bind(("127.0.0.1", 0))
    ouvinte.listen(16)
    contexto = None
    if MODE == "https-outro-nome":
        import os
        import subprocess
        cert, chave = os.path.join(WORKDIR, "cert.pem"), os.path.join(WORKDIR, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                        chave, "-out", cert, "-days", "2", "-subj", "/CN=outro.example",
                        "-addext", "subjectAltName=DNS:outro.example",
                        "-addext", "basicConstraints=critical,CA:TRUE"],
                       check=True, capture_output=True)
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        contexto.load_cert_chain(cert, chave)
    print("ready", ouvinte.getsockname()[1], flush=True)

    def atender(conn):
        try:
            if contexto:
                conn = contexto.wrap_socket(conn, server_side=True)
                ler_pedido(conn)
                conn.sendall(simples("200 OK", [], b"{}"))
            else:
                ler_pedido(conn)
                responder(conn)
        except (OSError, ssl.SSLError):
            pass  # the client gave up: what it was meant to do
        finally:
            conn.close()

    while True:
        conn, _ = ouvinte.accept()
        threading.Thread(target=atender, args=(conn,), daemon=True).start()


def ssh():
    ouvinte = socket.socket()
    ouvinte.bind(("127.0.0.1", 0))
    ouvinte.listen(16)
    print("ready", ouvinte.getsockname()[1], flush=True)
    abertas = []
    while True:
        conn, _ = ouvinte.accept()
        if MODE == "ssh-banner":
            conn.sendall(b"SSH-2.0-OpenSSH_9.2\r\n")
        abertas.append(conn)  # kept open, never answered


MODOS = {"smtp-data": smtp, "ftp-stor": ftp, "s3-put": s3, "ssh-mudo": ssh, "ssh-banner": ssh}
(MODOS.get(MODE) or http)()
