"""The display program's window under Xvfb as a user meets it: found by its
title, tapped with xdotool and read back with screenshots."""
import os
import subprocess
import time

from support.screen_text import Screenshot
from support.waiting import PATIENCE, wait_until

TITLE = "Quorrel - Desktop"
# Asks a window to close as a window manager would (tests/support/x11_close_window.c).
CLOSE_WINDOW = os.environ.get("QUORREL_CLOSE_WINDOW", "")


class ProgramWindow:
    """The one program window on an X display."""

    def __init__(self, display):
        self.display = display

    def _env(self):
        return dict(os.environ, DISPLAY=self.display)

    def _xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self._env(), check=True, timeout=30)

    def id(self):
        out = subprocess.run(["xdotool", "search", "--sync", "--name", "^" + TITLE + "$"],
                             env=self._env(), check=True, capture_output=True, text=True,
                             timeout=30).stdout.split()
        if len(out) != 1:
            raise RuntimeError("expected one program window, found %r" % out)
        return out[0]

    def screenshot(self):
        return Screenshot.of_window(self.id(), self.display)

    def tap(self, point):
        self._xdotool("mousemove", "--window", self.id(), point[0], point[1], "click", "1")
        time.sleep(0.3)  # past the debounce before anything else touches

    def drag(self, start, end, steps=6):
        """A press at start moved to end in steps, held a moment, then released."""
        window = self.id()
        args = ["mousemove", "--window", window, start[0], start[1], "mousedown", "1", "sleep", "0.2"]
        for k in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * k // steps
            y = start[1] + (end[1] - start[1]) * k // steps
            args += ["mousemove", "--window", window, x, y, "sleep", "0.1"]
        self._xdotool(*args, "sleep", "0.5", "mouseup", "1")
        time.sleep(0.3)

    def close(self):
        """Asks the window to close, as its close button would."""
        subprocess.run([CLOSE_WINDOW, self.id()], env=self._env(), check=True, timeout=30)

    def wait_shows(self, text, font, region, timeout=PATIENCE):
        """The first screenshot showing text in region, or None once timeout has passed."""
        return wait_until(lambda: (lambda s: s if s.shows(text, font, region) else None)(self.screenshot()),
                          timeout=timeout, step=0.05)
