#!/usr/bin/python3
"""FTP test server (pyftpdlib) on 127.0.0.1, one user with full rights in ROOT.

Usage: ftp_server.py PORT PASV_FIRST-PASV_LAST ROOT USER PASSWORD [CERT KEY]
With CERT and KEY it is an explicit FTPS server that requires TLS on the control and the
data connection.
"""
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


class FixedDTP(TLS_DTPHandler):
    # pyftpdlib 1.5.7 drops a data connection whose TLS hello arrives before STOR.
    def readable(self):
        return self._ssl_accepting or super().readable()


def main():
    port, pasv, root, user, password = sys.argv[1:6]
    first, last = (int(x) for x in pasv.split("-"))
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    if len(sys.argv) > 7:
        class Handler(TLS_FTPHandler):
            dtp_handler = FixedDTP
        Handler.certfile = sys.argv[6]
        Handler.keyfile = sys.argv[7]
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    else:
        class Handler(FTPHandler):
            pass
    Handler.authorizer = authorizer
    Handler.passive_ports = range(first, last + 1)
    Handler.masquerade_address = "127.0.0.1"
    server = FTPServer(("127.0.0.1", int(port)), Handler)
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
