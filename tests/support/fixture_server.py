"""The shared fixture dashboard (tests/fixtures/dashboard_server.py) for python
tests: started on a free port of 127.0.0.1, steered and read over its control paths."""
import os
import subprocess
import sys
import urllib.parse
import urllib.request

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                      "dashboard_server.py")
# The fixture server is on loopback: never go through a proxy to reach it.
_OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


class FixtureServer:
    def __init__(self, port=0):
        """port: 0 for a free one; a given port brings a stopped dashboard back where it was."""
        self.proc = subprocess.Popen([sys.executable, SERVER, str(port)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().split()
        if len(line) != 2 or line[0] != "READY":
            self.proc.kill()
            raise RuntimeError("fixture server did not start")
        self.port = int(line[1])
        self.host = "127.0.0.1:%d" % self.port

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.wait(timeout=30)

    def _control(self, command, **query):
        url = "http://%s/_control/%s?%s" % (self.host, command, urllib.parse.urlencode(query))
        with _OPENER.open(url, timeout=30) as reply:
            return reply.read().decode("utf-8")

    def serve(self, path, fixture, status=200, how="", seconds=None, then=None, size=None):
        """how: "" a whole reply, "short" half the body then close, "stall" half then silence,
        "late" the whole reply after a wait, "trickle" the body a byte at a time (a byte a
        second, or spread over `seconds` when given), "held" a byte a second until release(),
        "hangup" no answer at all (the connection closed at once), "names" an APRS reply cut
        to the exact names asked for, "stream" the whole body without a length.
        then=(times, fixture, status): after `times` requests the path serves that instead.
        size: the body padded with spaces at its end to that many bytes."""
        query = dict(path=path, file=fixture, status=status, how=how)
        if seconds is not None:
            query["seconds"] = seconds
        if size is not None:
            query["size"] = size
        if then is not None:
            query["times"], query["then"], query["then_status"] = then
        self._control("serve", **query)

    def release(self, path):
        """The held replies at path send the rest of their body now."""
        self._control("release", path=path)

    def reset(self):
        self._control("reset")

    def requested_paths(self):
        """Every recorded request's path with its query, oldest first."""
        return [line[4:] for line in self._control("requests").splitlines()
                if line.startswith("GET ")]

    def asked(self, path):
        """How many recorded requests went to path (compared without its query)."""
        return sum(1 for p in self.requested_paths() if p.split("?")[0] == path)

    def replies_open(self):
        """How many late or trickling replies are being sent now."""
        return int(self._control("open"))

    def replies_cut(self):
        """The path of every late or trickling reply whose client left before its end."""
        return self._control("cut").splitlines()

    def sent(self, path):
        """Of the last whole or streamed reply at path: (body bytes that went out, all of them)."""
        out, whole = self._control("sent", path=path).split()
        return int(out), whole == "1"
