#!/usr/bin/env python3
"""A loopback anonymous FTP peer for the download tests.

Usage: ftp_peer.py PORT_FILE ROOT_DIR
Serves ROOT_DIR read-only to anonymous users on 127.0.0.1 and writes its port to PORT_FILE once listening.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

logging.disable(logging.CRITICAL)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[2])
handler = FTPHandler
handler.authorizer = authorizer
handler.passive_ports = None
server = FTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.address[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
server.serve_forever()
