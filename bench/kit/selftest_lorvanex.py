#!/usr/bin/python3
"""The kit's 24 hand-counted edge cases (selftest.py) against our runner.

usage: selftest_lorvanex.py [--bin BENCH_KITSEARCH] [--kit KIT_DIR]
Prints every case that fails or is unsupported, then "N passed, M failed".
"""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))


def main():
    args = sys.argv[1:]
    kit = os.environ.get("BENCH_KIT",
                         os.path.join(os.path.dirname(REPO), "shared", "bench"))
    if "--kit" in args:
        kit = args[args.index("--kit") + 1]
    sys.path.insert(0, kit)
    import selftest
    runner = [sys.executable, os.path.join(HERE, "run_lorvanex.py")] + args
    passed = failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        corpus, qfile = os.path.join(tmp, "c.jsonl"), os.path.join(tmp, "q.txt")
        with open(corpus, "w") as f:
            f.writelines(json.dumps(r) + "\n" for r in selftest.FIXTURE)
        with open(qfile, "w") as f:
            f.writelines(f"t{i}\tself\t{q}\n" for i, (q, _, _) in enumerate(selftest.CASES))
        idx = os.path.join(tmp, "lorvanex")
        subprocess.run(runner + ["build", corpus, idx], check=True, stdout=subprocess.DEVNULL)
        out = subprocess.run(runner + ["query", idx, qfile, "1"], check=True,
                             capture_output=True, text=True).stdout
        got = dict(l.split("\t")[:2] for l in out.splitlines() if not l.startswith("info"))
        for i, (q, want, why) in enumerate(selftest.CASES):
            g = got.get(f"t{i}")
            if g == "UNSUPPORTED":
                print(f"  lorvanex unsupported  {q}")
            elif g == str(want):
                passed += 1
            else:
                failed += 1
                print(f"  lorvanex FAIL {q!r}: got {g}, want {want} ({why})")
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
