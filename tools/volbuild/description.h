// The description file that the kvvolbuild program turns into a volume.
//
//   # a comment
//   [volume]
//   label = DEMO1
//   directory = label            (label | named NAME | dir21 NAME | vff)
//
//   [database]
//   code = DEMO                  (4 or 8 letters or digits)
//   title = Demo database
//   second = A second line
//   family = DE
//   feature = new                (new | old)
//   markup = pre-i4              (pre-i4 | i4)
//   text = plain                 (plain | compressed)
//   layout = vxci                (vxci | old)
//   numbering = normal           (normal | reversed)
//   stopwords = AND OF THE
//   field = TI 1 Title           (name number long name...; options in
//   field = AU 3 Author [termindex] [hidden] [numeric] [expansions] [nosearch])
//   field = LOC 10-12 Location   (a range over the fields 10 to 12)
//   field = PY 5 Year numeric ranges picture=0000
//                                (numbers searched by ranges, "PY=1990-1995",
//                                keyed in the picture's four digits)
//   field = TX 256 Full text fulltext  (the full-text field, numbers 256 on)
//   expansion = WORD EXPANSION
//   setting = TAG VALUE
//
//   [record]
//   TI: heart lung
//   AB: lung cancer risk.
//     A line that begins with blanks continues the value before it.
//
//   [thesaurus]                  (its files are disc files: every database has it)
//   version = 2024               (at most 4 characters)
//   field = MH                   (the databases' thesaurus field)
//   exploded = yes               (write the "@" entries of exploded terms)
//   label = Tree %d of %d        (the tree label template)
//   term = Lung Tumours          (the keys below belong to the last term)
//   tree = C04.588.894 C10.300.540
//   entry = Lung Cancer | Cancer of the Lung
//   fx = Smoking                 (also sa, narrower: lists split at "|")
//   allowable = DIDT             (also explodable: codes run together)
//   scope = A note.              (also history, previous)
//   subheading = DT | 2 | drug therapy | C | C04 | A note.
//                                (CODE | TYPE | name [| allowed | excluded | note])
//
//   [group]                      (an entry that opens its members as one database)
//   code = MGRP
//   title = Both minis
//   members = MINA MINB          (codes of databases listed on the volumes)
//   setting = TAG VALUE
//
// Several [database] sections may follow one another; each [record] belongs
// to the database before it.
#pragma once

#include <string>

#include "tools/volbuild/database.h"

namespace volbuild {

// Parses a description; throws BuildError naming the line of a fault.
VolumeSpec ParseDescription(const std::string& text);

}  // namespace volbuild
