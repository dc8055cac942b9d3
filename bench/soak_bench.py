#!/usr/bin/env python3
"""All-day soak under Wine: Zolva.exe with the stand-in runtime playing a
steady stream of page calls, a browser-process exit every 25 s, a renderer exit
every 30 s and a modal message box every 10 s, for SECONDS. The stand-in logs
the process's handles, GDI objects, windows and private bytes at the start,
every minute and at the end; this prints them and whether they stayed flat.

    soak_bench.py WINE_ROOT WIN_BUILD DIST SECONDS
"""
import os
import re
import shutil
import subprocess
import sys

root, win_build, dist, seconds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
case = os.path.join(root, "prefix", "drive_c", "t", "soak")
shutil.rmtree(case, ignore_errors=True)
os.makedirs(os.path.join(case, "app"))
shutil.copy(os.path.join(dist, "Zolva.exe"), os.path.join(case, "app"))
shutil.copy(os.path.join(win_build, "standins", "WebView2Loader.dll"), os.path.join(case, "app"))
with open(os.path.join(case, "script.txt"), "w") as f:
    f.write(f"soak {seconds}\n")
job = "\n".join([
    "program=C:\\t\\soak\\app\\Zolva.exe",
    "commandline=Zolva.exe -no-shortcut",
    "cwd=C:\\t\\soak",
    "stderr=C:\\t\\soak\\stderr.txt",
    "result=C:\\t\\soak\\result.txt",
    f"timeout={seconds + 120}",
    "env=LOCALAPPDATA=C:\\t\\soak\\local",
    "env=ZOLVA_STUB_LOG=C:\\t\\soak\\stub.log",
    "env=ZOLVA_STUB_SCRIPT=C:\\t\\soak\\script.txt",
]) + "\n"
with open(os.path.join(case, "job.txt"), "w") as f:
    f.write(job)
env = dict(os.environ, WINEPREFIX=os.path.join(root, "prefix"), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=")
with open(os.path.join(root, "display")) as f:
    env["DISPLAY"] = ":" + f.read().strip()
subprocess.run(["wine", "C:\\t\\bin\\launch.exe", "C:\\t\\soak\\job.txt"], env=env,
               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

result = open(os.path.join(case, "result.txt")).read()
log = open(os.path.join(case, "stub.log"), encoding="utf-8").read().splitlines()
stats = [dict(re.findall(r"([\w-]+)=(\S+)", line)) for line in log if line.startswith("Soak.stats")]
problems = ("DEAD-CALL", "OVER-RELEASE", "USE-AFTER-RELEASE", "LEAK", "WRONG-THREAD", "AFTER-DESTROY")
faults = [line for line in log if line.startswith(problems)]
print(f"exit {result.split()[1] if result.startswith('exit') else result.strip()}")
for s in stats:
    print("stats " + " ".join(f"{k}={v}" for k, v in s.items()))
for line in faults[:10]:
    print("fault " + line)
print(f"faults {len(faults)}")
