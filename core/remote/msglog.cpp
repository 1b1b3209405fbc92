// Message log: the in-memory summary log and the full dump to a file.
#include "core/remote/msglog.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/runtime/collate.h"
#include "core/runtime/startup.h"
#include "core/runtime/testreset.h"

namespace {

// Turns a raw protocol message into log text in two independent ways. PQRLAddLogEntry has
// SummaryLine build one line and stores it in the next slot of the process-wide gLog, which
// PQRLLogGetFirst and then PQRLLogGetNext read back through one shared cursor. PQRLLogMsg prints
// the header to a file and hands the rest to a Dump, which walks a reply through Records, Record
// and Field and writes another message's text through Body, passwords masked first. The dump
// leaves gLog alone, and neither way tests its on flag.
constexpr u32 kHeaderSize = 14;
constexpr u32 kRecordsAt = 16;
constexpr u32 kResponseBit = 0x8000;
constexpr u32 kSlotSize = PQRL_LOG_LINE + 1;
constexpr u32 kWrapColumn = 70;
const char kTruncated[] = "Warning - log was truncated (buffer full)\n";

// Indexed by type - 256, so the order must follow the type numbers without a gap: type 257 takes
// entry 1, KRS_LOGIN.
const char* const kTypeNames[] = {
    "KRS_SRVRINFO",    "KRS_LOGIN",        "KRS_FILEINFO",   "KRS_OPENFILE",    "KRS_CLOSEFILE",
    "KRS_READFILE",    "KRS_DBLIST",       "KRS_OPENDB",     "KRS_CLOSEDB",     "KRS_DBINFO",
    "KRS_FLDINFO",     "KRS_GETSTOPWORDS", "KRS_HELPTOPIC",  "KRS_TLNAME",      "KRS_READIX",
    "KRS_MAPTERMS",    "KRS_DOSEARCH",     "KRS_KILLSEARCH", "KRS_SORTSEARCH",  "KRS_PROGRESS",
    "KRS_READDATA",    "KRS_GETHITS",      "KRS_SETHITS",    "KRS_READTOC",     "KRS_LOGOUT",
    "KRS_PERMUTED",    "KRS_TERMDETAIL",   "KRS_TREEINDEX",  "KRS_SUBHEAD",     "KRS_HELPKEYWORD",
    "KRS_OPENGRAPHIC", "KRS_GETHITFIELDS", "KRS_WRITEFILE",  "KRS_GETFILELIST",
};
constexpr u32 kFirstNamedType = 256;
constexpr u32 kNamedTypes = sizeof kTypeNames / sizeof kTypeNames[0];

// The in-memory log: slots 0-499 hold lines (buffers kept for reuse), slot
// 500 the truncation warning. The buffers are had in slot order, so the
// slots below `allocated` are the ones holding one.
struct Log {
    bool on = false;
    // Runs to 501, one more than there are slots: 501 means that the warning entry exists too.
    u32 count = 0;
    // Index of the entry PQRLLogGetNext answers next.
    u32 readAt = 0;
    u32 allocated = 0;
    char* slots[PQRL_LOG_ENTRIES] = {};
} gLog;

u32 Be16(const u8* p) {
    return static_cast<u32>(p[0]) << 8 | p[1];
}
// The casts come before the shifts because a byte of 0x80 or more shifted by 24 as a signed int
// would run into the sign bit.
u32 Be32(const u8* p) {
    return static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 |
           static_cast<u32>(p[2]) << 8 | p[3];
}

// Index 500 has no slot and stands for the warning, so i must be below gLog.count for the answer
// to be a current line.
const char* Entry(u32 i) {
    return i < PQRL_LOG_ENTRIES ? gLog.slots[i] : kTruncated;
}

// ---- the summary line ---------------------------------------------------------------

std::string SummaryLine(const u8* m, u32 length) {
    // "Www Mmm dd hh:mm:ss.mmm yyyy\n": the time of day from the 12th character.
    std::string line(NativeTimeStamp() + 11, 12);
    // 12 bytes are enough here: the type ends at offset 7 and the id at offset 11, and the flags
    // are not read.
    if (!m || length < 12) {
        char text[64];
        std::snprintf(text, sizeof text, "     MESSAGE -  malformed (%u bytes)\n", length);
        return line + text;
    }
    u32 type = Be16(m + 6);
    line += (type & kResponseBit) ? "     RESPONSE - " : "     REQUEST -  ";
    u32 plain = type & ~kResponseBit;
    char text[96];
    unsigned long id = Be32(m + 8);
    if (plain >= kFirstNamedType && plain < kFirstNamedType + kNamedTypes)
        std::snprintf(text, sizeof text, "type = %s id = %lu\n",
                      kTypeNames[plain - kFirstNamedType], id);
    else
        std::snprintf(text, sizeof text, "type = %u id = %lu\n", plain, id);
    return line + text;
}

// ---- the dump ---------------------------------------------------------------------------

bool Printable(u8 c) {
    return c >= 0x20 && c < 0x80 && c != '\'';
}

bool Shown(u8 c) {
    return c < 0x80 && (CharIsAlnum(c) || CharIsPunct(c) || c == ' ');
}

// The request body with the value of every PASSWORD (or PW) item replaced
// by the mark. Items run up to a semicolon outside single quotes.
std::string MaskPasswords(const u8* body, u32 n) {
    std::string out;
    bool quoted = false;
    bool itemStart = true;
    for (u32 i = 0; i < n;) {
        if (itemStart && !quoted) {
            for (const char* key : {"PASSWORD=", "PW="}) {
                u32 k = static_cast<u32>(std::strlen(key));
                if (k <= n - i && std::memcmp(body + i, key, k) == 0) {
                    out.append(key).append(PQRL_PASSWORD_MARK);
                    i += k;
                    bool inValue = false;
                    // A doubled quote inside the value flips inValue twice and so leaves it
                    // unchanged.
                    while (i < n && (inValue || body[i] != ';')) {
                        if (body[i] == '\'')
                            inValue = !inValue;
                        ++i;
                    }
                    break;
                }
            }
            // A masked value without a closing semicolon ends at n, where body[i] must no longer
            // be read.
            if (i >= n)
                break;
        }
        u8 c = body[i++];
        out.push_back(static_cast<char>(c));
        if (c == '\'')
            quoted = !quoted;
        itemStart = !quoted && c == ';';
    }
    return out;
}

struct Dump {
    std::FILE* f;
    const u8* m;
    u32 end;  // bytes that may be read

