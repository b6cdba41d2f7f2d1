"""scripts/run.sh without a display: it starts its own Xvfb and starts the
program only once that server answers a connection, or says why not and stops.
The script runs in a copy of the tree whose installer, CMake and program are
stand-ins: the stand-in program asks the X server itself."""
import os
import shutil
import subprocess
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Started by the script in place of the display program: says whether its display answers.
PROGRAM = """#!/bin/sh
if xdpyinfo -display "$DISPLAY" >/dev/null 2>&1; then echo "program: $DISPLAY answers"
else echo "program: $DISPLAY does not answer"; fi
"""
# An Xvfb that ends at once, as one whose display number was taken meanwhile.
XVFB_ENDS = "#!/bin/sh\nexit 1\n"
# An Xvfb that says it is ready (writes its number) but never answers.
XVFB_SILENT = "#!/bin/sh\necho 99 >&3\nexec sleep 300\n"


class RunScriptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdpyinfo"):
            if not shutil.which(tool):
                raise RuntimeError(tool + " is missing: scripts/install-deps.sh installs it")

    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="quorrel-run-script-")
        self.addCleanup(shutil.rmtree, self.tree, True)
        self.bin = os.path.join(self.tree, "bin")
        for folder in ("scripts", "build", "bin"):
            os.mkdir(os.path.join(self.tree, folder))
        shutil.copy(os.path.join(TOP, "scripts", "run.sh"), os.path.join(self.tree, "scripts"))
        self.write("scripts/install-deps.sh", "#!/bin/sh\nexit 0\n")
        self.write("bin/cmake", "#!/bin/sh\nexit 0\n")
        self.write("build/quorrel-desktop", PROGRAM)

    def write(self, name, text):
        path = os.path.join(self.tree, name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)

    def run_script(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["PATH"] = self.bin + os.pathsep + env["PATH"]
        return subprocess.run(["bash", os.path.join(self.tree, "scripts", "run.sh")], env=env,
                              capture_output=True, text=True, timeout=180)

    def test_the_program_starts_once_its_xvfb_answers(self):
        done = self.run_script()
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertRegex(done.stdout, r"program: :\d+ answers\n")

    def test_an_xvfb_that_never_answers_stops_the_script(self):
        for name, xvfb, said in (
                ("ends", XVFB_ENDS, r"Xvfb on :\d+ ended before it answered a connection; "
                                    r"the display program is not started\.\n"),
                ("silent", XVFB_SILENT, r"Xvfb on :\d+ did not answer a connection within 60 s; "
                                        r"the display program is not started\.\n")):
            with self.subTest(xvfb=name):
                self.write("bin/Xvfb", xvfb)
                done = self.run_script()
                self.assertNotEqual(done.returncode, 0, done.stdout + done.stderr)
                self.assertRegex(done.stderr, said)
                self.assertNotIn("program:", done.stdout)


if __name__ == "__main__":
    unittest.main()
