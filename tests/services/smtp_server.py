#!/usr/bin/python3
"""SMTP test servers (aiosmtpd) on 127.0.0.1, saving every received message.

Usage: smtp_server.py STARTTLS_PORT IMPLICIT_PORT PLAIN_PORT CERT KEY USER PASSWORD MAILDIR

- STARTTLS_PORT: STARTTLS required, then AUTH required (LOGIN/PLAIN).
- IMPLICIT_PORT: TLS from the first byte, AUTH required.
- PLAIN_PORT: no TLS; AUTH offered but not required.
Each message is saved as MAILDIR/<n>.eml (the exact bytes received after DATA) with
MAILDIR/<n>.json beside it: port, TLS or not, the login used (or null), sender and
recipients.
"""
import itertools
import json
import os
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

STARTTLS_PORT, IMPLICIT_PORT, PLAIN_PORT = (int(x) for x in sys.argv[1:4])
CERT, KEY, USER, PASSWORD, MAILDIR = sys.argv[4:9]
COUNTER = itertools.count(1)
LOCK = threading.Lock()


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = auth_data.login.decode() == USER and auth_data.password.decode() == PASSWORD
    # handled=False: the server itself answers 535 to a refused login.
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


class Saver:
    def __init__(self, label):
        self.label = label

    async def handle_DATA(self, server, session, envelope):
        with LOCK:
            n = next(COUNTER)
        base = os.path.join(MAILDIR, f"{self.label}-{os.getpid()}-{n:05d}")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        login = None
        if session.authenticated and session.auth_data is not None:
            login = session.auth_data.login.decode()
        tls = session.ssl is not None or server.transport.get_extra_info("ssl_object") is not None
        # Readers list the folder while messages arrive: each file appears whole, by rename.
        with open(base + ".json.tmp", "w") as f:
            json.dump({"port": self.label, "tls": tls, "login": login,
                       "mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        os.rename(base + ".json.tmp", base + ".json")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 Message accepted"


def main():
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(CERT, KEY)
    servers = [
        Controller(Saver("starttls"), hostname="127.0.0.1", port=STARTTLS_PORT, tls_context=ctx,
                   require_starttls=True, auth_require_tls=True, auth_required=True,
                   authenticator=authenticator, decode_data=False),
        Controller(Saver("implicit"), hostname="127.0.0.1", port=IMPLICIT_PORT, ssl_context=ctx,
                   auth_require_tls=False, auth_required=True, authenticator=authenticator,
                   decode_data=False),
        Controller(Saver("plain"), hostname="127.0.0.1", port=PLAIN_PORT,
                   auth_require_tls=False, auth_required=False, authenticator=authenticator,
                   decode_data=False),
    ]
    for s in servers:
        s.start()
    print("ready", flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