    // Breaks the line after each unquoted semicolon up to the info list; after an unquoted ">" it
    // does so only once the line is longer than 70 characters.
    // DBHANDLE=12;POSITION=A;>ABSREC;RELREC thus takes three lines, the last being >ABSREC;RELREC.
    void Body() {
        std::fputc('\n', f);
        // end can be below 14 when the message's own length field is, and the unsigned subtraction
        // would then wrap to a huge count.
        std::string text =
            end > kHeaderSize ? MaskPasswords(m + kHeaderSize, end - kHeaderSize) : std::string();
        bool quoted = false, nested = false;
        u32 line = 0;
        for (char ch : text) {
            std::fputc(ch, f);
            line = ch == '\n' ? 0 : line + 1;
            if (ch == '\'') {
                quoted = !quoted;
            } else if (!quoted && ch == '>') {
                nested = true;
            } else if (!quoted && ch == ';' && (!nested || line > kWrapColumn)) {
                std::fputc('\n', f);
                line = 0;
            }
        }
        std::fflush(f);
    }

    // Writes printable runs between quotes and other bytes as hex, the quote character included,
    // so a quote in the output always delimits a run. The bytes of "AB" with their NUL come out as
    // 'AB' 00.
    void QuotedText(const u8* s, u32 n) {
        // Starts at 2 for the two hex digits of the type byte that Field has already written on
        // this line; continuation lines are indented by the same width.
        u32 column = 2;
        bool open = false;
        for (u32 i = 0; i < n; ++i) {
            if (column > kWrapColumn) {
                if (open)
                    std::fputc('\'', f);
                open = false;
                std::fputs("\n  ", f);
                column = 2;
            }
            if (Printable(s[i])) {
                if (!open) {
                    std::fputs(" '", f);
                    column += 2;
                    open = true;
                }
                std::fputc(s[i], f);
                ++column;
            } else {
                if (open) {
                    std::fputc('\'', f);
                    ++column;
                    open = false;
                }
                std::fprintf(f, " %02x", s[i]);
                column += 3;
            }
        }
        if (open)
            std::fputc('\'', f);
    }

