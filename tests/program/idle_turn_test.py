"""What one idle turn of the program asks the system while the live page's
network note scrolls, read with strace from its main thread: the wait before
the turn polled the web UI's listening socket and the window's connection, so a
turn after a wait that found nothing asks neither again (no accept that fails,
no poll of the window's connection); it only sends the window the note's box,
and the wait after it looks and waits in one poll."""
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


def waits_and_turns(calls):
    """The trace cut into waits and turns: [(wait, turn), ...], a wait being the polls
    it made as (timeout, result) and a turn the calls made until the next wait. The
    cycle's wait polls all its descriptors at once (the window's connection, the
    listening socket, its wake-ups); a poll of one descriptor is the window's own. A
    wait ends with a poll that waited, or with one that found work at once."""
    cut, wait, turn = [], [], None
    for name, arguments, result in calls:
        if name == "poll" and polled(arguments)[0] > 1:
            if turn is not None:
                cut.append((wait, turn))
                wait, turn = [], None
            timeout = polled(arguments)[1]
            wait.append((timeout, result))
            if timeout > 0 or not result.startswith("0 "):
                turn = []
        elif turn is not None:
            turn.append((name, arguments, result))
    return cut


def ran_its_time(wait):
    timeout, result = wait[-1]
    return timeout > 0 and result.startswith("0 ")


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

        cut = waits_and_turns(calls_of(trace))
        idle = [i for i, (wait, _) in enumerate(cut) if ran_its_time(wait)]
        # Each marquee step sends the box to the X server.
        steps = [cut[i][1] for i in idle
                 if any(name in ("writev", "write", "sendmsg") for name, _, _ in cut[i][1])]
        self.assertGreaterEqual(len(steps), 5, "too few marquee steps traced: %d turns" % len(cut))
        for i in idle:
            calls = cut[i][1]
            names = [name for name, _, _ in calls]
            # The loop serves the web UI and reads the window before it draws. On a
            # busy machine the next loop can follow the step's drawing at once, with no
            # wait before it to answer for the listening socket or the window: what it
            # asks belongs to it, and the wait after it is not this turn's.
            drawn = next((k for k, name in enumerate(names) if name in ("writev", "write", "sendmsg")), len(names))
            own = calls[:drawn]
            self.assertNotIn("accept4", [name for name, _, _ in own], "the turn after its wait: %s" % names)
            asked = [arguments for name, arguments, _ in own if name == "poll" and polled(arguments)[1] == 0]
            self.assertEqual(asked, [], "the window's connection asked again in %s" % names)
            ran_on = any(name == "accept4" or (name == "poll" and polled(arguments)[1] == 0)
                         for name, arguments, _ in calls[drawn:])
            # Nothing was found at once before the turn: the next wait looks and waits in one poll.
            if i + 1 < len(cut) and not ran_on:
                self.assertEqual(len(cut[i + 1][0]), 1, "the wait after %s polled %s" % (names, cut[i + 1][0]))
        calls = sorted(len(t) + 1 for t in steps)
        print("system calls of a marquee step, its wait's poll included: median %d, most %d"
              % (calls[len(calls) // 2], calls[-1]))
        self.stop(run)


if __name__ == "__main__":
    unittest.main()
