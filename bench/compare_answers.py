#!/usr/bin/env python3
"""Compares the answers two trees gave (bench/check_answers.sh's second half).

    compare_answers.py WORK THIS_NAME OTHER_NAME "SIZES" SECONDS

WORK holds, for each side ("this", "other"):
  <side>-<label>.counts, .forms   bench_kitsearch query's stdout and stderr
                                  at each size (label: 10k, 100k, ...);
  <side>-<label>.status           how its build and query runs ended;
  <side>-diff.log, -diff.status   the differential tests' output and end;
  <side>-diff.tsv                 their fresh answers, where the tree's
                                  test writes them;
and "notes", lines to print as they stand.

A status file holds "0" when every run ended well, else what ended how
("query: exit 134"). Everything is a difference that is not the same on
both sides: a query, case or answer found on one side only, a case that
started and never ended (the program crashed in it), a run that ended
otherwise than with status 0 on either side, and every answer that differs
(records, occurrences, broadened, the records found). Prints SAME (exit 0)
or a table of the differences (exit 1).
"""
import os
import re
import sys

SIDES = ("this", "other")
NONE = "none"


def read_lines(path):
    if not os.path.exists(path):
        return None
    with open(path, errors="replace") as f:
        return [line.rstrip("\r\n") for line in f]


def status(work, name):
    """How a side's runs ended: "0", or what ended how."""
    lines = read_lines(os.path.join(work, name))
    if lines is None:
        return "did not run"
    text = " ".join(line for line in lines if line).strip()
    return text or "did not run"


def kit_answers(work, side, label):
    """qid -> {"answer": "records / occurrences / broadened", "records": hash}."""
    out = {}
    for line in read_lines(os.path.join(work, f"{side}-{label}.counts")) or []:
        cols = line.split("\t")
        if len(cols) >= 2 and cols[0] != "info":
            answer = ("unsupported: " + cols[2]) if cols[1] == "UNSUPPORTED" else cols[1]
            out[cols[0]] = {"answer": answer}
    for line in read_lines(os.path.join(work, f"{side}-{label}.forms")) or []:
        m = re.match(r"(\S+)\t.*\tbroadened (\d+)\toccurrences (\d+)\t", line)
        if m and m.group(1) in out:
            out[m.group(1)]["answer"] += f" / {m.group(3)} / {m.group(2)}"
            records = re.search(r"\trecords ([^\t]+)$", line)
            if records:
                out[m.group(1)]["records"] = records.group(1)
    return out


def compare_kit(work, labels, other_name, differences, notes):
    for label in labels:
        ended = {side: status(work, f"{side}-{label}.status") for side in SIDES}
        if ended["this"] != "0" or ended["other"] != "0":
            differences.append((f"kit {label}", "how the runs ended", ended["this"], ended["other"]))
        this, other = (kit_answers(work, side, label) for side in SIDES)
        if not this and not other:
            differences.append((f"kit {label}", "queries answered", "none", "none"))
        unlisted = 0
        for qid in sorted(set(this) | set(other)):
            a, b = this.get(qid, {}), other.get(qid, {})
            if a.get("answer", NONE) != b.get("answer", NONE):
                differences.append((f"kit {label}", qid, a.get("answer", NONE),
                                    b.get("answer", NONE)))
            elif "records" in a and "records" in b:
                if a["records"] != b["records"]:
                    differences.append((f"kit {label} records found", qid, "#" + a["records"],
                                        "#" + b["records"]))
            elif a or b:
                unlisted += 1
        if unlisted:
            notes.append(f"kit {label}: the records found of {unlisted} queries not compared "
                         "(a side's bench_kitsearch does not list them)")
        print(f"kit {label}: {len(this)} queries here, {len(other)} in {other_name} "
              "(records / occurrences / broadened, and the records found)")


def cases(work, side):
    """Test case -> OK, FAILED, SKIPPED, or "started, never ended" (a crash)."""
    out = {}
    for line in read_lines(os.path.join(work, f"{side}-diff.log")) or []:
        started = re.match(r"\[ RUN +\] (\S+\.\S+)$", line)
        if started:
            out.setdefault(started.group(1), "started, never ended")
            continue
        m = re.match(r"\[ +(OK|FAILED|SKIPPED) +\] (\S+\.\S+?)(,| \(|$)", line)
        if m and out.get(m.group(2)) in (None, "started, never ended"):
            out[m.group(2)] = m.group(1)
    return out


def diff_answers(work, side):
    lines = read_lines(os.path.join(work, f"{side}-diff.tsv"))
    if lines is None:
        return None
    out = {}
    for line in lines:
        cols = line.split("\t")
        if len(cols) >= 6:
            out[(cols[0], cols[1])] = " / ".join(cols[2:5]) + " #" + cols[5]
    return out


def compare_differential(work, other_name, differences, notes):
    ended = {side: status(work, f"{side}-diff.status") for side in SIDES}
    if ended["this"] != "0" or ended["other"] != "0":
        differences.append(("differential", "how the test runs ended", ended["this"],
                            ended["other"]))
    this_cases, other_cases = (cases(work, side) for side in SIDES)
    if not this_cases or not other_cases:
        differences.append(("differential", "cases that ran", str(len(this_cases)),
                            str(len(other_cases))))
    for case in sorted(set(this_cases) | set(other_cases)):
        a, b = this_cases.get(case, "not run"), other_cases.get(case, "not run")
        if a != b:
            differences.append(("differential case", case, a, b))
    failing = sorted(c for c, r in this_cases.items() if r == "FAILED")
    if failing:
        notes.append("failing here: " + ", ".join(failing))
    this_diff, other_diff = (diff_answers(work, side) for side in SIDES)
    if this_diff is not None and other_diff is not None:
        for key in sorted(set(this_diff) | set(other_diff)):
            a, b = this_diff.get(key, NONE), other_diff.get(key, NONE)
            if a != b:
                differences.append(("differential " + key[0], key[1], a, b))
        print(f"differential table: {len(this_cases)} cases, "
              f"{len(set(this_diff) & set(other_diff))} fresh answers compared "
              "(records / occurrences / broadened #records' hash)")
    else:
        print(f"differential table: {len(this_cases)} cases compared by result (held to the "
              f"token lists); {other_name if other_diff is None else 'this tree'}'s test writes "
              "no answers to compare one by one")


def main():
    work, this_name, other_name, sizes, seconds = sys.argv[1:6]
    labels = [f"{int(n) // 1000}k" for n in sizes.split()]
    differences = []  # (what, key, this, other)
    notes = read_lines(os.path.join(work, "notes")) or []
    compare_kit(work, labels, other_name, differences, notes)
    compare_differential(work, other_name, differences, notes)
    for note in notes:
        print("note: " + note)
    if differences:
        print()
        print(f"| what | query / case | this ({this_name}) | {other_name} |")
        print("|---|---|---|---|")
        for what, key, a, b in differences:
            print(f"| {what} | {key} | {a} | {b} |")
        print(f"\n{len(differences)} differences ({seconds} s)")
        return 1
    print(f"SAME ({seconds} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