    // Rows of 16 bytes with an extra blank before the ninth, then the same bytes as characters.
    // Places past n are filled with three blanks so that the character column stays aligned in a
    // short last row.
    void HexDump(const u8* s, u32 n) {
        for (u32 row = 0; row < n; row += 16) {
            if (row)
                std::fputs("\n  ", f);
            for (u32 c = 0; c < 16; ++c) {
                if (c == 8)
                    std::fputc(' ', f);
                if (row + c < n)
                    std::fprintf(f, " %02x", s[row + c]);
                else
                    std::fputs("   ", f);
            }
            std::fputs("    # ", f);
            for (u32 c = 0; c < 16; ++c)
                std::fputc(row + c < n ? (Shown(s[row + c]) ? s[row + c] : '.') : ' ', f);
        }
    }

    bool Malformed(const char* what) {
        std::fprintf(f, "## malformed reply: %s\n", what);
        return false;
    }

    // One field from at (inside [at, limit)); answers its size, 0 when it
    // runs past the record.
    u32 Field(u32 at, u32 limit) {
        u8 type = m[at];
        std::fprintf(f, "%02x", type);
        u32 room = limit - at - 1;
        const u8* data = m + at + 1;
        u32 size = 0;
        switch (type) {
            case 0xF0:
            case 0xF1:
            case 0xF2:
                size = type == 0xF0 ? 1 : type == 0xF1 ? 2 : 4;
                if (size > room)
                    return 0;
                for (u32 i = 0; i < size; ++i)
                    std::fprintf(f, " %02x", data[i]);
                break;
            case 0xF3: {
                // The search stops at the record's end, so a text without its NUL is refused
                // instead of running into the trailer.
                const void* nul = std::memchr(data, 0, room);
                if (!nul)
                    return 0;
                size = static_cast<u32>(static_cast<const u8*>(nul) - data) + 1;
                QuotedText(data, size);
                break;
            }
            case 0xF4:
                // The order matters: room must hold the two count bytes before they are read, and
                // room - 2 would wrap if it were smaller.
                if (room < 2 || Be16(data) > room - 2)
                    return 0;
                // The two count bytes are part of the dumped data, so they open the first hex row.
                size = 2 + Be16(data);
                HexDump(data, size);
                break;
            default:
                break;
        }
        std::fputc('\n', f);
        return size + 1;
    }

    // One record at *at; false when it runs past the message.
    bool Record(u32* at) {
        if (end - *at < 2)
            return Malformed("record length past the end");
        u32 length = Be16(m + *at);
        std::fprintf(f, "%u\n", length);
        u32 first = *at + 2;
        if (length > end - first)
            return Malformed("record past the end");
        for (u32 p = first; p < first + length;) {
            u32 used = Field(p, first + length);
            if (!used) {
                // Field writes the type byte before it checks the size, so the line is still open
                // here.
                std::fputc('\n', f);
                return Malformed("field past its record");
            }
            p += used;
        }
        u32 trailerAt = first + length;
        if (end - trailerAt < 2)
            return Malformed("record trailer past the end");
        // The trailer is printed as received and not compared with the length; a reader sees both
        // numbers.
        std::fprintf(f, "%u\n", Be16(m + trailerAt));
        std::fflush(f);
        *at = trailerAt + 2;
        return true;
    }

    // Ends the header line that PQRLLogMsg left open. It stops at the first bad record, which
    // Record has already reported, because the start of the next one is then unknown.
    void Records() {
        u32 count = Be16(m + kHeaderSize);
        std::fprintf(f, ", nrecs=%u\n", count);
        u32 at = kRecordsAt;
        for (u32 r = 0; r < count; ++r)
            if (!Record(&at))
                return;
    }
};

}  // namespace

