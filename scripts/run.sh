#!/usr/bin/env bash
# The program's main job: Lorvanex on the sample database. The program starts
# and shows its main window, but it cannot open a database yet (its database
# list and open flow are not built); this command says so rather than pretend.
echo "Lorvanex cannot open a database yet: Lorvanex.exe starts and shows its main window, but its database list and open flow are not built, so there is nothing to run on the sample database." >&2
exit 1
