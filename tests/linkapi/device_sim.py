#!/usr/bin/env python3
"""A device's LinkAPI side on loopback, for the tests: TLS on a configuration port and an access port,
the frames of docs/linkapi-wire.md, answers from a JSON scenario, one JSON line per request in the log.

It enforces what a device does. Each access connection is a session of its own: before an accepted login,
after a refused one and after logout it answers only the capability, the middle-server setting and logins.
The configuration port answers only the configuration question. A request of another version than 1, or with
a flag other than the configuration's (0 on the configuration port), is refused. Every refusal is status 4
with the device's reason.

usage: device_sim.py --cert C --key K --scenario S --log L --ready R [--address 127.0.0.1]
The ready file receives "<configuration port> <access port>" once both listen.

Scenario keys (all optional):
  configuration: {port (0: the access port), flag, refusal}
  capability: {auth_type, account_mode, department_only, control_id, servers: [[number, name], ...]}
  logins: [{kind, server, user, password, department, department_password, extra}]  the accounts a login
          record is accepted for: every field must match; a field left out is 0 or empty
  interim_logins: [{name, closing, items: [{name, values: [...]}, ...]}]  the middle server's answers accepted,
          exactly as given
  A login with neither record nor answers is accepted only when the capability's department_only is set.
  login_refusal: the text of a refused login ("AuthIllegalPassword")
  encryption: {kind, passphrase}
  answers: {"<op>": base64 payload} a success's payload for an op (lists, middle-server setting)
  refuse: {"<op>": [status, text]} refuse an op with a status and a text
  raw: {"<op>": base64 frame} send these bytes as the whole answer
"""
import argparse, base64, json, os, socket, ssl, struct, sys, threading

OPS = {1: "configuration", 2: "capability", 3: "login", 4: "logout", 5: "encryption", 6: "permanent",
       7: "fileinfo", 8: "middleserver"}
HEAD = struct.Struct("<4sHHB3sI")
ANSWER = struct.Struct("<4sHHiI")


def text(b, size):
    out = b.ljust(size, b"\0")[:size]
    return out


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        s = struct.Struct("<" + fmt)
        v = s.unpack_from(self.data, self.at)
        self.at += s.size
        return v[0] if len(v) == 1 else v

    def text(self):
        n = self.take("H")
        v = self.data[self.at:self.at + n].decode("utf-8", "replace")
        self.at += n
        return v


def decode_login(payload):
    r = Reader(payload)
    got = {}
    if r.take("B"):
        got["record"] = {"kind": r.take("i"), "server": r.take("H"), "user": r.text(), "password": r.text(),
                         "department": r.text(), "department_password": r.text(), "extra": r.text()}
    if r.take("B"):
        interim = {"name": r.text(), "closing": r.text(), "items": []}
        for _ in range(r.take("H")):
            name = r.text()
            values = [r.text() for _ in range(r.take("H"))]
            interim["items"].append({"name": name, "values": values})
        got["interim"] = interim
    return got


# What a session may ask before it is logged in.
OPEN_OPS = {2, 3, 8}
RECORD_FIELDS = {"kind": 0, "server": 0, "user": "", "password": "", "department": "", "department_password": "",
                 "extra": ""}


class Session:
    """One connection's state: a login holds until logout, a refused login or the connection's end."""

    def __init__(self, port_kind):
        self.port_kind, self.logged_in = port_kind, False