int PQRLLoggingStatus() {
    return gLog.on ? 1 : 0;
}

void PQRLLoggingOn() {
    gLog.on = true;
}

void PQRLLoggingOff() {
    gLog.on = false;
}

// Adds the line whether or not logging is on, so a caller that wants the switch honoured asks
// PQRLLoggingStatus first. The 500th line brings the count to 500, the next call to 501, and later
// calls change nothing.
u32 PQRLAddLogEntry(const void* message, u32 length) {
    if (gLog.count < PQRL_LOG_ENTRIES) {
        char*& slot = gLog.slots[gLog.count];
        if (!slot) {
            slot = static_cast<char*>(std::malloc(kSlotSize));
            // Without memory the line is dropped and the count stays, so the next call tries the
            // same slot again.
            if (!slot)
                return gLog.count;
            gLog.allocated = gLog.count + 1;
        }
        std::string line = SummaryLine(static_cast<const u8*>(message), length);
        // A longer line is cut to 149 characters and still gets its NUL.
        std::snprintf(slot, kSlotSize, "%s", line.c_str());
        ++gLog.count;
    } else if (gLog.count == PQRL_LOG_ENTRIES) {
        ++gLog.count;  // the warning entry
    }
    return gLog.count;
}

// Slots and allocated are left as they are, so later lines overwrite the old buffers; a pointer
// got from the log earlier then shows the new text.
void PQRLLogClear() {
    gLog.count = 0;
    gLog.readAt = 0;
}

const char* PQRLLogGetFirst() {
    if (gLog.count == 0)
        return nullptr;
    gLog.readAt = 1;
    return Entry(0);
}

// Without a PQRLLogGetFirst after a clear, readAt is 0 and this starts at the first entry.
const char* PQRLLogGetNext() {
    if (gLog.readAt >= gLog.count)
        return nullptr;
    return Entry(gLog.readAt++);
}

void PQRLLogMsg(std::FILE* file, const void* message, u32 length) {
    if (!file)
        return;
    const u8* m = static_cast<const u8*>(message);
    // The time stamp brings its own newline, so the next text starts a fresh line.
    std::fprintf(file, "# %s", NativeTimeStamp());
    if (!m || length < kHeaderSize) {
        std::fprintf(file, "## malformed message: %u bytes\n\n", m ? length : 0);
        std::fflush(file);
        return;
    }
    u32 declared = Be16(m + 2);
    u32 type = Be16(m + 6);
    std::fprintf(file, "## len=%u, prot=%u, type=0x%04x (%u), id=%lu, flags=0x%04x", declared,
                 Be16(m + 4), type, type & ~kResponseBit, static_cast<unsigned long>(Be32(m + 8)),
                 Be16(m + 12));
    // Never beyond what the caller holds, nor beyond what the message says.
    Dump dump{file, m, declared < length ? declared : length};
    if (type & kResponseBit) {
        // Reading the record count takes offsets 14 and 15; the check also gives Record its
        // starting condition, offset 16 not beyond end.
        if (dump.end < kRecordsAt) {
            std::fputc('\n', file);
            dump.Malformed("no record count");
        } else
            dump.Records();
    } else {
        dump.Body();
    }
    std::fputs("\n\n", file);
    std::fflush(file);
}

// Only the slots that hold a buffer are visited: the fuzz targets reset the
// process after every input, and most never log.
void PQRLLogResetForTests() {
    for (u32 i = 0; i < gLog.allocated; ++i) {
        std::free(gLog.slots[i]);
        // PQRLAddLogEntry takes a non-null slot as a usable buffer, so a freed one must not stay
        // here.
        gLog.slots[i] = nullptr;
    }
    gLog.on = false;
    gLog.count = 0;
    gLog.readAt = 0;
    gLog.allocated = 0;
}
KV_REGISTER_TEST_RESET(TEST_RESET_SERVICES, PQRLLogResetForTests);
