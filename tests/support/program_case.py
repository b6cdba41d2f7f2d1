"""What the end-to-end test classes share: the built program in a folder of
its own under a private X server, watching the shared fixture server, and the
colours of the display as a user names them."""
import json
import os
import shutil
import signal
import tempfile
import unittest
import urllib.error
import urllib.parse
import urllib.request

from support.fixture_server import FixtureServer
from support.program_run import PROGRAM, Run
from support.program_window import ProgramWindow
from support.shot_files import keep_shot
from support.waiting import PATIENCE
from support.xvfb import Xvfb

STRACE = shutil.which("strace")
ENDED_IN_ORDER = "[DESKTOP] window closed; exiting normally.\n"
# The web UI is on loopback: never go through a proxy to reach it.
_OPENER = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def greenish(rgb):
    """Green whatever shade the theme mixes: green well above both others."""
    r, g, b = rgb
    return g > r + 50 and g > b + 20


def reddish(rgb):
    r, g, b = rgb
    return r > g + 60 and r > b + 40


def count_colour(shot, colour, region):
    x0, y0, w, h = region
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if colour(shot.pixel(x, y)))


class ProgramCase(unittest.TestCase):
    """No tests of its own. `server` is the fixture server, `window` the program's window."""

    WORKDIR_PREFIX = "quorrel-program-"

    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool", "xwd"):
            if not shutil.which(tool):
                raise RuntimeError(tool + " is missing: scripts/install-deps.sh installs it")
        cls.x = Xvfb()
        cls.server = FixtureServer()
        cls.window = ProgramWindow(cls.x.display)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.x.stop()

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix=self.WORKDIR_PREFIX)
        self.addCleanup(shutil.rmtree, self.workdir, True)
        self.server.reset()

    def hotspot_settings(self, **extra):
        """A configuration for a Pi-Star hotspot on the fixture server, on a network, with no
        screensaver in the way of the screenshots; `extra` adds or overrides settings."""
        return dict(dict(backend="pistar", pistar_host=self.server.host, wifi_ssid="Shack",
                         wifi_pass="secret-pass", screensaver_enabled=False), **extra)

    def start_program(self, settings, env=None, processes_trace=None, booted=True,
                      preexec_fn=None):
        """Starts the program with `settings` as its configuration and `env` added to its
        environment (a service's base on the fixture server, say); returns once it has booted,
        or at once when booted is False.
        With processes_trace, strace writes every process start (and any child that ends) there;
        preexec_fn runs in the child before the program (to set a resource limit, say)."""
        os.makedirs(os.path.join(self.workdir, "sdcard"), exist_ok=True)
        with open(os.path.join(self.workdir, "sdcard", "config.json"), "w") as f:
            json.dump(settings, f)
        env = dict(env or {}, DISPLAY=self.x.display)
        program, args = None, ()
        if processes_trace:
            program = STRACE
            args = ("-f", "-qq", "-ttt", "-e", "trace=execve,execveat,fork,vfork,clone,clone3",
                    "-o", processes_trace, PROGRAM)
            # The leak checker refuses to run under a tracer.
            env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        run = Run(self.workdir, env, args=args, program=program, dummy_video=False,
                  preexec_fn=preexec_fn)
        self.addCleanup(lambda: run.proc.poll() is None and run.proc.kill())
        if booted:
            self.assertTrue(run.wait_for("[DESKTOP] post-boot: complete", PATIENCE), run.output)
        return run

    def wait_shows(self, text, font, region):
        """The first screenshot showing text in region."""
        shot = self.window.wait_shows(text, font, region)
        self.assertTrue(shot, "%r never showed in %r" % (text, region))
        return shot

    def wait_shows_kept(self, text, font, region, name):
        """The first screenshot showing text in region, left as <name>.png to look at."""
        shot = self.wait_shows(text, font, region)
        keep_shot(shot, name)
        return shot

    @staticmethod
    def web_port(run):
        return run.output.split("Web UI listening at http://127.0.0.1:")[1].split("/")[0]

    def assert_web_ui_answers(self, run, timeout=PATIENCE):
        """The web UI serves its first page within timeout seconds."""
        with _OPENER.open("http://127.0.0.1:%s/" % self.web_port(run), timeout=timeout) as reply:
            self.assertEqual(reply.status, 200)

    def post_form(self, run, path, fields):
        """Posts fields (name, value pairs) to the web UI as its page's form does: (status, body)."""
        data = urllib.parse.urlencode(fields).encode("utf-8")
        request = urllib.request.Request("http://127.0.0.1:%s%s" % (self.web_port(run), path), data=data)
        try:
            with _OPENER.open(request, timeout=PATIENCE) as reply:
                return reply.status, reply.read().decode("utf-8", "replace")
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode("utf-8", "replace")

    def stop(self, run):
        code = run.finish(signal.SIGTERM, timeout=PATIENCE)
        self.assertEqual(code, 0, run.output[-800:] + run.stderr[-3000:])

    def close_window(self, run):
        """Closes the window as its close button would: the program ends with code 0."""
        self.window.close()
        self.assertEqual(run.finish(timeout=PATIENCE), 0, run.output[-500:])

    def assert_ended_in_order(self, run):
        self.assertTrue(run.output.endswith(ENDED_IN_ORDER), run.output[-500:])
