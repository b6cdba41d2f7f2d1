"""The web UI of the program under Xvfb, pressed by many clients at once: package
uploads with unpacking, clients that post a package and leave, readers that take
a large download and read nothing. A page and a save are answered meanwhile,
every refusal is a clear 503, every package the program took is unpacked whole,
and the program stays within the usual limit of 1,024 descriptors.

Moments are judged by events (an answer came, a head arrived), never by a clock;
time limits only catch a hang."""
import io
import json
import os
import resource
import socket
import threading
import unittest
import urllib.parse
import zipfile

from support.program_case import PROGRAM, ProgramCase
from support.screen_places import HEARD_PATH, STATUS_PATH
from support.waiting import PATIENCE, wait_until

BOUNDARY = "----QuorrelBusyBoundary"
FILES = 1024  # the usual limit of descriptors
BUSY = b"Busy: too many transfers at once. Try again in a moment."
QUEUE_FULL = {"ok": False, "error": "Too many ZIP packages are waiting to be unpacked. Try again in a moment."}
# What one package holds: little to send, much to write.
CONTENT = {"zeros.bin": bytes(4 << 20), "note.txt": b"unpacked whole\n"}


def usual_descriptor_limit():
    resource.setrlimit(resource.RLIMIT_NOFILE, (FILES, FILES))


def package():
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in CONTENT.items():
            z.writestr(name, data)
    return out.getvalue()


def upload_request(folder, data):
    body = (("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"pkg.zip\"\r\n"
             "Content-Type: application/zip\r\n\r\n" % BOUNDARY).encode() + data +
            ("\r\n--%s--\r\n" % BOUNDARY).encode())
    return ("POST /api/files/upload?dir=/%s&extract=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: multipart/form-data; boundary=%s\r\nContent-Length: %d\r\n\r\n"
            % (folder, BOUNDARY, len(body))).encode() + body


def read_rest(peer):
    """What the peer is sent until it closes."""
    got = b""
    while True:
        try:
            chunk = peer.recv(65536)
        except (ConnectionResetError, socket.timeout):
            return got
        if not chunk:
            return got
        got += chunk


def read_answer(peer):
    """(status, body) of what the peer has been sent until it closed; (0, b"") for nothing."""
    head, _, body = read_rest(peer).partition(b"\r\n\r\n")
    parts = head.split(b" ", 2)
    return (int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else 0), body


def connect(port, rcvbuf=None):
    peer = socket.socket()
    if rcvbuf:
        peer.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    peer.settimeout(PATIENCE)
    peer.connect(("127.0.0.1", port))
    return peer


def exchange(port, raw):
    with connect(port) as peer:
        peer.sendall(raw)
        return read_answer(peer)


