// The script of the fake NEB server: who it says it is, whom it lets in,
// what it lists, the files it serves, and the faults it plays.
//
// A text file of lines ("#" starts a comment line; blanks around names and
// "=" are dropped):
//
//   info SERVERID = SRV1          an item of the client id reply (any
//   info VERSION = 8              keyword the client may ask for; digits
//   info LOGINREQ = 2             are sent as a number, anything else as
//                                 text)
//   salt = ab                     salt (mode 2) or challenge (mode 3)
//   user alice = secret           a user and her password
//   refuse alice = 3 1            the login of alice answers error code 3,
//                                 the first 1 times (0 or none: always)
//   newpassword = 0               the code a new-password request answers
//                                 (0: accepted)
//   date = 20240611 1230          the DATE and TIME of the server date reply
//   db DBID=MED1;DBNAME=Medline;VX$DBSETID=ABC;INDENT=1
//                                 a database: items by the keyword the
//                                 client asks for (as it writes it)
//   file cfile:nebclnt.cfg        a file, its lines up to a line "end";
//   server_addr1 = /2/${ADDR}/${PORT}   ${ADDR} and ${PORT} become the
//   end                           server's own address and port
//   filegen coretag:BIG = 5000   a file of 5000 generated letters
//                                 (GeneratedFile)
//   filetime coretag:BIG = 1 30  the FD and FT the file information gives
//   readextra = 40               file reads send 40 bytes more than asked
//   record MINI = TI=heart lung|AB=lung cancer risk. the heart
//                                 a record of database MINI (numbered from 1
//                                 in script order): its fields and texts
//                                 ("\e" in a text stands for ESC)
//   hotlink MINI = X3 | 3         a hotlink text (as the client sends it)
//   hotlink MINI = N1 | =a note   and what it leads to: a record, or a text
//                                 of its own after "="
//   stopwords MINI = AND,OF,THE   words left out of MINI's index
//   dbtag MINI D99 = value        a tag the tags request (10100) answers
//   field MINI = FLDABBREV=TI;FLDTYPE=W;SEARCH=1
//                                 a field definition (266): its items by
//                                 keyword as the client writes it
//   helptopic MINI = Intro|VX$I|0|HINTRO|G
//                                 a help topic (268): name, type, indent,
//                                 help tag, file type
//   helpkeyword MINI = HEART|2    a help keyword (285) and its topic number
//   graphic MINI = G1|GFILE1|T|0  a graphic (286): reference, file tag,
//                                 type, extended type
//   subhead MINI = PA|AL|All|ALL|  a subheading (284): type letters,
//                                 abbreviation, name, search name, file tag
//   termrec MINI = HEART|X|Heart|Heart|0|0||2 1 0 0 1 1 1 2 0
//                                 a term detail record (282): the term
//                                 asked, item type, term, title, SO, MO,
//                                 data, the nine counts NT NB NN NR NS RE
//                                 PX NH NX
//   treenode MINI = A01.100|Heart a place of the term tree (283): tree
//                                 number and term; a tree is the places of
//                                 one first component, in byte order
//   tocentry MINI = 0.1|R|Article|3|#2
//                                 a table-of-contents entry (279): path,
//                                 kind ("D" a heading, "R" a record entry),
//                                 text, record, field
//   toclevel MINI = D|1|Volume|Volumes|0
//                                 a level name (269): kind, level, short
//                                 and plural name, context
//   permessage 268 = 2            replies to 268 carry 2 records a message
//   thesterm MINI = HEART FAILURE a term of MINI's thesaurus: its words
//                                 make the permuted term list (281, 271
//                                 with index "*P")
//   gendb BIG = 50000             BIG's index: 50000 generated terms W00000...
//   pagesize = 8                  entries per index step reply (270)
//   progress = 3                  progress notes (275) before a search reply
//   fault 262 1 = drop 30         what to do to the reply of the 1st request
//   fault * * = delay 5           of type 262 ("*": every type / every time)
//
// Fault actions (several may apply to one request, in script order):
//   delay MS      send the reply MS milliseconds later
//   silence       send nothing
//   close         close the connection instead of replying
//   drop N        send the first N bytes of the reply, then close
//   bytewise      write the reply one byte per write
//   pair          write the whole reply, after a server message, in one write
//   badmagic      the first reply message begins AB CE
//   wrongtype     the reply carries another request's type
//   id N          the first reply message carries request id N
//   length N      the first message's length field says N
//   reclen        the first record's trailing length is wrong
//   badtag        the first item of the first record has tag 0xF7
//   count N       the first message's record count says N
//   extraitem     every record gets one more item
//   dropitem      every record loses its last item
//   flags F       F (decimal or 0x hex) is or-ed into every reply message
//   error EC      answer an error notice with code EC instead
//   warning EC    send a warning notice with code EC before the reply
//   servermsg T   send a server message (type 6) with text T before
//   item K N      item K (from 0) of every record of the first reply message
//                 says the number N (as a 4-byte number) instead
//   flood N MS    send N server messages, one every MS milliseconds, before
//                 the reply
//   resend N MS   send the reply N times under another request id, one every
//                 MS milliseconds, before sending it under its own
//   endless N MS  send the first reply message N times more with the "more"
//                 flag before it, one every MS milliseconds (0 or none: all
//                 at once; a reply that goes on and on)
//   trickle MS    send the reply one byte every MS milliseconds
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/fakeneb/fakedb.h"

namespace fakeneb {

struct Refusal {
    int code = 0;
    int times = 0;  // 0: always
};

struct Fault {
    int type = -1;        // -1: any
    int occurrence = -1;  // -1: every
    std::string action;
    std::string argument;
};

struct Script {
    std::vector<std::pair<std::string, std::string>> info;
    std::string salt;
    std::map<std::string, std::string> users;
    std::map<std::string, Refusal> refusals;
    int newPasswordCode = 0;
    std::string date = "0";
    std::string time = "0";
    std::vector<std::vector<std::pair<std::string, std::string>>> databases;
    std::map<std::string, std::string> files;
    std::map<std::string, std::pair<int, int>> fileTimes;  // FD, FT
    int readExtra = 0;
    std::map<std::string, FakeDatabase> content;  // by DBID
    int pageSize = 8;
    int progressNotes = 0;
    std::map<int, int> recordsPerMessage;  // by request type
    std::vector<Fault> faults;

    // The value of an info item, or null.
    const std::string* Info(const std::string& keyword) const;
};

// The text of a generated file of size bytes: byte i is the letter
// 'a' + (7i + i/26) mod 26 (tests compute it the same way).
inline std::string GeneratedFile(size_t size) {
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return text;
}

// Reads a script; false with a message in error when a line makes no sense.
bool ParseScript(const std::string& text, Script* out, std::string* error);

}  // namespace fakeneb
