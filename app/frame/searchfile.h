// The search a start request brings (a connection file's "search" line),
// written as a one-entry history file in the temporary directory: the
// program loads it once a database is open.
#pragma once

#include <string>

// Writes `text` whole to a new file in the temporary directory and answers
// its path; "" when it could not be written whole (a full disc, a refused
// file), with nothing left behind: a cut search must never be run as if it
// were the one asked for.
std::string WriteTemporarySearchFile(const std::string& text);
