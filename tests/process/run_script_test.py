"""scripts/run.sh without a display: it starts its own Xvfb and starts the
program only once that server answers a connection, or says why not and stops.
The script runs in a copy of the tree whose installer and CMake are stand-ins;
its program is a stand-in that asks the X server itself, or the built program."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import unittest

from support.program_run import STARTED, free_port
from support.waiting import wait_until

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Started by the script in place of the display program: says whether its display answers.
PROGRAM = """#!/bin/sh
if xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then echo "program: $DISPLAY answers"
else echo "program: $DISPLAY does not answer"; fi
echo "program: the script's Xvfb is ${QUORREL_DESKTOP_XVFB_DISPLAY:-unnamed}"
"""
# Started in place of the display program: one client marks the root window and leaves,
# then, with no client left on the server, another reads the mark.
PROBE = """#!/bin/sh
xprop -root -f _QUORREL_PROBE 8s -set _QUORREL_PROBE kept || exit 1
xprop -root _QUORREL_PROBE
"""
# An Xvfb that ends at once, as one whose display number was taken meanwhile.
XVFB_ENDS = "#!/bin/sh\nexit 1\n"
# An Xvfb that says it is ready (writes its number) but never answers.
XVFB_SILENT = "#!/bin/sh\necho 99 >&3\nexec sleep 300\n"
# The built display program.
BUILT = os.environ.get("QUORREL_DESKTOP_BIN", "")


class ScriptTree(unittest.TestCase):
    """A copy of the tree with stand-ins for the installer, CMake and the program."""

    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdpyinfo", "xprop"):
            if not shutil.which(tool):
                raise RuntimeError(tool + " is missing: scripts/install-deps.sh installs it")

    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="quorrel-run-script-")
        self.addCleanup(shutil.rmtree, self.tree, True)
        self.bin = os.path.join(self.tree, "bin")
        for folder in ("scripts", "build", "bin"):
            os.mkdir(os.path.join(self.tree, folder))
        shutil.copy(os.path.join(TOP, "scripts", "run.sh"), os.path.join(self.tree, "scripts"))
        self.write("scripts/install-deps.sh", "#!/bin/sh\nexit 0\n")
        self.write("bin/cmake", "#!/bin/sh\nexit 0\n")
        self.write("build/quorrel-desktop", PROGRAM)

    def write(self, name, text):
        path = os.path.join(self.tree, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def run_script(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["PATH"] = self.bin + os.pathsep + env["PATH"]
        return subprocess.run(["bash", os.path.join(self.tree, "scripts", "run.sh")], env=env,
                              capture_output=True, text=True, timeout=180)


class RunScriptTest(ScriptTree):
    def test_the_program_starts_once_its_xvfb_answers(self):
        done = self.run_script()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertRegex(done.stdout, r"program: :\d+ answers\n")
        # The program is told the server is the script's own, for what it says should it fail.
        display = re.search(r"program: (:\d+) answers", done.stdout).group(1)
        self.assertIn("program: the script's Xvfb is %s\n" % display, done.stdout)

    def test_the_xvfb_keeps_its_state_when_its_last_client_leaves(self):
        # A server that resets then also drops a connection that arrives meanwhile,
        # such as the program's; a reset also loses the root window's properties.
        self.write("build/quorrel-desktop", PROBE)
        done = self.run_script()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn('_QUORREL_PROBE(STRING) = "kept"\n', done.stdout,
                      "the server reset when its last client left")

    def test_an_xvfb_that_never_answers_stops_the_script(self):
        for name, xvfb, said in (
                ("ends", XVFB_ENDS, r"Xvfb on :\d+ ended before it answered a connection; "
                                    r"the display program is not started\.\n"),
                ("silent", XVFB_SILENT, r"Xvfb on :\d+ did not answer a connection within 60 s; "
                                        r"the display program is not started\.\n")):
            with self.subTest(xvfb=name):
                self.write("bin/Xvfb", xvfb)
                done = self.run_script()
                self.assertNotEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertRegex(done.stderr, said)
                self.assertNotIn("program:", done.stdout)


class Pester(threading.Thread):
    """Other X clients at work on the new server: one xdpyinfo after another,
    each connecting and leaving, from the moment run.sh names the display."""

    def __init__(self, output):
        super().__init__(daemon=True)
        self.output = output
        self.done = threading.Event()
        self.connections = 0

    def run(self):
        while not self.done.is_set():
            found = re.search(r"starting Xvfb on (:\d+)", self.output())
            if found:
                break
            self.done.wait(0.01)
        else:
            return
        while not self.done.is_set():
            subprocess.run(["xdpyinfo", "-display", found.group(1)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            self.connections += 1

    def stop(self):
        self.done.set()
        self.join(timeout=90)


@unittest.skipUnless(BUILT and os.path.exists(BUILT), "QUORREL_DESKTOP_BIN not built")
class RunScriptWindowTest(ScriptTree):
    """The built program under run.sh: its window comes up on the script's Xvfb, also
    while other X clients come and go there. Whether that server outlives its last
    client is RunScriptTest's to find out, with no race to wait for."""

    def setUp(self):
        super().setUp()
        os.remove(os.path.join(self.tree, "build", "quorrel-desktop"))
        os.symlink(os.path.abspath(BUILT), os.path.join(self.tree, "build", "quorrel-desktop"))

    def start_once(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")
               and not k.startswith("QUORREL_DESKTOP_")}
        env["PATH"] = self.bin + os.pathsep + env["PATH"]
        env["QUORREL_DESKTOP_WEB_PORT"] = str(free_port())
        env["QUORREL_DESKTOP_APRS_API_BASE"] = "http://127.0.0.1:1"
        script = subprocess.Popen(["bash", os.path.join(self.tree, "scripts", "run.sh")],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: script.poll() is None and script.kill())
        chunks = []
        reader = threading.Thread(
            target=lambda: chunks.extend(iter(lambda: script.stdout.read1(4096), b"")), daemon=True)
        reader.start()
        output = lambda: b"".join(list(chunks)).decode("utf-8", "replace")
        pester = Pester(output)
        pester.start()
        try:
            # Only catches a hang: a busy machine may take long to start the sanitized program.
            wait_until(lambda: STARTED in output() or script.poll() is not None, 180, step=0.05)
        finally:
            pester.stop()
        if script.poll() is None:
            # The program is the script's child beside the Xvfb; a stop ends it in order,
            # and the script then ends its Xvfb.
            with open("/proc/%d/task/%d/children" % (script.pid, script.pid)) as f:
                children = [int(pid) for pid in f.read().split()]
            for pid in children:
                try:
                    if os.readlink("/proc/%d/exe" % pid) == os.path.realpath(BUILT):
                        os.kill(pid, signal.SIGTERM)
                except OSError:
                    pass  # ended meanwhile
        code = script.wait(timeout=60)
        reader.join(timeout=5)
        script.stdout.close()
        return code, output(), pester.connections

    def test_the_window_comes_up_while_other_clients_come_and_go(self):
        code, out, clients = self.start_once()
        self.assertIn("[DESKTOP] SDL video driver: x11.\n", out)
        self.assertIn(STARTED, out)
        self.assertNotIn("[FATAL]", out)
        self.assertEqual(code, 0, out[-2000:])
        self.assertGreater(clients, 0, "no other client came to the server")


if __name__ == "__main__":
    unittest.main()
