#!/usr/bin/env python3
"""What the display program costs on an idle live page: the built program under
Xvfb, polling the fixture dashboard on 127.0.0.1 at its default refresh, with
nothing new to show. Prints CPU use (percent of one core), wake-ups per second
(context switches of all its threads) and memory (PSS) over the measured time.

    bench/idle_live_page.py [seconds] [program]

Targets: 0.2 % of one core and 40 MB; above 1 % or 60 MB is a defect."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests"))
from support.fixture_server import FixtureServer  # noqa: E402


def ticks_and_switches(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])  # utime, stime
    switches = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                    switches += int(line.split(":")[1])
    return ticks, switches


def pss_kib(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30.0
    program = sys.argv[2] if len(sys.argv) > 2 else os.path.join(TOP, "build", "quorrel-desktop")
    program = os.path.abspath(program)
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                             "-screen", "0", "1024x768x24"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        display = ":" + f.readline().strip()
    dashboard = FixtureServer()
    workdir = tempfile.mkdtemp(prefix="quorrel-idle-")
    proc = None
    try:
        dashboard.serve("/api/last_heard.php", "pistar/poll_last_heard.json")
        dashboard.serve("/mmdvmhost/repeaterinfo.php", "pistar/status_modes_radio.html")
        os.makedirs(os.path.join(workdir, "sdcard"))
        with open(os.path.join(workdir, "sdcard", "config.json"), "w") as f:
            json.dump({"backend": "pistar", "pistar_host": dashboard.host, "wifi_ssid": "Shack",
                       "wifi_pass": "secret-pass", "device_callsign": "DL0QRL",
                       "screensaver_enabled": False}, f)
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUORREL_DESKTOP_")}
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        env.update(DISPLAY=display, QUORREL_DESKTOP_WEB_PORT=str(port))
        proc = subprocess.Popen([program], cwd=workdir, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        time.sleep(5)  # boot, the first polls and the first page settle
        if proc.poll() is not None:
            sys.exit("the program ended early")
        polls_before = len(dashboard.requested_paths())
        t0, s0 = ticks_and_switches(proc.pid)
        time.sleep(seconds)
        t1, s1 = ticks_and_switches(proc.pid)
        polls = len(dashboard.requested_paths()) - polls_before
        hz = os.sysconf("SC_CLK_TCK")
        print("idle live page, %.0f s, %d dashboard requests" % (seconds, polls))
        print("cpu_percent_of_one_core %.2f" % (100.0 * (t1 - t0) / hz / seconds))
        print("wakeups_per_s %.1f" % ((s1 - s0) / seconds))
        print("pss_mb %.1f" % (pss_kib(proc.pid) / 1024.0))
    finally:
        if proc and proc.poll() is None:
            proc.terminate()
            proc.wait(timeout=30)
        dashboard.stop()
        xvfb.terminate()
        xvfb.wait(timeout=30)
        subprocess.run(["rm", "-rf", workdir])


if __name__ == "__main__":
    main()
