#!/usr/bin/python3
"""The benchmark kit's runner for our local search engine.

usage: run_lorvanex.py [--bin BENCH_KITSEARCH] [--kit KIT_DIR] build CORPUS.jsonl INDEX_DIR
       run_lorvanex.py [--bin ...] [--kit ...] query INDEX_DIR QUERIES.txt REPEAT
       run_lorvanex.py [--kit ...] tokens CORPUS.jsonl TOKENS.tsv
       run_lorvanex.py [--kit ...] statements QUERIES.txt STATEMENTS.tsv

The kit's runner protocol (KIT_DIR/runner_common.py). build tokenises the
corpus with the kit's own text rules (textrules.py) and hands the words to
bench_kitsearch, which writes a local database volume with the volume
builder into INDEX_DIR; query translates every query of the kit's neutral
notation (querylang.py's tree) into our command language and lets
bench_kitsearch parse it with the database's find parser and count it with
the local search engine. Translation and parsing are not timed (as the kit's
Python runners exclude theirs). Defaults: --kit $BENCH_KIT or
../shared/bench beside this repository's root; --bin $LORVANEX_KITSEARCH or
bench_kitsearch of the optimised tree build/rel beside this repository's root.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
KIT = os.environ.get("BENCH_KIT",
                     os.path.join(os.path.dirname(REPO), "shared", "bench"))
BIN = os.environ.get("LORVANEX_KITSEARCH",
                     os.path.join(REPO, "build", "rel", "bin", "bench_kitsearch"))

# A position holds sentence numbers up to 254: the volume builder gives the
# later sentences of a field sentence 254 (every word indexed, proximity
# among them approximate); the build's notes count them.
LAST_SENTENCE = 254
# Words of our command language that a search word must be quoted to mean.
OPERATOR_WORDS = {"and", "or", "not", "with", "near", "adj", "in", "thesaurusterm",
                  "explode", "exp", "tree", "all", "none"}


def field_text(sentences):
    """The kit's sentences as the volume builder reads them: each sentence's
    words joined by blanks and ended by a full stop."""
    return " ".join(" ".join(s) + "." for s in sentences)


def write_tokens(corpus, out):
    """The corpus as bench_kitsearch's TOKENS.tsv (see kitsearch.cpp), one
    record a line; answers the fields with more sentences than a position
    holds and their sentences past the last."""
    import runner_common as rc
    import textrules
    shared_fields, shared_sentences = 0, 0
    for rec in rc.records(corpus):
        cols = [str(rec["id"]), str(rec["PY"])]
        for _, sents in textrules.record_units(rec):
            if len(sents) > LAST_SENTENCE:
                shared_fields += 1
                shared_sentences += len(sents) - LAST_SENTENCE
            cols.append(field_text(sents))
        out.write("\t".join(cols) + "\n")
    return shared_fields, shared_sentences


def build(corpus, index):
    os.makedirs(index, exist_ok=True)
    fd, tokens = tempfile.mkstemp(prefix="kit-tokens-", suffix=".tsv")
    try:
        with os.fdopen(fd, "w") as out:
            shared_fields, shared_sentences = write_tokens(corpus, out)
        r = subprocess.run([BIN, "build", tokens, index], capture_output=True, text=True)
        sys.stdout.write(r.stdout)
        if r.returncode:
            sys.exit(f"bench_kitsearch build failed:\n{r.stderr}")
    finally:
        os.remove(tokens)
    print(f"info\tshared_sentence_fields\t{shared_fields}")
    print(f"info\tshared_sentences\t{shared_sentences}")


class Unsupported(Exception):
    pass


def word(w):
    if w in OPERATOR_WORDS or re.fullmatch(r"(near|adj)\d*", w):
        return f'"{w}"'
    return w


def is_leaf(ast):
    return ast[0] in ("term", "prefix", "phrase")


def statement(ast):
    """Our command language for a query tree (querylang.py); operands other
    than words are put in brackets, so that our binding never matters."""
    kind = ast[0]

    def sub(a):
        s = statement(a)
        return s if is_leaf(a) else f"({s})"

    if kind == "term":
        return word(ast[1])
    if kind == "prefix":
        return ast[1] + "*"
    if kind == "phrase":
        return '"' + " ".join(ast[1]) + '"'
    if kind in ("and", "or", "not"):
        return f"{sub(ast[1])} {kind.upper()} {sub(ast[2])}"
    if kind == "near":
        return f"{sub(ast[2])} NEAR{ast[1]} {sub(ast[3])}"
    if kind == "seq":
        if ast[1] != 1:
            raise Unsupported("SEQn is not in the command language")
        return f"{sub(ast[2])} ADJ {sub(ast[3])}"
    if kind == "sent":
        return f"{sub(ast[1])} NEAR {sub(ast[2])}"
    if kind == "with":
        return f"{sub(ast[1])} WITH {sub(ast[2])}"
    if kind == "in":
        return f"{sub(ast[1])} IN {','.join(ast[2])}"
    if kind == "range":
        # PY is ordered and searched by ranges (inclusive bounds here).
        _, field, lo, hi = ast
        if lo is None and hi is None:
            raise Unsupported("a range without bounds")
        if lo is None:
            return f"{field} <= {hi}"
        if hi is None:
            return f"{field} >= {lo}"
        return f"{field} = {lo}" if lo == hi else f"{field} = {lo}-{hi}"
    raise Unsupported(kind)


def engine_form(ast):
    """Engine form for what the command language cannot say: a SEQn of two
    words (the engine's ordered window)."""
    if ast[0] == "seq" and ast[2][0] == "term" and ast[3][0] == "term":
        return f'WSEQ({ast[1]},"{ast[2][1].upper()}","{ast[3][1].upper()}")'
    raise Unsupported("SEQn over other than two words")


def translate(ast):
    """(kind, text) for bench_kitsearch."""
    try:
        return "cmd", statement(ast)
    except Unsupported as e:
        try:
            return "eng", engine_form(ast)
        except Unsupported:
            return "unsupported", str(e)


def write_statements(queries, out):
    """bench_kitsearch's STATEMENTS.tsv for the kit's queries."""
    import querylang
    for qid, _, _, ast in querylang.read_queries(queries):
        kind, text = translate(ast)
        out.write(f"{qid}\t{kind}\t{text}\n")


def query(index, queries, repeat):
    fd, path = tempfile.mkstemp(prefix="kit-statements-", suffix=".tsv")
    try:
        with os.fdopen(fd, "w") as out:
            write_statements(queries, out)
        log = os.environ.get("LORVANEX_FORMS")  # engine forms and flags, one line a query
        err = open(log, "w") if log else subprocess.DEVNULL
        r = subprocess.run([BIN, "query", index, path, str(repeat)], stdout=subprocess.PIPE,
                           stderr=err, text=True)
        sys.stdout.write(r.stdout)
        if r.returncode:
            sys.exit(f"bench_kitsearch query failed ({r.returncode})")
    finally:
        os.remove(path)


def main():
    global KIT, BIN
    args = sys.argv[1:]
    while args and args[0].startswith("--"):
        opt = args.pop(0)
        if opt == "--bin":
            BIN = args.pop(0)
        elif opt == "--kit":
            KIT = args.pop(0)
        else:
            sys.exit(__doc__)
    sys.path.insert(0, KIT)
    if len(args) == 3 and args[0] == "build":
        build(args[1], args[2])
    elif len(args) == 4 and args[0] == "query":
        query(args[1], args[2], int(args[3]))
    elif len(args) == 3 and args[0] in ("tokens", "statements"):
        with open(args[2], "w") as out:
            (write_tokens if args[0] == "tokens" else write_statements)(args[1], out)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
