"""Screenshots of the end-to-end tests left as PNG files to look at."""
import os
import shutil
import subprocess


def keep_shot(shot, name):
    """With QUORREL_TEST_FRAME_DIR set, leaves `shot` there as <name>.png."""
    folder = os.environ.get("QUORREL_TEST_FRAME_DIR")
    if not folder or not shutil.which("convert"):
        return
    os.makedirs(folder, exist_ok=True)
    ppm = b"P6\n%d %d\n255\n" % (shot.width, shot.height) + shot.rgb
    subprocess.run(["convert", "ppm:-", os.path.join(folder, name + ".png")], input=ppm, check=True,
                   timeout=30)
