#!/usr/bin/env python3
"""Start-up benchmark under Wine: median time from process creation to the
web view's Navigate call, for Zolva.exe and for the minimal reference host,
both with the stand-in runtime; and the help path (-h) against a program that
only exits. With MICROSOFT_LOADER, also the build that ships, Microsoft's
loader built in and mapped from memory, against the reference loading that
loader from disk, both finding the stand-in runtime as a Fixed Version
runtime. Runs are interleaved so that drift hits both sides alike.

    startup_bench.py WINE_ROOT WIN_BUILD DIST RUNS [MICROSOFT_LOADER]
"""
import os
import shutil
import statistics
import subprocess
import sys

root, win_build, dist, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
microsoft_loader = sys.argv[5] if len(sys.argv) > 5 else ""
shipped = os.path.join(win_build, "microsoft", "Zolva.exe")
with_microsoft = os.path.isfile(microsoft_loader) and os.path.isfile(shipped)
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
def marker(local, exe):
    os.makedirs(os.path.join(case, local, "Zolva"))
    with open(os.path.join(case, local, "Zolva", "shortcuts.txt"), "w") as f:
        f.write(exe)
marker("local", "C:\\t\\bench\\zolva\\Zolva.exe")
if with_microsoft:
    os.makedirs(os.path.join(case, "shipped"))
    os.makedirs(os.path.join(case, "reference-ms"))
    os.makedirs(os.path.join(case, "runtime", "EBWebView", "x64"))
    shutil.copy(shipped, os.path.join(case, "shipped"))
    shutil.copy(os.path.join(win_build, "standins", "reference.exe"), os.path.join(case, "reference-ms"))
    shutil.copy(microsoft_loader, os.path.join(case, "reference-ms", "WebView2Loader.dll"))
    shutil.copy(stub, os.path.join(case, "runtime", "EBWebView", "x64", "EmbeddedBrowserWebView.dll"))
    marker("local-ms", "C:\\t\\bench\\shipped\\Zolva.exe")

env = dict(os.environ, WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=")
with open(os.path.join(root, "display")) as f:
    env["DISPLAY"] = ":" + f.read().strip()


def run(program, args, microsoft=False):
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
        "env=LOCALAPPDATA=C:\\t\\bench\\" + ("local-ms" if microsoft else "local"),
        "env=ZOLVA_STUB_LOG=C:\\t\\bench\\stub.log",
        "env=ZOLVA_STUB_SCRIPT=C:\\t\\bench\\script.txt",
    ] + (["env=WEBVIEW2_BROWSER_EXECUTABLE_FOLDER=C:\\t\\bench\\runtime"] if microsoft else [])) + "\n"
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
if with_microsoft:
    samples.update({"shipped": [], "reference-ms": []})
for i in range(runs + 1):
    taken = {
        "zolva": run("zolva\\Zolva.exe", "")[0],
        "reference": run("reference\\reference.exe", "")[0],
        "help": run("zolva\\Zolva.exe", "-h")[1],
        "exit": run("reference\\reference.exe", "--exit")[1],
    }
    if with_microsoft:
        taken["shipped"] = run("shipped\\Zolva.exe", "", True)[0]
        taken["reference-ms"] = run("reference-ms\\reference.exe", "", True)[0]
    if i == 0:
        continue  # warm-up
    for name, value in taken.items():
        samples[name].append(value)

for name, values in samples.items():
    print(f"{name} median-us={statistics.median(values):.0f} runs={len(values)}")
