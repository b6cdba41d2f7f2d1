"""What one idle turn of the program asks the system while the live page's
network note scrolls, read with strace from its main thread: the wait before
the turn polled the web UI's listening socket and the window's connection, so a
turn after a wait that found nothing asks neither again (no accept that fails,
no poll of the window's connection); it only sends the window the note's box."""
import os
import re
import signal
import subprocess
import time
import unittest

from support.program_case import STRACE, ProgramCase
from support.program_run import PROGRAM
from support.screen_places import HEARD_PATH, STATUS_PATH
from support.waiting import wait_until

TRACE_SECONDS = 3.0
# "<seconds> <call>(<arguments>) = <result>"
CALL = re.compile(r"\d+\.\d+ (\w+)\((.*)\) += (.*)$")
POLL = re.compile(r"\[(.*)\], (\d+), (-?\d+)$")


def calls_of(trace):
    """(name, arguments, result) of every whole call in an strace output file."""
    with open(trace) as f:
        return [m.groups() for m in map(CALL.match, f.read().splitlines()) if m]


def polled(arguments):
    """(descriptors asked, timeout) of a poll call."""
    m = POLL.search(arguments)
    return m.group(1).count("fd="), int(m.group(3))


def turns_after_idle_waits(calls):
    """The calls of each turn that follows a wait that ran its time. The cycle's wait
    polls all its descriptors at once (the window's connection, the listening socket,
    its wake-ups); every poll of one descriptor is the window's own."""
    turns, turn = [], None
    for name, arguments, result in calls:
        if name == "poll" and polled(arguments)[0] > 1:
            if turn is not None:
                turns.append(turn)
            waited = polled(arguments)[1] > 0
            turn = [] if waited and result.startswith("0 ") else None
            continue
        if turn is not None:
            turn.append((name, arguments, result))
    return turns


@unittest.skipUnless(PROGRAM and os.path.exists(PROGRAM), "QUORREL_DESKTOP_BIN not built")
@unittest.skipUnless(STRACE, "strace is missing: scripts/install-deps.sh installs it")
class IdleTurnTest(ProgramCase):
    WORKDIR_PREFIX = "quorrel-idle-turn-"

    def test_a_turn_asks_nothing_its_wait_already_answered(self):
        self.server.serve(HEARD_PATH, "pistar/poll_last_heard.json")
        self.server.serve(STATUS_PATH, "pistar/status_listening_pocsag_net_stopped.html")
        run = self.start_program(self.hotspot_settings(refresh_ms=1500))
        self.assertTrue(wait_until(lambda: STATUS_PATH in self.server.requested_paths()))
        time.sleep(1.0)  # the note scrolls

        trace = os.path.join(self.workdir, "turns.trace")
        # Without -f only the main thread, where the cycle runs.
        tracer = subprocess.Popen([STRACE, "-qq", "-ttt", "-o", trace, "-p", str(run.proc.pid)])
        time.sleep(TRACE_SECONDS)
        tracer.send_signal(signal.SIGINT)  # detaches; the program goes on
        tracer.wait(timeout=30)

        turns = turns_after_idle_waits(calls_of(trace))
        # Each marquee step sends the box to the X server.
        steps = [t for t in turns if any(name in ("writev", "write", "sendmsg") for name, _, _ in t)]
        self.assertGreaterEqual(len(steps), 5, "too few marquee steps traced: %d turns" % len(turns))
        for turn in turns:
            names = [name for name, _, _ in turn]
            self.assertNotIn("accept4", names)
            asked = [arguments for name, arguments, _ in turn
                     if name == "poll" and polled(arguments)[1] == 0]
            self.assertEqual(asked, [], "the window's connection asked again in %s" % names)
        calls = sorted(len(t) for t in steps)
        print("calls of a marquee step's turn, after its wait: median %d, most %d"
              % (calls[len(calls) // 2], calls[-1]))
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
