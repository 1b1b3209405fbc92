#!/usr/bin/python3
"""Wraps a kit runner: keeps a built index for later runs and reports the
peak resident memory of the query run.

usage: keep_index.py RUNNER... build CORPUS.jsonl INDEX_DIR
       keep_index.py RUNNER... query INDEX_DIR QUERIES.txt REPEAT

build runs RUNNER's build and notes in INDEX_DIR/.kit-built the corpus it
was built from (path, size, modification time), its wall-clock seconds and
its info lines. With KEEP_INDEXES=1 in the environment a build whose note
names the same corpus is not run again: the noted info lines and seconds are
printed instead (bench.py takes the printed build_seconds over its own
timing), so that a 1M index built hours before the timed run counts as it
was built. query runs RUNNER's query and adds the peak resident memory (kB)
of the largest process it ran as the info line query_peak_rss_kb (for the
Python anchors that is the interpreter with the engine inside it).
"""
import json
import os
import resource
import subprocess
import sys
import time

NOTE = ".kit-built"


def corpus_id(corpus):
    st = os.stat(corpus)
    return {"corpus": os.path.abspath(corpus), "size": st.st_size, "mtime": int(st.st_mtime)}


def build(runner, corpus, index):
    note = os.path.join(index, NOTE)
    if os.environ.get("KEEP_INDEXES") == "1" and os.path.exists(note):
        kept = json.load(open(note))
        if kept.get("id") == corpus_id(corpus):
            sys.stdout.writelines(kept["info"])
            print(f"info\tbuild_seconds\t{kept['build_seconds']}")
            print("info\tbuild_kept\tyes")
            return 0
    t0 = time.time()
    r = subprocess.run(runner + ["build", corpus, index], stdout=subprocess.PIPE, text=True)
    seconds = round(time.time() - t0, 1)
    sys.stdout.write(r.stdout)
    if r.returncode:
        return r.returncode
    info = [l + "\n" for l in r.stdout.splitlines() if l.startswith("info\t")]
    os.makedirs(index, exist_ok=True)
    with open(note, "w") as f:
        json.dump({"id": corpus_id(corpus), "build_seconds": seconds, "info": info}, f)
    return 0


def query(runner, args):
    r = subprocess.run(runner + ["query"] + args, stdout=subprocess.PIPE, text=True)
    sys.stdout.write(r.stdout)
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print(f"info\tquery_peak_rss_kb\t{peak}")
    return r.returncode


def main():
    args = sys.argv[1:]
    for at in range(len(args)):
        if args[at] == "build" and len(args) - at == 3:
            return build(args[:at], args[at + 1], args[at + 2])
        if args[at] == "query" and len(args) - at == 4:
            return query(args[:at], args[at + 1:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
