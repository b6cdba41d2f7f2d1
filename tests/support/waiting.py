"""Waiting for what a test expects to happen: polled, with a time limit that
only catches a hang, never a timed assertion."""
import time

# A loaded machine running sanitized builds can be slow.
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