def descriptors(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
class BusyWebUiTest(ProgramCase):
    WORKDIR_PREFIX = "quorrel-busy-"

    def setUp(self):
        super().setUp()
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        self.server.serve(STATUS_PATH, "pistar/status_modes_radio.html")

    def start(self):
        settings = self.hotspot_settings(refresh_ms=1000)
        run = self.start_program(settings, preexec_fn=usual_descriptor_limit)
        return run, int(self.web_port(run))

    def sd(self, *parts):
        return os.path.join(self.workdir, "sdcard", *parts)

    def page_and_save(self, port, brightness):
        page = exchange(port, b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        form = urllib.parse.urlencode({"backend": "pistar", "pistar_host": self.server.host,
                                       "wifi_ssid_1": "Shack", "brightness": str(brightness)})
        save = exchange(port, ("POST /save HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                               "application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s"
                               % (len(form), form)).encode())
        self.assertEqual(page[0], 200)
        self.assertEqual(save[0], 200, save[1][:300])
        with open(self.sd("config.json"), encoding="utf-8") as f:
            self.assertEqual(json.load(f)["brightness"], brightness)

    def assert_unpacked_whole(self, folder):
        for name, data in CONTENT.items():
            with open(self.sd(folder, name), "rb") as f:
                self.assertTrue(f.read() == data, folder + "/" + name)
        self.assertEqual(sorted(os.listdir(self.sd(folder))), sorted(CONTENT), folder)

    def assert_refused_clearly(self, folder, status, body):
        self.assertEqual(status, 503, (folder, body[:200]))
        if body != BUSY:
            self.assertEqual(json.loads(body), QUEUE_FULL, folder)
        self.assertFalse(os.path.exists(self.sd(folder)), folder + ": a refused package left something")

    def test_package_uploads_from_many_clients_leave_room_for_a_page_and_a_save(self):
        run, port = self.start()
        data = package()
        clients = 150
        answers = [None] * clients
        order = []  # who was answered, in turn; "save" among them
        lock = threading.Lock()
        start = threading.Barrier(clients + 1)

        def client(i):
            start.wait()
            with connect(port) as peer:
                peer.sendall(upload_request("p%03d" % i, data))
                answers[i] = read_answer(peer)
            with lock:
                order.append(i)

        workers = [threading.Thread(target=client, args=(i,), daemon=True) for i in range(clients)]
        for worker in workers:
            worker.start()
        start.wait()
        peak = descriptors(run.proc.pid)
        self.page_and_save(port, 42)
        with lock:
            order.append("save")
        while any(worker.is_alive() for worker in workers):
            peak = max(peak, descriptors(run.proc.pid))
            for worker in workers:
                worker.join(0.05)
        self.assertLess(order.index("save"), clients, "the save waited for every package")
        taken = refused = 0
        for i, (status, body) in enumerate(answers):
            folder = "p%03d" % i
            if status == 200:
                self.assertEqual(json.loads(body)["files"], len(CONTENT), folder)
                self.assert_unpacked_whole(folder)
                taken += 1
            elif status == 0 and not body:
                # Closed before any of it was heard: at the connection cap a peer not heard
                # yet gives way to the others. Nothing of it may be stored.
                self.assertFalse(os.path.exists(self.sd(folder)), folder + ": an unheard package left something")
            else:
                self.assert_refused_clearly(folder, status, body)
                refused += 1
        self.assertGreater(taken, 0)
        self.assertGreater(refused, 0, "no package was refused in words")
        self.assertLess(taken, clients, "no package was refused: the test pressed nothing")
        self.assertLess(peak, FILES // 2)
        self.assertIsNone(run.proc.poll(), run.output[-2000:])
        self.stop(run)

    def test_clients_that_post_and_leave_lose_no_package_and_leave_descriptors_for_a_save(self):
        run, port = self.start()
        data = package()
        clients = 400
        peak = [0]
        sampling = threading.Event()

        def sample():
            while not sampling.wait(0.01):
                try:
                    peak[0] = max(peak[0], descriptors(run.proc.pid))
                except OSError:
                    return

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        self.addCleanup(sampling.set)
        peers = []
        for i in range(clients):
            peer = connect(port)
            peer.sendall(upload_request("l%03d" % i, data))
            peers.append(peer)
            if i == clients // 2:
                self.page_and_save(port, 43)
            if len(peers) >= 50:
                for gone in peers:
                    gone.close()
                peers = []
        for gone in peers:
            gone.close()
        # Uploads are taken one after the other and packages unpacked in the order
        # taken: once a package sent last is answered, every earlier one has ended.
        last = [None]

        def last_taken():
            last[0] = exchange(port, upload_request("last", data))
            return last[0][0] == 200

        self.assertTrue(wait_until(last_taken, step=0.5), last[0])
        sampling.set()
        sampler.join(5)
        self.assert_unpacked_whole("last")
        taken = 0
        for i in range(clients):
            folder = "l%03d" % i
            if os.path.exists(self.sd(folder)):
                self.assert_unpacked_whole(folder)
                taken += 1
        self.assertGreater(taken, 0)
        self.assertLess(peak[0], FILES // 2)
        self.page_and_save(port, 44)
        self.stop(run)

    def test_readers_that_take_nothing_of_a_large_download_leave_room_for_a_page_and_a_save(self):
        os.makedirs(self.sd("dl"))
        with open(self.sd("dl", "big.bin"), "wb") as f:
            f.write(os.urandom(16 << 20))
        run, port = self.start()
        readers = []
        for _ in range(64):
            peer = connect(port, rcvbuf=4096)
            peer.sendall(b"GET /api/files/download?p=/dl/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
            readers.append(peer)
        self.addCleanup(lambda: [peer.close() for peer in readers])
        heads = [b""] * len(readers)

        def every_head_in():
            for i, peer in enumerate(readers):
                if b"\r\n\r\n" in heads[i]:
                    continue
                peer.setblocking(False)
                try:
                    heads[i] += peer.recv(256)
                except BlockingIOError:
                    pass
                peer.setblocking(True)
            return all(b"\r\n\r\n" in head for head in heads)

        self.assertTrue(wait_until(every_head_in, step=0.05))
        going = [i for i, head in enumerate(heads) if head.startswith(b"HTTP/1.1 200")]
        refused = [i for i, head in enumerate(heads) if head.startswith(b"HTTP/1.1 503")]
        self.assertEqual(len(going) + len(refused), len(readers), heads)
        self.assertGreater(len(going), 0)
        self.assertGreater(len(refused), 0, "every reader holds a place")
        for i in refused:
            readers[i].settimeout(PATIENCE)
            self.assertEqual(heads[i].partition(b"\r\n\r\n")[2] + read_rest(readers[i]), BUSY)
        self.page_and_save(port, 45)
        # Those downloads are still going: none was cut for the page or the save.
        for i in going:
            readers[i].setblocking(False)
            try:
                self.assertNotEqual(readers[i].recv(1), b"", "a download was cut")
            except BlockingIOError:
                pass
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
