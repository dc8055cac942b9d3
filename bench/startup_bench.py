#!/usr/bin/env python3
"""Start-up benchmark under Wine: median time from process creation to the
web view's Navigate call, for Zolva.exe and for the minimal reference host,
both with the stand-in runtime; and the help path (-h) against a program that
only exits. Runs are interleaved so that drift hits both sides alike.

    startup_bench.py WINE_ROOT WIN_BUILD DIST RUNS
"""
import os
import shutil
import statistics
import subprocess
import sys

root, win_build, dist, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
drive_c = os.path.join(root, "prefix", "drive_c")
case = os.path.join(drive_c, "t", "bench")
shutil.rmtree(case, ignore_errors=True)
os.makedirs(os.path.join(case, "zolva"))
os.makedirs(os.path.join(case, "reference"))
stub = os.path.join(win_build, "standins", "WebView2Loader.dll")
shutil.copy(os.path.join(dist, "Zolva.exe"), os.path.join(case, "zolva"))
shutil.copy(stub, os.path.join(case, "zolva"))
shutil.copy(os.path.join(win_build, "standins", "reference.exe"), os.path.join(case, "reference"))
shutil.copy(stub, os.path.join(case, "reference"))
with open(os.path.join(case, "script.txt"), "w") as f:
    f.write("close\n")
# The marker is in place, so no PowerShell run.
local = os.path.join(case, "local", "Zolva")
os.makedirs(local)
with open(os.path.join(local, "shortcuts.txt"), "w") as f:
    f.write("C:\\t\\bench\\zolva\\Zolva.exe")

env = dict(os.environ, WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=")
with open(os.path.join(root, "display")) as f:
    env["DISPLAY"] = ":" + f.read().strip()


def run(program, args):
    for name in ("result.txt", "stub.log"):
        try:
            os.remove(os.path.join(case, name))
        except FileNotFoundError:
            pass
    job = "\n".join([
        f"program=C:\\t\\bench\\{program}",
        f"commandline={program.split(chr(92))[-1]} {args}",
        "cwd=C:\\t\\bench",
        "stderr=C:\\t\\bench\\stderr.txt",
        "result=C:\\t\\bench\\result.txt",
        "env=LOCALAPPDATA=C:\\t\\bench\\local",
        "env=ZOLVA_STUB_LOG=C:\\t\\bench\\stub.log",
        "env=ZOLVA_STUB_SCRIPT=C:\\t\\bench\\script.txt",
    ]) + "\n"
    with open(os.path.join(case, "job.txt"), "w") as f:
        f.write(job)
    subprocess.run(["wine", "C:\\t\\bin\\launch.exe", "C:\\t\\bench\\job.txt"], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    result = open(os.path.join(case, "result.txt")).read().split()
    lifetime = int(result[result.index("lifetime-us") + 1])
    navigate = None
    if os.path.exists(os.path.join(case, "stub.log")):
        for line in open(os.path.join(case, "stub.log"), encoding="utf-8"):
            if line.startswith("Timing navigate-us="):
                navigate = int(line.split("=")[1])
    return navigate, lifetime


samples = {"zolva": [], "reference": [], "help": [], "exit": []}
for i in range(runs + 1):
    z = run("zolva\\Zolva.exe", "")[0]
    r = run("reference\\reference.exe", "")[0]
    h = run("zolva\\Zolva.exe", "-h")[1]
    e = run("reference\\reference.exe", "--exit")[1]
    if i == 0:
        continue  # warm-up
    samples["zolva"].append(z)
    samples["reference"].append(r)
    samples["help"].append(h)
    samples["exit"].append(e)

for name, values in samples.items():
    print(f"{name} median-us={statistics.median(values):.0f} runs={len(values)}")
