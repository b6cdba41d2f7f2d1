"""A private X server for the tests that need a screen."""
import os
import subprocess


def display_with_no_server():
    """A display name no X server answers: no socket and no lock file of a
    server, far above the numbers the tests' own servers take."""
    for number in range(4700, 5700):
        if not any(os.path.exists(path % number)
                   for path in ("/tmp/.X11-unix/X%d", "/tmp/.X%d-lock")):
            return ":%d" % number
    raise RuntimeError("every display number from :4700 on is taken")


class Xvfb:
    """A private X server on the first free display number (Xvfb picks it)."""

    SCREEN = "1024x768x24"

    def __init__(self, screen=SCREEN):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0", screen],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)
