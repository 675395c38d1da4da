#!/usr/bin/python3
"""A test server of one test's own that goes away in the middle of a transfer.

Usage: fault_peer.py MODE WORKDIR
  smtp-data  the SMTP server (aiosmtpd) answers DATA with 354, reads the first line of
             the message, then closes the connection.
  ftp-stor   the FTP server (pyftpdlib, user "u", password "p", root WORKDIR) accepts STOR,
             reads the first block of the data connection, then closes data and control.
  s3-put     an HTTP server that reads a PUT's headers and part of its body, then closes.
Listens on 127.0.0.1 on a port the system picks and prints "ready PORT" when it serves.
"""
import socket
import sys
import threading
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


{"smtp-data": smtp, "ftp-stor": ftp, "s3-put": s3}[MODE]()
