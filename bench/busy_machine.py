#!/usr/bin/env python3
"""A busy machine to run cost tests beside: processes that copy memory
blocks larger than the caches, as a compiler's working set keeps them cold.

    bench/busy_machine.py [processes] [seconds]

processes: default twice the cores; seconds: default until interrupted.
Each process copies a 48 MiB block over and over, so the caches and the
memory bus stay as busy as a parallel build keeps them."""
import multiprocessing
import os
import signal
import sys
import time

BLOCK = 48 * 1024 * 1024


def churn():
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    source = bytearray(os.urandom(1024)) * (BLOCK // 1024)
    target = bytearray(BLOCK)
    view = memoryview(target)
    step = 1 << 20
    while True:
        # Strided slices: each copy touches fresh lines of both blocks.
        for offset in range(0, BLOCK, step):
            view[offset:offset + step] = source[BLOCK - offset - step:BLOCK - offset]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 2 * (os.cpu_count() or 1)
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else None
    workers = [multiprocessing.Process(target=churn, daemon=True) for _ in range(count)]
    for w in workers:
        w.start()
    print("busy_machine: %d processes copying %d MiB blocks" % (count, BLOCK >> 20), flush=True)
    try:
        if seconds is None:
            while True:
                time.sleep(3600)
        time.sleep(seconds)
    except KeyboardInterrupt:
        pass
    finally:
        for w in workers:
            w.terminate()
        for w in workers:
            w.join()


if __name__ == "__main__":
    main()
