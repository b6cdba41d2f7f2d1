#!/usr/bin/env python3
"""Whether a broken reply holds the display program: the built program under
Xvfb, fed a broken reply by the fixture dashboard on 127.0.0.1, while GETs of
the web UI's "/" are timed with curl one after the other. Prints each GET's
time, how many took over 1 s, and the program's CPU use (percent of one core)
over the measured time.

    bench/held_web_ui.py KIND [program] [gets]

KIND:
  heard-empty   a WPSD heard list of the body limit of objects without a call
                sign ([{},{},...]), polled every second
  heard-keys    the same of {"x":1} objects
  list-empty    the target-list update of the web UI fetching a 4 MiB list of
                rows of empty cells (a GET of "/" is timed meanwhile)
  list-rows     the same with a 4 MiB list shaped as the list site's
  alert-headline    a NINA warning whose headline fills the 32 MiB feed limit,
                    its toast open and dragged up and down (each drag redraws
                    it) while the GETs are timed
  alert-description the same with a 4 MiB description
  svxlink-words     a SvxLink node page grown to the dashboard page limit with
                    runs of "TG DefaultLast Reboot", polled every second
  svxlink-letters   its twin: the same page grown with letters in a cell it reads
  dvswitch-words    a DVSwitch status page grown so with runs of "OFFLINE"
  dvswitch-letters  its twin, grown with letters in its mode word
  wpsd-pills        a WPSD status page grown so with gateway error pills
  wpsd-letters      its twin, grown with letters in its radio state cell
  The word pages also print the program's CPU time per poll of the page.

Target: no GET of "/" over 1 s."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "tests"))
from support.fixture_server import FixtureServer  # noqa: E402

KINDS = {
    "heard-empty": "generated/heard_empty_objects.json",
    "heard-keys": "generated/heard_unknown_keys.json",
    "list-empty": "generated/target_list_empty_cells.html",
    "list-rows": "generated/target_list_rows.html",
    "alert-headline": "generated/nina_long_headline.json",
    "alert-description": "generated/nina_long_description.json",
    "svxlink-words": "generated/svxlink_words.html",
    "svxlink-letters": "generated/svxlink_letters.html",
    "dvswitch-words": "generated/dvswitch_offline_words.html",
    "dvswitch-letters": "generated/dvswitch_offline_letters.html",
    "wpsd-pills": "generated/wpsd_error_pills_words.html",
    "wpsd-letters": "generated/wpsd_error_pills_letters.html",
}
# The page each word page is polled at.
WORD_PAGE_PATHS = {"svxlink": "/index.php", "dvswitch": "/include/status.php", "wpsd": "/mmdvmhost/repeaterinfo.php"}
NINA_PATH = "/api31/dashboard/064350000000.json"


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def drag_popup(display, stop, drags):
    """Vertical drags over the open toast, down and up in turns, until stop is set."""
    env = dict(os.environ, DISPLAY=display)
    window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Quorrel - Desktop$"], env=env,
                            capture_output=True, text=True, timeout=30).stdout.split()[0]
    while not stop.is_set():
        y0, y1 = (300, 220) if drags[0] % 2 == 0 else (220, 300)
        subprocess.run(["xdotool", "mousemove", "--window", window, "400", str(y0), "mousedown", "1", "sleep", "0.05",
                        "mousemove", "--window", window, "400", str((y0 + y1) // 2), "sleep", "0.05",
                        "mousemove", "--window", window, "400", str(y1), "sleep", "0.05", "mouseup", "1"],
                       env=env, timeout=60)
        drags[0] += 1
        time.sleep(0.3)


def timed_get(port, path="/", data=None, body="/dev/null"):
    command = ["curl", "-s", "-o", body, "-m", "60", "-w", "%{http_code} %{time_total}"]
    if data:
        for field in data:
            command += ["-d", field]
    out = subprocess.run(command + ["http://127.0.0.1:%d%s" % (port, path)], capture_output=True,
                         text=True).stdout.split()
    return (out[0], float(out[1])) if len(out) == 2 else ("000", 60.0)


def main():
    kind = sys.argv[1] if len(sys.argv) > 1 else ""
    if kind not in KINDS:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(TOP, "build", "quorrel-desktop"))
    gets = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                             "-screen", "0", "1024x768x24"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        display = ":" + f.readline().strip()
    dashboard = FixtureServer()
    workdir = tempfile.mkdtemp(prefix="quorrel-held-")
    proc = None
    try:
        settings = {"backend": "wpsd", "pistar_host": dashboard.host, "wifi_ssid": "Shack",
                    "wifi_pass": "secret-pass", "device_callsign": "DL0QRL", "screensaver_enabled": False,
                    "refresh_ms": 1000}
        dashboard.serve("/mmdvmhost/repeaterinfo.php", "wpsd/status_pills_radio.html")
        dashboard.serve("/mmdvmhost/radioinfo.php", "wpsd/radioinfo_idle.html")
        source = kind.split("-")[0]
        polled = WORD_PAGE_PATHS.get(source)
        if source == "svxlink":
            dashboard.serve("/api/", "wpsd/last_heard_traffic.json")
            dashboard.serve(polled, KINDS[kind])
            settings.update(svxlink_enabled=True, svxlink_source="url", svxlink_host=dashboard.host,
                            svxlink_api_path=polled, start_page_after_boot="svxlink_live")
        elif source == "dvswitch":
            dashboard.serve("/include/lh.php", "dvswitch/lh_8col.html")
            dashboard.serve(polled, KINDS[kind])
            settings.update(dvswitch_enabled=True, dvswitch_host=dashboard.host, start_page_after_boot="dvswitch_live")
        elif source == "wpsd":
            dashboard.serve("/api/", "wpsd/last_heard_traffic.json")
            dashboard.serve(polled, KINDS[kind])
        elif kind.startswith("heard"):
            dashboard.serve("/api/", KINDS[kind])
        elif kind.startswith("alert"):
            dashboard.serve("/api/", "wpsd/last_heard_traffic.json")
            dashboard.serve(NINA_PATH, KINDS[kind])
            settings.update(katwarn_enabled=True, katwarn_location_id="064350000000")
        else:
            dashboard.serve("/api/", "wpsd/last_heard_traffic.json")
            dashboard.serve("/lists/dmr", KINDS[kind])
            settings["target_list_base_url"] = "http://%s/lists/%%MODE%%" % dashboard.host
        os.makedirs(os.path.join(workdir, "sdcard", "lookup"))
        old_list = "# Quorrel target-name list\n# Format: target|name\n# Mode: DMR\n262|Old name\n"
        with open(os.path.join(workdir, "sdcard", "lookup", "dmr.txt"), "w") as f:
            f.write(old_list)
        with open(os.path.join(workdir, "sdcard", "config.json"), "w") as f:
            json.dump(settings, f)
        env = {k: v for k, v in os.environ.items() if not k.startswith("QUORREL_DESKTOP_")}
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        env.update(DISPLAY=display, QUORREL_DESKTOP_WEB_PORT=str(port),
                   QUORREL_DESKTOP_ALERTS_NINA_BASE="http://" + dashboard.host)
        # QUORREL_HELD_LOG=file keeps the program's output.
        log = open(os.environ["QUORREL_HELD_LOG"], "w") if os.environ.get("QUORREL_HELD_LOG") else subprocess.DEVNULL
        proc = subprocess.Popen([program], cwd=workdir, env=env, stdout=log, stderr=subprocess.STDOUT)
        time.sleep(5)  # boot and the first polls
        if kind.startswith("alert"):
            # The warning has gone out whole; its reading opens the toast a turn later.
            deadline = time.monotonic() + 120
            while not dashboard.sent(NINA_PATH)[1] and time.monotonic() < deadline and proc.poll() is None:
                time.sleep(0.5)
            if not dashboard.sent(NINA_PATH)[1]:
                sys.exit("the warning was never sent whole")
            time.sleep(2)
        if proc.poll() is not None:
            sys.exit("the program ended early")
        hz = os.sysconf("SC_CLK_TCK")
        t0, c0 = time.monotonic(), cpu_ticks(proc.pid)
        polls0 = dashboard.asked(polled) if polled else 0
        update = None
        if kind.startswith("list"):
            result = {}
            update = threading.Thread(target=lambda: result.update(
                answer=timed_get(port, "/app/target-lists/update", ["mode_dmr=1"],
                                 os.path.join(workdir, "update.html"))))
            update.start()
            time.sleep(0.2)
        dragger, stop, drags = None, threading.Event(), [0]
        if kind.startswith("alert"):
            dragger = threading.Thread(target=drag_popup, args=(display, stop, drags))
            dragger.start()
        times = []
        while len(times) < gets and (update is None or update.is_alive() or len(times) < 3):
            code, seconds = timed_get(port)
            times.append(seconds)
            print("GET / -> %s in %.3f s" % (code, seconds), flush=True)
            time.sleep(0.2)
        if dragger is not None:
            stop.set()
            dragger.join()
            print("%d drags over the toast" % drags[0])
        if update is not None:
            update.join()
            print("update -> %s in %.3f s" % result["answer"])
            with open(os.path.join(workdir, "update.html"), errors="replace") as f:
                page = f.read()
            said = [m for m in ("Saved ", "Could not convert") if m in page]
            if said:
                at = page.index(said[0])
                print("update says: %s" % page[at:page.index(".", page.index("bytes", at)) + 1])
            with open(os.path.join(workdir, "sdcard", "lookup", "dmr.txt")) as f:
                kept = f.read() == old_list
            print("old list kept: %s" % kept)
        t1, c1 = time.monotonic(), cpu_ticks(proc.pid)
        if polled:
            polls = dashboard.asked(polled) - polls0
            print("%s: %d polls of %s, %.3f s of CPU per poll"
                  % (kind, polls, polled, (c1 - c0) / hz / polls if polls else float("nan")))
        print("%s: %d GETs, %d over 1 s, slowest %.3f s, cpu %.0f %% of one core over %.1f s"
              % (kind, len(times), sum(1 for t in times if t > 1.0), max(times),
                 100.0 * (c1 - c0) / hz / (t1 - t0), t1 - t0))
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
