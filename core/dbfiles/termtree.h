// Term trees: the hierarchy of a thesaurus's terms. Every term sits at one or
// more places, each named by a tree number of dot-separated components
// ("C10.300.540": tree C10, two steps down). The tree object looks a tree
// number up, walks the entries of its tree in tree-number order and shows
// them in a scroll window.
//
// Files (configuration items ":38" and ":39"):
//   .TND  a B-tree (btree.h, keys packed 3-to-2), one entry per place, the
//         key being the tree number; of the 11-byte value only bytes 2-4
//         are read: the offset of the term's text in .TNT, least
//         significant byte first.
//   .TNT  the term texts, each ended by a NUL; 119 bytes are read at an
//         offset and the text is what stands before the first NUL.
//
// The tree of the last successful Lookup bounds every walk: an entry
// belongs to it when its tree number begins with the looked-up number's
// first component (at most 10 characters, compared byte for byte).
// Cursor states: 0 before the tree (or never positioned), 1 past its end
// (or a Lookup failed or under way), 2 on an entry.
//
// Damage: a tree number longer than an entry holds is cut to 79
// characters; a .TNT offset at or past the file's end records
// THES_ERR_DAMAGED naming the file and gives an empty term.
#pragma once

#include "core/dbfiles/thesobj.h"
#include "core/runtime/config.h"

// The tree of a database (handle of category 1), or null with the error
// pending: ":39" missing (0x0113 naming the tag) or a file that does not
// open. A database without ":38" gets the null tree (every positioning
// answers 0, Curr clears its entry) and "!03" stays unset; otherwise "!03"
// = 1 is stored. The owner calls Destroy, then frees the handle.
mmHandle LocalTreeCreate(ConfigObject_t* config);

void LocalTreeActivate(TreeObject_t* tree);
void LocalTreeDeActivate(TreeObject_t* tree);
void LocalTreeDestroy(TreeObject_t* tree);
int LocalTreeLookup(TreeObject_t* tree, const char* reserved, const char* key, TreeEntry_t* out);
int LocalTreeFirst(TreeObject_t* tree, TreeEntry_t* out);
int LocalTreeLast(TreeObject_t* tree, TreeEntry_t* out);
int LocalTreeNext(TreeObject_t* tree, TreeEntry_t* out);
int LocalTreePrev(TreeObject_t* tree, TreeEntry_t* out);
u32 LocalTreeCurr(TreeObject_t* tree, TreeEntry_t* out);

// Fills a scroller record in place over a tree object (local or remote):
// its window holds every entry of the current entry's tree and is rebuilt
// when the current entry moves to another tree. Skipto(i) looks sample i's
// tree number up; GetKeys answers 0; SetRange does nothing and answers -1.
// Answers the tree.
TreeObject_t* TreeScrollerPtrCreate(ScrollerObject_t* scroller, TreeObject_t* tree);
