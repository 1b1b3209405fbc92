#!/usr/bin/env bash
# The program's main job: Lorvanex on the sample database. The program is not
# built yet; this command says so rather than pretend.
echo "Lorvanex (the program) is not built yet: only the core libraries and their tests exist." >&2
exit 1