class Device:
    def __init__(self, scenario, log):
        self.s, self.log_path, self.lock = scenario, log, threading.Lock()
        self.access_port = 0

    def log(self, entry):
        with self.lock, open(self.log_path, "a") as f:
            f.write(json.dumps(entry) + "\n")

    def flag(self):
        return self.s.get("configuration", {}).get("flag", 0)

    def accepts(self, got):
        s = self.s
        if "record" in got and "interim" in got:
            return False
        if "record" in got:
            rec = got["record"]
            return any(all(rec.get(k) == want.get(k, default) for k, default in RECORD_FIELDS.items())
                       for want in s.get("logins", []))
        if "interim" in got:
            answered = got["interim"]
            return any(answered == {"name": want.get("name", ""), "closing": want.get("closing", ""),
                                    "items": [{"name": i.get("name", ""), "values": i.get("values", [])}
                                              for i in want.get("items", [])]}
                       for want in s.get("interim_logins", []))
        return bool(s.get("capability", {}).get("department_only", 0))

    # Why a request is refused before the scenario is asked; None when it may be answered.
    def refusal(self, session, op, version, flag):
        if version != 1:
            return "UnsupportedVersion"
        if session.port_kind == "configuration":
            if op != 1:
                return "NotOnConfigurationPort"
            return "WrongFlag" if flag != 0 else None
        if op == 1:
            return "NotOnAccessPort"
        if flag != self.flag():
            return "WrongFlag"
        if op not in OPEN_OPS and not session.logged_in:
            return "LoginRequired"
        return None

    def answer(self, session, op, version, flag, payload):
        s = self.s
        name = OPS.get(op, str(op))
        why = self.refusal(session, op, version, flag)
        if why:
            return self.frame(op, 4, why.encode())
        if name in s.get("raw", {}):
            return base64.b64decode(s["raw"][name])
        if name in s.get("refuse", {}):
            status, msg = s["refuse"][name]
            if op == 3:
                session.logged_in = False
            return self.frame(op, status, msg.encode())
        if op == 1:
            c = s.get("configuration", {})
            return self.frame(op, 0, struct.pack("<HBB", c.get("port", 0) or self.access_port, c.get("flag", 0),
                                                 c.get("refusal", 0)))
        if op == 2:
            c = s.get("capability", {})
            servers = c.get("servers", [])
            body = bytearray(768)
            body[16:48] = text(c.get("auth_type", "None").encode(), 32)
            struct.pack_into("<H", body, 48, len(servers))
            for i, (number, sname) in enumerate(servers[:20]):
                struct.pack_into("<h32s", body, 50 + 34 * i, number, text(sname.encode(), 32))
            body[730:762] = text(c.get("account_mode", "None").encode(), 32)
            body[762] = c.get("department_only", 0)
            struct.pack_into("<I", body, 764, c.get("control_id", 0))
            return self.frame(op, 0, bytes(body))
        if op == 3:
            try:
                session.logged_in = self.accepts(decode_login(payload))
            except (struct.error, UnicodeDecodeError):
                session.logged_in = False
            if session.logged_in:
                return self.frame(op, 0, b"")
            return self.frame(op, 4, s.get("login_refusal", "AuthIllegalPassword").encode())
        if op == 4:
            session.logged_in = False
            return self.frame(op, 0, b"")
        if op == 5:
            c = s.get("encryption", {})
            return self.frame(op, 0, text(c.get("kind", "FactoryDefault").encode(), 32) +
                              text(c.get("passphrase", "").encode(), 32))
        if name in s.get("answers", {}):
            return self.frame(op, 0, base64.b64decode(s["answers"][name]))
        return self.frame(op, 0, b"")

    @staticmethod
    def frame(op, status, payload):
        return ANSWER.pack(b"QVLR", op, 0, status, len(payload)) + payload


def recv_all(conn, n):
    out = bytearray()
    while len(out) < n:
        chunk = conn.recv(n - len(out))
        if not chunk:
            return None
        out += chunk
    return bytes(out)


def serve(device, conn, port_kind):
    session = Session(port_kind)
    with conn:
        while True:
            head = recv_all(conn, HEAD.size)
            if head is None:
                return
            magic, version, op, flag, _, length = HEAD.unpack(head)
            payload = recv_all(conn, length) if length else b""
            if magic != b"QVLA" or payload is None:
                return
            entry = {"port": port_kind, "op": OPS.get(op, op), "flag": flag, "version": version}
            try:
                if op == 1:
                    entry["asked"] = list(struct.unpack("<dd", payload[:16]))
                elif op == 3:
                    entry.update(decode_login(payload))
                elif op == 6:
                    entry["kind"] = struct.unpack("<i", payload[:4])[0]
                elif op == 7:
                    entry["kind"], *entry["request"] = struct.unpack("<7i", payload[:28])
                elif op == 8:
                    entry["language"] = payload.rstrip(b"\0").decode()
            except (struct.error, UnicodeDecodeError):
                entry["undecoded"] = True
            answer = device.answer(session, op, version, flag, payload)
            entry["status"] = ANSWER.unpack_from(answer)[3] if len(answer) >= ANSWER.size else None
            device.log(entry)
            conn.sendall(answer)


def listen(device, ctx, address, kind):
    sock = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind((address, 0))
    sock.listen(16)

    def loop():
        while True:
            raw, _ = sock.accept()
            try:
                conn = ctx.wrap_socket(raw, server_side=True)
            except (ssl.SSLError, OSError):
                raw.close()
                continue
            threading.Thread(target=serve, args=(device, conn, kind), daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return sock.getsockname()[1]


def main():
    p = argparse.ArgumentParser()
    for a in ("cert", "key", "scenario", "log", "ready"):
        p.add_argument("--" + a, required=True)
    p.add_argument("--address", default="127.0.0.1")
    a = p.parse_args()
    with open(a.scenario) as f:
        scenario = json.load(f)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(a.cert, a.key)
    device = Device(scenario, a.log)
    device.access_port = listen(device, ctx, a.address, "access")
    config_port = listen(device, ctx, a.address, "configuration")
    with open(a.ready + ".tmp", "w") as f:
        f.write(f"{config_port} {device.access_port}\n")
    os.rename(a.ready + ".tmp", a.ready)
    threading.Event().wait()


if __name__ == "__main__":
    main()
