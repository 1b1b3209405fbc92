// The volume table (see volumes.h). The system is reached only through the
// VolumeOs table (volumes_os.h).
#include "core/runtime/volumes.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/collate.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes_os.h"

namespace {

// Keeps a table of drives and of local directories that act as volumes, with one current volume,
// all in the shared state g. NativeFSInitialize fills the table and must run first. Lookups and
// enumeration pass an entry through CheckVolume, which decides from its state and timing whether
// to read the label again, and then through Select, which copies it into the current fields. File
// enumeration searches the directory those fields describe, and returned names point into g, so a
// later call can overwrite them. The path functions build and split names, taking the default
// volume and the override files into account.
constexpr u32 kCheckPace = 100;      // hundredths between two reads of a label
constexpr u32 kSlowFailure = 50;     // a failed read slower than this parks
constexpr u32 kParkTime = 3000;      // hundredths a parked volume is skipped
constexpr u32 kInitialEntries = 32;  // room reserved in the table
// New entries carry this text as alias until NativeFSSetVolumeAlias replaces it.
constexpr const char* kNoAlias = "NO_ALIAS";

// The member defaults are the starting state, because a reset simply assigns a fresh VolumeState.
// An open find handle must be closed before that, or it would be lost.
struct VolumeState {
    std::vector<NativeFSVolume> table;
    // The current volume and directory.
    int currentIndex = -1;
    // Counts from 0 for A, and is meaningful only while currentLocal is 0.
    i32 currentDrive = 0;
    i32 currentLocal = 0;
    char currentName[VOLUME_TEXT_SIZE] = {};
    char currentRoot[VOLUME_TEXT_SIZE] = {};
    char currentDir[VOLUME_PATH_SIZE] = {};
    // The choice made by the last lookup or NativeFSFirstVolume, kept so that NativeFSNextVolume
    // follows it.
    int includeRemovable = 0;
    char defaultName[VOLUME_TEXT_SIZE] = {};
    // The file enumeration.
    char pattern[VOLUME_PATH_SIZE] = {};
    char fileName[VOLUME_PATH_SIZE] = {};
    u32 matchCount = 0;
    void* find = nullptr;
    std::vector<std::string> overrides;
    // While this is 0, CheckVolume reports volumes as present without reading anything.
    int mayChange = 0;
    int localPresent = 0;
    int activations = 0;
};

VolumeState g;

// Copies src into dst (size bytes), cut to fit, always terminated.
void CopyText(char* dst, u32 size, const char* src) {
    if (size == 0) {
        return;
    }
    size_t n = src ? std::strlen(src) : 0;
    if (n > size - 1) {
        n = size - 1;
    }
    if (n) {
        std::memmove(dst, src, n);
    }
    dst[n] = '\0';
}

// The size is that of the whole buffer, and dst must already be terminated. With size 8 and 5
// characters used, 3 bytes remain: two characters and the NUL.
void AppendText(char* dst, u32 size, const char* src) {
    size_t used = std::strlen(dst);
    if (used < size) {
        CopyText(dst + used, size - static_cast<u32>(used), src);
    }
}

bool SameNoCase(const char* a, const char* b) {
    return ut_stricmp(a, b) == 0;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

u32 Now() {
    return VolumeOsCalls().clock();
}

char DriveLetter(i32 drive) {
    return static_cast<char>('A' + drive);
}

// The part of a name before its colon (the whole name without one) equals
// the spec, ignoring case.
bool LeadingPartMatches(const char* name, const char* spec) {
    const char* colon = std::strchr(name, ':');
    size_t n = colon ? static_cast<size_t>(colon - name) : std::strlen(name);
    // Comparing lengths first keeps "DATA" from matching "DATA2:C". An empty spec matches a name
    // that begins with its colon.
    return std::strlen(spec) == n && ut_strnicmp(name, spec, static_cast<u32>(n)) == 0;
}

// Reads the medium's label and names the volume after it; answers whether
// the volume is present (the last step of the label check).
bool TakeNewName(NativeFSVolume& v, const char* systemLabel) {
    char name[VOLUME_TEXT_SIZE];
    // The three bytes held back leave room for the colon and drive letter, so a long label is cut
    // rather than its tail. The label "DATA" on drive 2 becomes "DATA:C".
    CopyText(name, sizeof name - 3, systemLabel);
    if (v.drive >= 0 && v.drive < 26) {
        char tail[3] = {':', DriveLetter(v.drive), '\0'};
        AppendText(name, sizeof name, tail);
    } else {
        AppendText(name, sizeof name, ":");
    }
    // A volume read for the first time counts as unchanged; afterwards any
    // other name (a lost label included) is a change of medium.
    if (v.changeMark == 2) {
        v.changeMark = 0;
    } else if (std::strcmp(v.label, name) != 0) {
        v.changeMark = 1;
    }
    CopyText(v.label, sizeof v.label, name);
    v.labelLength = static_cast<i32>(std::strlen(v.label));
    return true;
}

// One read of the system's volume information, timed.
bool ReadLabel(const NativeFSVolume& v, char* label, u32 size, u32* elapsed) {
    u32 start = Now();
    int ok = VolumeOsCalls().volumeInfo(v.root, label, size);
    *elapsed = Now() - start;
    return ok != 0;
}

// The label check: present or absent (see the pacing rules in volumes.h).
bool CheckVolume(NativeFSVolume& v) {
    if (!g.mayChange) {
        return true;
    }
    if (v.local) {
        return true;  // a local directory is named once, when it is added
    }
    u32 now = Now();
    // Only an entry that has a label is paced. With lastCheck at 1000, a call at 1099 answers at
    // once and one at 1100 goes on to the state. The unsigned difference also holds when the clock
    // wraps round.
    if (v.label[0] != '\0' && now - v.lastCheck < kCheckPace) {
        return true;
    }
    v.lastCheck = now;

    char label[VOLUME_TEXT_SIZE];
    u32 elapsed = 0;
    switch (v.state) {
        // This state lasts until NativeFSResetVolumes clears it; no read is attempted before then.
        case 'N':
            return false;
        case 'E':
            // After the parking time a single read decides: success moves the volume to "?",
            // failure to "N".
            if (now - v.errorTime < kParkTime) {
                return false;
            }
            if (ReadLabel(v, label, sizeof label, &elapsed)) {
                v.state = '?';
                return TakeNewName(v, label);
            }
            v.state = 'N';
            return false;
        // A failed read leaves the state alone, so a removable drive is never parked and can be
        // tried again.
        case 'F':
            if (ReadLabel(v, label, sizeof label, &elapsed)) {
                return TakeNewName(v, label);
            }
            return false;
        case 'H':
            // One successful read is enough for a fixed drive. Without a label it is read by the
            // same steps as a CD drive.
            if (v.label[0] != '\0') {
                return true;
            }
            [[fallthrough]];
        case '?':
        case 'C':
            if (ReadLabel(v, label, sizeof label, &elapsed)) {
                return TakeNewName(v, label);
            }
            // A failure that took 60 hundredths parks the volume, one that took 10 does not.
            // Parking spares later calls the same wait.
            if (elapsed > kSlowFailure) {
                v.state = 'E';
                v.errorTime = Now();
            }
            // Losing the label counts as a change of medium. Emptying it also lifts the pacing, so
            // the next check is not answered from the old name.
            if (v.label[0] != '\0') {
                v.changeMark = 1;
                v.label[0] = '\0';
                v.labelLength = 0;
            }
            return false;
        // State 0 belongs to new entries and to those released by NativeFSResetVolumes. A
        // successful read makes the volume a fixed one.
        default:
            if (ReadLabel(v, label, sizeof label, &elapsed)) {
                v.state = 'H';
                return TakeNewName(v, label);
            }
            if (elapsed > kSlowFailure) {
                v.state = 'E';
                v.errorTime = Now();
            }
            return false;
    }
}

// The index must be valid. Name and root are copied, so a later change in the table does not reach
// the current fields. The current directory is cleared, and callers that need it must save it
// first.
void Select(int index) {
    NativeFSVolume& v = g.table[index];
    g.currentIndex = index;
    g.currentDrive = v.drive;
    g.currentLocal = v.local;
    CopyText(g.currentName, sizeof g.currentName, v.label);
    CopyText(g.currentRoot, sizeof g.currentRoot, v.root);
    g.currentDir[0] = '\0';
}

// Zeroing gives state 0 and an empty label; the mark 2 keeps the first label read from being
// reported as a change.
NativeFSVolume NewEntry() {
    NativeFSVolume v;
    std::memset(&v, 0, sizeof v);
    v.changeMark = 2;
    CopyText(v.alias, sizeof v.alias, kNoAlias);
    return v;
}

bool IsRemovable(const NativeFSVolume& v) {
    return v.state == 'F';
}

// Spec ":X" (or a bare letter): the first entry of that drive letter.
const char* LookupDrive(char letter) {
    int drive = CharToUpper(static_cast<unsigned char>(letter)) - 'A';
    for (size_t i = 0; i < g.table.size(); ++i) {
        NativeFSVolume& v = g.table[i];
        // Local entries keep drive 0 from NewEntry, so without the first test they would answer
        // for drive A.
        if (v.local || v.drive != drive) {
            continue;
        }
        // Only the first entry with this letter counts; when it is absent the search ends.
        if (!CheckVolume(v)) {
            return nullptr;
        }
        Select(static_cast<int>(i));
        // Naming a removable drive by its letter lets a following NativeFSNextVolume visit
        // removable volumes too.
        if (IsRemovable(v)) {
            g.includeRemovable = 1;
        }
        return g.currentName;
    }
    return nullptr;
}

const char* FindFrom(size_t start) {
    for (size_t i = start; i < g.table.size(); ++i) {
        NativeFSVolume& v = g.table[i];
        // Tested before CheckVolume, so that an unwanted removable drive is not read.
        if (IsRemovable(v) && !g.includeRemovable) {
            continue;
        }
        if (CheckVolume(v)) {
            Select(static_cast<int>(i));
            return g.currentName;
        }
    }
    return nullptr;
}

// The resolver that ut_split_volpath uses: looks the volume up and puts the
// current volume back as it was.
int ResolveVolume(const char* volume, char* resolved, u32 size) {
    int savedIndex = g.currentIndex;
    char savedDir[VOLUME_PATH_SIZE];
    CopyText(savedDir, sizeof savedDir, g.currentDir);
    int savedFlag = g.includeRemovable;
    const char* name = NativeFSLookupVolume(volume, 0);
    // The name points to g.currentName, which the Select below overwrites, so it must be copied
    // out first.
    if (name) {
        CopyText(resolved, size, name);
    }
    if (savedIndex >= 0 && savedIndex < static_cast<int>(g.table.size())) {
        // Select clears the directory, so the saved one goes back after it.
        Select(savedIndex);
        CopyText(g.currentDir, sizeof g.currentDir, savedDir);
    }
    g.includeRemovable = savedFlag;
    return name ? 1 : 0;
}

void CloseFind() {
    if (g.find) {
        VolumeOsCalls().findClose(g.find);
        g.find = nullptr;
    }
}

// True when the text holds a ".." path component.
bool HasParentComponent(const char* text) {
    const char* p = text;
    while (*p) {
        const char* end = p;
        while (*end && !IsSeparator(*end)) {
            ++end;
        }
        if (end - p == 2 && p[0] == '.' && p[1] == '.') {
            return true;
        }
        p = *end ? end + 1 : end;
    }
    return false;
}

// Tells whether a pattern can be handed to the system search. Others, such as those using "$" or
// "[", need a search for everything, with PatternIMatch picking the matches.
bool PatternIsPlain(const char* pattern) {
    for (const char* p = pattern; *p; ++p) {
        if (!CharIsAlnum(static_cast<unsigned char>(*p)) && *p != '*' && *p != '.' && *p != '?') {
            return false;
        }
    }
    return true;
}

const char* NextMatch() {
    VolumeOsFound found;
    // The search is closed when the system has no more names, so further calls find no handle and
    // return null.
    while (g.find) {
        if (!VolumeOsCalls().findNext(g.find, &found)) {
            CloseFind();
            return nullptr;
        }
        if (PatternIMatch(g.pattern, found.name)) {
            CopyText(g.fileName, sizeof g.fileName, found.name);
            ++g.matchCount;
            return g.fileName;
        }
    }
    return nullptr;
}

mmHandle HandleOf(const std::string& text) {
    mmHandle h = mmAlloc(static_cast<u32>(text.size() + 1), MM_SINGLE, 9, 0);
    std::memcpy(h, text.c_str(), text.size() + 1);
    return h;
}

bool EndsWithSeparator(const std::string& s) {
    return !s.empty() && IsSeparator(s.back());
}

}  // namespace

// ---- life -------------------------------------------------------------------

void NativeFSInitialize(const char* list) {
    // The old search must be closed before g is replaced, as its handle is kept there.
    NativeFileTableReset();
    CloseFind();
    g = VolumeState();
    g.mayChange = 1;
    VolumeOsInstallPathMapping();
    ut_set_volume_resolver(ResolveVolume);

    const VolumeOs& os = VolumeOsCalls();
    u32 mask = os.logicalDrives();
    int current = os.currentDrive();
    g.table.reserve(kInitialEntries);
    for (int drive = 0; drive < 26; ++drive) {
        // Bit 0 of the mask stands for A, bit 2 for C.
        if (!(mask & (1u << drive))) {
            continue;
        }
        NativeFSVolume v = NewEntry();
        v.drive = drive;
        CopyText(v.root, sizeof v.root, "?:\\");
        v.root[0] = DriveLetter(drive);
        g.table.push_back(v);
        NativeFSVolume& entry = g.table.back();
        if (drive == current) {
            // The state is still 0 here, so the check takes its default branch and reads the
            // label, which becomes the default volume name. It needs mayChange set, as done above.
            // A failed read leaves the default name empty.
            CheckVolume(entry);
            CopyText(g.defaultName, sizeof g.defaultName, entry.label);
            Select(static_cast<int>(g.table.size() - 1));
        }
        // The drive type has the last word on the state and replaces whatever the check above set.
        switch (os.driveType(entry.root)) {
            case VOLUME_DRIVE_REMOVABLE:
                entry.state = 'F';
                break;
            case VOLUME_DRIVE_CDROM:
                entry.state = 'C';
                break;
            default:
                entry.state = 'H';
                break;
        }
    }
    NativeSetDescriptorLimit(0xFFFFFFFFu);
    if (list) {
        NativeFSLocalInitialize(list);
    }
}

// Takes a comma-separated list of directory patterns and adds an entry for each directory found.
// These entries come after the drives when called from NativeFSInitialize.
void NativeFSLocalInitialize(const char* list) {
    if (!list) {
        return;
    }
    g.localPresent = 1;
    const char* p = list;
    while (*p) {
        while (*p == ' ') {
            ++p;
        }
        const char* end = std::strchr(p, ',');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        std::string item(p, n);
        // The position moves on before the item is judged, so a skipped item cannot hold up the
        // loop.
        p = end ? end + 1 : p + n;
        if (item.empty() || item.size() >= VOLUME_TEXT_SIZE) {
            continue;  // empty, or longer than a pattern may be
        }
        // The directory part keeps its separator: "C:\DATA\VOL*" splits into "C:\DATA\" and
        // "VOL*". The first becomes the root and each directory name found becomes a label.
        size_t cut = item.find_last_of("\\/");
        std::string dirPart = cut == std::string::npos ? std::string() : item.substr(0, cut + 1);
        std::string namePart = cut == std::string::npos ? item : item.substr(cut + 1);

        auto add = [&](const char* label) {
            NativeFSVolume v = NewEntry();
            v.state = 'H';
            v.local = 1;
            CopyText(v.root, sizeof v.root, dirPart.c_str());
            CopyText(v.label, sizeof v.label, label);
            v.labelLength = static_cast<i32>(std::strlen(v.label));
            g.table.push_back(v);
            CheckVolume(g.table.back());
        };

        bool added = false;
        VolumeOsFound found;
        void* search = VolumeOsCalls().findFirst(dirPart.c_str(), namePart.c_str(), &found);
        for (bool more = search != nullptr; more;
             more = VolumeOsCalls().findNext(search, &found) != 0) {
            // Skipping names with a leading dot leaves out "." and "..".
            if (found.isDirectory && found.name[0] != '.') {
                add(found.name);
                added = true;
            }
        }
        if (search) {
            VolumeOsCalls().findClose(search);
        }
        // When no directory is found, the name itself becomes the volume. An item ending in a
        // separator has no name to fall back on.
        if (!added && !namePart.empty()) {
            add(namePart.c_str());
        }
    }
}

int NativeFSActivate() {
    if (g.activations++ == 0) {
        g.find = nullptr;
    }
    return g.activations;
}

// The last of the nested activations closes the search. Surplus calls leave the count at 0.
int NativeFSDeActivate() {
    if (g.activations > 0 && --g.activations == 0) {
        CloseFind();
    }
    return g.activations;
}

void NativeFSTerminate() {
    CloseFind();
    g.overrides.clear();
    g.table.clear();
    g.table.shrink_to_fit();
    // With index -1, NativeFSNextVolume and NativeFSGetDriveType see no current volume and do not
    // index the emptied table.
    g.currentIndex = -1;
    ut_set_volume_resolver(nullptr);
}

int NativeFSReserveHandles(int n) {
    return static_cast<int>(NativeSetDescriptorLimit(static_cast<u32>(20 - n)));
}

// Returns the flag just given, not the previous one.
int NativeFSSetVolumesMayChange(int flag) {
    g.mayChange = flag;
    return flag;
}

void NativeFSUseVolpathOnly() {}

void NativeFSSetVolumeAlias(const char* label, const char* alias) {
    if (!label || !alias) {
        return;
    }
    for (NativeFSVolume& v : g.table) {
        // The label must be the full name, drive included, as in "DATA:C". Every entry with that
        // label gets the alias; one whose label has not been read yet is not reached.
        if (SameNoCase(v.label, label)) {
            CopyText(v.alias, sizeof v.alias, alias);
        }
    }
}

// ---- looking up and enumerating -----------------------------------------------

const char* NativeFSLookupVolume(const char* spec, int flag) {
    if (!spec) {
        CopyText(g.currentName, sizeof g.currentName, g.defaultName);
        return g.currentName;
    }
    g.includeRemovable = flag;
    if (spec[0] == ':') {
        return spec[1] ? LookupDrive(spec[1]) : nullptr;
    }
    if (std::strchr(spec, ':')) {
        for (size_t i = 0; i < g.table.size(); ++i) {
            NativeFSVolume& v = g.table[i];
            if (IsRemovable(v) && !flag) {
                continue;
            }
            // A label not read yet may turn out to be the one asked for.
            if (v.label[0] != '\0' && !SameNoCase(v.label, spec)) {
                continue;
            }
            // The check can read a new label, so the name is compared again after it.
            if (CheckVolume(v) && SameNoCase(v.label, spec)) {
                Select(static_cast<int>(i));
                return g.currentName;
            }
        }
    } else {
        // Labels are tried on the whole table before aliases, so a real label wins over an alias
        // in an earlier entry. The list keeps the volumes found present, which spares the second
        // pass another check.
        std::vector<size_t> present;
        for (size_t i = 0; i < g.table.size(); ++i) {
            NativeFSVolume& v = g.table[i];
            if (IsRemovable(v) && !flag) {
                continue;
            }
            if (!CheckVolume(v)) {
                continue;
            }
            if (LeadingPartMatches(v.label, spec)) {
                Select(static_cast<int>(i));
                return g.currentName;
            }
            present.push_back(i);
        }
        for (size_t i : present) {
            if (LeadingPartMatches(g.table[i].alias, spec)) {
                Select(static_cast<int>(i));
                return g.currentName;
            }
        }
    }
    // Comes after labels and aliases, so a volume labelled "C" is found before drive C.
    if (spec[0] != '\0' && spec[1] == '\0') {
        return LookupDrive(spec[0]);
    }
    return nullptr;
}

const char* NativeFSFirstVolume(int flag) {
    g.includeRemovable = flag;
    return FindFrom(0);
}

const char* NativeFSNextVolume() {
    if (g.currentIndex < 0 || static_cast<size_t>(g.currentIndex) >= g.table.size()) {
        return nullptr;
    }
    // Continues after the current volume, so a lookup made in between moves the point of
    // continuation. When nothing follows, the current volume stays selected.
    return FindFrom(static_cast<size_t>(g.currentIndex) + 1);
}

const char* NativeFSCurrentVolume() {
    return g.currentName;
}

// Gives the text after the colon, "C" for "DATA:C", or null when the name has no colon.
const char* NativeFSGetDrive() {
    const char* colon = std::strchr(g.currentName, ':');
    return colon ? colon + 1 : nullptr;
}

char NativeFSGetDriveType() {
    if (g.currentIndex < 0 || static_cast<size_t>(g.currentIndex) >= g.table.size()) {
        return 0;
    }
    char state = static_cast<char>(g.table[g.currentIndex].state);
    // A drive back from parking is reported as a CD drive, since "?" is internal to CheckVolume.
    return state == '?' ? 'C' : state;
}

// Zero can mean a full volume, no current root or a failed query.
u64 NativeFSFreeSpace64() {
    u64 bytes = 0;
    if (g.currentRoot[0] == '\0' || !VolumeOsCalls().freeSpace(g.currentRoot, &bytes)) {
        return 0;
    }
    return bytes;
}

u32 NativeFSFreeSpace() {
    u64 bytes = NativeFSFreeSpace64();
    // Larger amounts are capped instead of wrapping: 5368709120 bytes are reported as 4294967295.
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(bytes);
}

int NativeFSCompareVolumes(const char* spec, const char* name) {
    if (!spec || !name) {
        return 0;
    }
    const char* nameColon = std::strchr(name, ':');
    // A spec that begins with a colon is compared with the name from its colon on, so ":C" equals
    // "DATA:C".
    if (spec[0] == ':') {
        return nameColon && SameNoCase(nameColon, spec) ? 1 : 0;
    }
    if (!nameColon) {
        return SameNoCase(name, spec) ? 1 : 0;
    }
    const char* specColon = std::strchr(spec, ':');
    // Only the parts before the colons count here, so "DATA:C" and "DATA:D" are taken as the same
    // volume.
    size_t specLength = specColon ? static_cast<size_t>(specColon - spec) : std::strlen(spec);
    size_t nameLength = static_cast<size_t>(nameColon - name);
    return specLength == nameLength && ut_strnicmp(spec, name, static_cast<u32>(nameLength)) == 0
               ? 1
               : 0;
}

int NativeFSVolumesChanged() {
    if (!g.mayChange) {
        return 0;
    }
    int changed = 0;
    for (NativeFSVolume& v : g.table) {
        if (IsRemovable(v)) {
            continue;
        }
        // Picks up a change noted by a check since the last call. The mark is then cleared, so
        // that the test after CheckVolume sees only what this check found.
        if (v.changeMark == 1) {
            changed = 1;
        }
        if (v.changeMark != 2) {
            v.changeMark = 0;  // a volume never read keeps its mark for its first read
        }
        CheckVolume(v);
        if (v.changeMark == 1) {
            changed = 1;
        }
        // Cleared once counted, so a change is reported a single time.
        v.changeMark = 0;
    }
    return changed;
}

void NativeFSResetVolumes() {
    for (NativeFSVolume& v : g.table) {
        // For a parked volume the waiting time is now counted from clock value 0 instead of its
        // last failure. Absent volumes return to state 0 and are read again at their next check.
        v.errorTime = 0;
        if (v.state == 'N') {
            v.state = 0;
        }
    }
}

const char* NativeFSLookupFilename(const char* pattern) {
    // The pattern is kept in g because the following calls filter by it. A null pattern becomes an
    // empty one.
    CopyText(g.pattern, sizeof g.pattern, pattern ? pattern : "");
    return NativeFSFirstFilename();
}

const char* NativeFSFirstFilename() {
    // The directory searched: a local directory's own path; for a drive its
    // letter and the current directory (a network directory stands alone).
    std::string dir;
    // A root of "C:\DATA\" and the label "VOL1" give "C:\DATA\VOL1\".
    if (g.currentLocal) {
        dir = g.currentRoot;
        if (!dir.empty() && !EndsWithSeparator(dir)) {
            dir += '\\';
        }
        if (g.currentIndex >= 0) {
            dir += g.table[g.currentIndex].label;
        }
        dir += '\\';
    } else {
        // Two leading separators mark a network path, which must not get a drive letter in front.
        bool network = IsSeparator(g.currentDir[0]) && IsSeparator(g.currentDir[1]);
        if (!network) {
            dir += DriveLetter(g.currentDrive);
            dir += ':';
        }
        dir += g.currentDir;
        // Both branches leave one separator at the end: "\DOCS" on drive 2 gives "C:\DOCS\", and
        // an empty directory gives "C:\".
        if (g.currentDir[0] != '\0' && !EndsWithSeparator(dir)) {
            dir += '\\';
        } else if (g.currentDir[0] == '\0') {
            dir += '\\';
        }
    }
    const char* searchPattern = PatternIsPlain(g.pattern) ? g.pattern : "*.*";

    // A search still open is closed before its handle is replaced.
    CloseFind();
    g.matchCount = 0;
    VolumeOsFound found;
    g.find = VolumeOsCalls().findFirst(dir.c_str(), searchPattern, &found);
    if (!g.find) {
        return nullptr;
    }
    // The first name arrives with the opening of the search and not through findNext, so it is
    // tested here before NextMatch takes over.
    if (PatternIMatch(g.pattern, found.name)) {
        CopyText(g.fileName, sizeof g.fileName, found.name);
        g.matchCount = 1;
        return g.fileName;
    }
    return NextMatch();
}

const char* NativeFSNextFilename() {
    return NextMatch();
}

const char* NativeFSCurrentFilename() {
    return g.fileName;
}

// ---- paths --------------------------------------------------------------------

mmHandle NativeFSMakePath(const char* volume, const char* dir, const char* file, int flag) {
    if (volume && volume[0] == '\0') {
        volume = nullptr;
    }
    if (dir && dir[0] == '\0') {
        dir = nullptr;
    }
    // Names arrive from directory files and configurations: nothing in them
    // may climb out of the volume or name another drive.
    if ((dir && HasParentComponent(dir)) ||
        (file && (HasParentComponent(file) || IsSeparator(file[0]) || std::strchr(file, ':'))) ||
        (volume && (std::strchr(volume, '\\') || std::strchr(volume, '/')))) {
        return nullptr;
    }
    std::string upper = file ? file : "";
    ut_ucase_str(upper.data());

    // An override wins over the volume and directory given. For "C:\OV\A.DAT" and the file
    // "A.DAT", 11 - 5 gives at = 6, and the character before it is a separator. Without that test
    // "DATA.DAT" would also answer to "A.DAT". The size test above it makes sure that such a
    // character exists.
    if (flag && !upper.empty()) {
        for (const std::string& entry : g.overrides) {
            if (entry.size() <= upper.size()) {
                continue;
            }
            size_t at = entry.size() - upper.size();
            char before = entry[at - 1];
            if ((IsSeparator(before) || before == ':') &&
                ut_stricmp(entry.c_str() + at, upper.c_str()) == 0) {
                return HandleOf(entry);
            }
        }
    }
    std::string vol = volume ? volume : g.defaultName;
    if (g.localPresent) {
        for (const NativeFSVolume& v : g.table) {
            // Label and alias must match exactly here, case included, unlike in
            // NativeFSLookupVolume.
            if (!v.local || (std::strcmp(v.label, vol.c_str()) != 0 &&
                             std::strcmp(v.alias, vol.c_str()) != 0)) {
                continue;
            }
            std::string path = v.root;
            path += v.label;
            if (!EndsWithSeparator(path)) {
                path += '\\';
            }
            if (dir) {
                const char* d = dir;
                // The path already ends in a separator, so leading ones in the directory are
                // dropped to avoid doubling.
                while (IsSeparator(*d)) {
                    ++d;
                }
                path += d;
                if (*d && !EndsWithSeparator(path)) {
                    path += '\\';
                }
            }
            return HandleOf(path + upper);
        }
    }
    // Other volumes keep their name in front of a colon, as in "DATA:\DOCS\A.TXT", and nothing is
    // looked up here. The directory is added as given, with no separator put before it.
    std::string path = vol + ":";
    if (dir) {
        path += dir;
        if (!EndsWithSeparator(path)) {
            path += '\\';
        }
    }
    return HandleOf(path + upper);
}

// The label and dir buffers must hold VOLUME_TEXT_SIZE bytes and file VOLUME_PATH_SIZE. In
// "DATA:\DOCS\A.TXT" the directory runs from 6 up to the separator at 10, giving "DATA", "DOCS"
// and "A.TXT", with no separators round the directory.
void NativeFSSplitPath(const char* path, char* label, char* dir, char* file) {
    label[0] = dir[0] = file[0] = '\0';
    if (!path) {
        return;
    }
    std::string p = path;
    size_t firstColon = p.find(':');
    size_t lastColon = p.rfind(':');
    size_t firstSlash = p.find_first_of("\\/");
    size_t lastSlash = p.find_last_of("\\/");
    if (p.size() <= 1 || (firstColon == std::string::npos && firstSlash == std::string::npos)) {
        CopyText(file, VOLUME_PATH_SIZE, path);
        return;
    }
    size_t last = lastSlash;
    if (lastColon != std::string::npos && (last == std::string::npos || lastColon > last)) {
        last = lastColon;
    }
    size_t earliest = firstSlash;
    // Using the last colon steps over a drive part: in "DATA:C:\DOCS\A.TXT" the directory search
    // starts after index 6, while the label still ends at the first colon.
    if (lastColon != std::string::npos && (earliest == std::string::npos || lastColon < earliest)) {
        earliest = lastColon;
    }
    if (firstColon != std::string::npos) {
        CopyText(label, VOLUME_TEXT_SIZE, p.substr(0, firstColon).c_str());
    }
    size_t start = earliest + 1;
    if (start < p.size() && IsSeparator(p[start])) {
        ++start;
    }
    if (start < last) {
        CopyText(dir, VOLUME_TEXT_SIZE, p.substr(start, last - start).c_str());
    }
    CopyText(file, VOLUME_PATH_SIZE, p.substr(last + 1).c_str());
}

// Takes ownership of the handle and frees it. The files found are stored as the given text plus
// the name, so the path must end in a separator for NativeFSMakePath to find them. Repeated calls
// add to the list.
void NativeFSSetOverrideDirectory(mmHandle pathHandle) {
    if (!pathHandle) {
        return;
    }
    std::string given = static_cast<const char*>(pathHandle);
    mmFree(pathHandle);

    // The enumeration below reads its directory from the current fields, so they are borrowed and
    // put back afterwards.
    int savedIndex = g.currentIndex;
    i32 savedDrive = g.currentDrive;
    i32 savedLocal = g.currentLocal;
    char savedRoot[VOLUME_TEXT_SIZE];
    char savedDir[VOLUME_PATH_SIZE];
    CopyText(savedRoot, sizeof savedRoot, g.currentRoot);
    CopyText(savedDir, sizeof savedDir, g.currentDir);

    // The native part: after the first colon, unless it is a network path.
    std::string native = given;
    bool network = given.size() > 1 && IsSeparator(given[0]) && IsSeparator(given[1]);
    size_t colon = given.find(':');
    // "DATA:C:\OV\" becomes "C:\OV\"; the next step takes drive 2 from it, and the directory left
    // is "\OV".
    if (!network && colon != std::string::npos) {
        native = given.substr(colon + 1);
    }
    if (native.size() > 1 && native[1] == ':' &&
        CharIsAlpha(static_cast<unsigned char>(native[0]))) {
        g.currentDrive = CharToUpper(static_cast<unsigned char>(native[0])) - 'A';
        native = native.substr(2);
    }
    // Makes NativeFSFirstFilename use the drive and directory set here instead of a local volume's
    // path.
    g.currentLocal = 0;
    size_t cut = native.find_last_of("\\/");
    std::string directory = cut == std::string::npos ? std::string() : native.substr(0, cut);
    CopyText(g.currentDir, sizeof g.currentDir, directory.c_str());

    // NativeFSLookupFilename replaces the pattern, so it is saved. An enumeration that was under
    // way is closed all the same and cannot be continued.
    std::string savedPattern = g.pattern;
    for (const char* name = NativeFSLookupFilename("*.*"); name; name = NativeFSNextFilename()) {
        g.overrides.push_back(given + name);
    }
    CloseFind();
    CopyText(g.pattern, sizeof g.pattern, savedPattern.c_str());

    // The fields are restored one by one because Select needs a valid index and would clear the
    // directory.
    g.currentIndex = savedIndex;
    g.currentDrive = savedDrive;
    g.currentLocal = savedLocal;
    CopyText(g.currentRoot, sizeof g.currentRoot, savedRoot);
    CopyText(g.currentDir, sizeof g.currentDir, savedDir);
}

u32 NativeFSOverrideCount() {
    return static_cast<u32>(g.overrides.size());
}

// The pointer lasts only until the override list changes or is cleared.
const char* NativeFSOverrideAt(u32 index) {
    return index < g.overrides.size() ? g.overrides[index].c_str() : nullptr;
}

int NativeFSMapDrive(char letter, const char* root, int type, const char* label) {
    return VolumeOsMapDrive(letter, root, type, label);
}

int NativeFSLoadDriveMap(const char* spec) {
    return VolumeOsLoadDriveMap(spec);
}

// ---- tests --------------------------------------------------------------------

void NativeFSResetForTests() {
    // Closing goes through VolumeOsCalls, so it comes before both the state and the system table
    // are reset.
    CloseFind();
    g = VolumeState();
    VolumeOsResetForTests();
    ut_set_volume_resolver(nullptr);
}
KV_REGISTER_TEST_RESET(TEST_RESET_VOLUMES, NativeFSResetForTests);

u32 NativeFSVolumeCountForTests() {
    return static_cast<u32>(g.table.size());
}

// The pointer refers into the table and must not be kept once entries are added or the table is
// cleared.
NativeFSVolume* NativeFSVolumeAtForTests(u32 index) {
    return index < g.table.size() ? &g.table[index] : nullptr;
}
