#!/usr/bin/env python3
"""Where a test run's processor time goes: every CTest test of a build tree,
run as CTest would run it (its command, environment and working directory;
fixture set-ups first, tests that run alone or hold a lock one at a time
afterwards), with the CPU seconds of its process and the processes it
waited for, and its wall seconds, most expensive first.

    python3 scripts/ctest_cpu.py BUILD_TREE [-j JOBS] [-R REGEX]

A Windows tree runs under a display (xvfb-run ... python3 scripts/ctest_cpu.py
build/win); the Wine server's own time is not counted (it is no child). On
a shared machine, compare CPU seconds, not wall seconds.
"""
import argparse
import json
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor


def tests_of(tree, regex):
    command = ["ctest", "--test-dir", tree, "--show-only=json-v1"]
    if regex:
        command += ["-R", regex]
    info = json.loads(subprocess.check_output(command))
    out = []
    for test in info["tests"]:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        if "command" in test:
            out.append((test["name"], test["command"], properties))
    return out


def run(tree, test):
    name, command, properties = test
    env = dict(os.environ)
    for entry in properties.get("ENVIRONMENT", []):
        key, value = entry.split("=", 1)
        env[key] = value
    start = time.time()
    try:
        process = subprocess.Popen(command, env=env, cwd=properties.get("WORKING_DIRECTORY", tree),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError as e:  # a program being linked again, say: the test did not run
        print(f"{name}: {e}", file=sys.stderr)
        return (name, 0.0, 0.0, -1)
    _, status, usage = os.wait4(process.pid, 0)
    return (name, usage.ru_utime + usage.ru_stime, time.time() - start,
            os.waitstatus_to_exitcode(status))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tree")
    parser.add_argument("-j", type=int, default=2)
    parser.add_argument("-R", dest="regex")
    args = parser.parse_args()
    tests = tests_of(args.tree, args.regex)
    setups = [t for t in tests if t[2].get("FIXTURES_SETUP")]
    alone = [t for t in tests if not t[2].get("FIXTURES_SETUP") and
             (t[2].get("RUN_SERIAL") or t[2].get("RESOURCE_LOCK"))]
    shared = [t for t in tests if t not in setups and t not in alone]
    results = [run(args.tree, t) for t in setups]
    with ThreadPoolExecutor(args.j) as pool:
        results += list(pool.map(lambda t: run(args.tree, t), shared))
    results += [run(args.tree, t) for t in alone]
    print(f"{'CPU s':>8} {'wall s':>8} {'exit':>4}  test")
    for name, cpu, wall, code in sorted(results, key=lambda r: -r[1]):
        print(f"{cpu:8.1f} {wall:8.1f} {code:4}  {name}")
    print(f"{sum(r[1] for r in results):8.1f} {'':8} {'':4}  all {len(results)} tests")
    return 0 if all(r[3] == 0 for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
