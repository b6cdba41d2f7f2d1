"""The display program's window under Xvfb as a user meets it: found by its
title, tapped with xdotool and read back with screenshots."""
import os
import subprocess
import time

from support.screen_text import Screenshot

TITLE = "Quorrel - Desktop"
# Hang guards only: a loaded machine running sanitized builds can be slow.
PATIENCE = 60.0


def wait_until(check, timeout=PATIENCE, step=0.2):
    """The first true result of check(), or its last result once timeout has passed."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(step)
    return check()


class ProgramWindow:
    """The one program window on an X display."""

    def __init__(self, display):
        self.display = display

    def _env(self):
        return dict(os.environ, DISPLAY=self.display)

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
        subprocess.run(["xdotool", "mousemove", "--window", self.id(), str(point[0]), str(point[1]),
                        "click", "1"], env=self._env(), check=True, timeout=30)
        time.sleep(0.3)  # past the debounce before anything else touches

    def wait_shows(self, text, font, region, timeout=PATIENCE):
        """The first screenshot showing text in region, or None once timeout has passed."""
        return wait_until(lambda: (lambda s: s if s.shows(text, font, region) else None)(self.screenshot()),
                          timeout=timeout, step=0.05)
