// The volume table's system side on POSIX: drives are a configured map of
// letters to root directories (see volumes_os.h), and paths resolve
// case-insensitively.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/collate.h"
#include "core/runtime/native.h"
#include "core/runtime/testreset.h"
#include "core/runtime/util.h"
#include "core/runtime/volumes_os.h"

namespace {

// Maps Windows drive letters to host directories and resolves native paths against them. The
// 26-slot table in gMap is filled from the environment on first use, or from a spec string or
// single calls, and lookups run EnsureLoaded before they read it. HostPath swaps a drive prefix
// for its root and then matches components ignoring case; volume info, free space and searches all
// start from its result. The Posix functions are gathered in kPlatform, while callers work through
// gLive, a writable copy that can be restored from it.
struct MappedDrive {
    bool mapped = false;
    std::string root;
    int type = VOLUME_DRIVE_FIXED;
    bool hasLabel = false;
    std::string label;
};

// Slot 0 is A and slot 25 is Z. A current of -1 means no drive was chosen, and PosixCurrentDrive
// then picks one.
struct DriveMap {
    bool loaded = false;
    MappedDrive drives[26];
    int current = -1;
};

DriveMap gMap;

constexpr const char* kLabelFile = ".windows-label";

// Answers 0 to 25 for a letter of either case, so 'c' and 'C' both give 2, and -1 for anything
// else. Callers must test for -1 before indexing the table.
int LetterIndex(char letter) {
    int up = CharToUpper(static_cast<unsigned char>(letter));
    return up >= 'A' && up <= 'Z' ? up - 'A' : -1;
}

std::string Trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && CharIsSpace(static_cast<unsigned char>(s[b]))) {
        ++b;
    }
    while (e > b && CharIsSpace(static_cast<unsigned char>(s[e - 1]))) {
        --e;
    }
    return s.substr(b, e - b);
}

// Compares an upper-cased copy, so case does not matter. An empty or unknown word counts as a
// fixed drive.
int ParseType(const std::string& word) {
    std::string w = word;
    ut_ucase_ascii(w.data());
    if (w == "REMOVABLE") {
        return VOLUME_DRIVE_REMOVABLE;
    }
    if (w == "CDROM" || w == "CD-ROM" || w == "CD") {
        return VOLUME_DRIVE_CDROM;
    }
    if (w == "NETWORK" || w == "REMOTE") {
        return VOLUME_DRIVE_REMOTE;
    }
    return VOLUME_DRIVE_FIXED;
}

// Replaces the whole map from items such as "C=/srv/c,cdrom,DISC;D=/srv/d" and answers how many
// items had a root. The chosen current drive is cleared too, so it has to be set again afterwards.
int ParseMap(const char* spec) {
    for (MappedDrive& d : gMap.drives) {
        d = MappedDrive();
    }
    gMap.current = -1;
    int count = 0;
    std::string text = spec ? spec : "";
    size_t pos = 0;
    // The last item has no ';' after it: end becomes the text's size and pos one more, which ends
    // the loop. An empty text makes one pass with an empty item, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string item = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        size_t eq = item.find('=');
        // The item is already trimmed, so an '=' past position 0 guarantees a non-blank character
        // before it, and taking [0] of the trimmed key below is valid.
        if (eq == std::string::npos || eq == 0) {
            continue;
        }
        int index = LetterIndex(Trim(item.substr(0, eq))[0]);
        if (index < 0) {
            continue;
        }
        std::vector<std::string> fields;
        std::string rest = item.substr(eq + 1);
        size_t f = 0;
        // Splits at commas and pushes at least one field even when nothing follows the '=', so
        // fields[0] exists below.
        while (true) {
            size_t comma = rest.find(',', f);
            fields.push_back(
                Trim(rest.substr(f, comma == std::string::npos ? std::string::npos : comma - f)));
            if (comma == std::string::npos) {
                break;
            }
            f = comma + 1;
        }
        MappedDrive& d = gMap.drives[index];
        // An empty root, as in "C=", leaves the letter unmapped. A later item for the same letter
        // overwrites an earlier one.
        d.mapped = !fields[0].empty();
        d.root = fields[0];
        d.type = fields.size() > 1 ? ParseType(fields[1]) : VOLUME_DRIVE_FIXED;
        // The presence of a third field counts, not its text: "C=/srv/c,," gives a fixed drive
        // with a configured empty label, and the label file is then not consulted.
        d.hasLabel = fields.size() > 2;
        d.label = d.hasLabel ? fields[2] : std::string();
        count += d.mapped ? 1 : 0;
    }
    return count;
}

void EnsureLoaded() {
    if (gMap.loaded) {
        return;
    }
    // Later changes to the environment go unseen until this flag is cleared.
    gMap.loaded = true;
    ParseMap(std::getenv("LORVANEX_DRIVES"));
    // This has to follow ParseMap, which resets current and decides which letters are mapped. An
    // unmapped letter here is ignored.
    const char* current = std::getenv("LORVANEX_CURRENT_DRIVE");
    if (current && current[0]) {
        int index = LetterIndex(current[0]);
        if (index >= 0 && gMap.drives[index].mapped) {
            gMap.current = index;
        }
    }
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals want ignoring case (an exact match
// first); want itself when there is none.
std::string ResolveComponent(const std::string& dir, const std::string& want) {
    // An exact hit avoids reading the directory, and it wins over entries that differ only in
    // case.
    if (want == "." || want == ".." || Exists(dir + "/" + want)) {
        return want;
    }
    // If the directory cannot be read, the wanted name is kept, so a path to something not yet
    // created still comes out in the caller's spelling.
    DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) {
        return want;
    }
    std::string found = want;
    while (dirent* e = ::readdir(d)) {
        if (ut_stricmp(e->d_name, want.c_str()) == 0) {
            // The name is copied before closedir, because d_name belongs to the directory stream.
            // Among several case variants, the first one readdir gives is taken.
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// A host path from a native one (see VolumeOsHostPath); false for an
// unmapped drive.
bool HostPath(const char* native, std::string* out) {
    EnsureLoaded();
    std::string rest = native ? native : "";
    std::string base;
    bool absolute = false;
    if (rest.size() >= 2 && rest[1] == ':' && LetterIndex(rest[0]) >= 0 &&
        CharIsAlpha(static_cast<unsigned char>(rest[0]))) {
        const MappedDrive& d = gMap.drives[LetterIndex(rest[0])];
        if (!d.mapped) {
            return false;
        }
        base = d.root;
        // Drops trailing slashes so that joins add just one, but keeps a root of "/" itself.
        while (base.size() > 1 && base.back() == '/') {
            base.pop_back();
        }
        // Only the two prefix characters go, so "C:x" and "C:\x" both lead to x below the drive's
        // root.
        rest = rest.substr(2);
        absolute = true;
    }
    std::replace(rest.begin(), rest.end(), '\\', '/');
    if (!absolute) {
        // A path without a drive that exists as spelled is passed through. An empty one stays
        // empty, which PosixFindFirst reads as the current directory.
        if (Exists(rest) || rest.empty()) {
            *out = rest;
            return true;
        }
        if (rest[0] == '/') {
            base = "";
        } else {
            base = ".";
        }
    } else if (Exists(base + "/" + rest)) {
        *out = rest.empty() ? base : base + (rest[0] == '/' ? "" : "/") + rest;
        return true;
    }
    std::string path = base;
    bool trailing = !rest.empty() && rest.back() == '/';
    size_t pos = 0;
    // Builds the path one component at a time, since each lookup needs its parent already in the
    // disk's spelling. With C mapped to /srv/c and a directory data on disk, "C:\DATA\new.txt"
    // goes from /srv/c to /srv/c/data to /srv/c/data/new.txt.
    while (pos < rest.size()) {
        size_t slash = rest.find('/', pos);
        if (slash == std::string::npos) {
            slash = rest.size();
        }
        std::string component = rest.substr(pos, slash - pos);
        pos = slash + 1;
        if (component.empty()) {
            // Leading and doubled slashes yield empty components, which add nothing.
            continue;
        }
        std::string dir = path.empty() ? "/" : path;
        path += "/" + ResolveComponent(dir, component);
    }
    if (path.empty()) {
        path = "/";
    }
    if (trailing && path.back() != '/') {
        path += '/';
    }
    // Takes off the "./" that was added only to search the current directory, so a relative path
    // stays in the caller's form.
    if (!absolute && base == "." && path.compare(0, 2, "./") == 0) {
        path = path.substr(2);
    }
    *out = path;
    return true;
}

// Matches a name against a system wildcard ("*", "?"), ignoring case; "*.*"
// matches every name, as the Windows search does.
bool WildMatch(const char* pattern, const char* name) {
    // The test also runs on the rest of a pattern during recursion, so "a*.*" matches "abc"
    // although it has no dot: once 'a' is consumed, "*.*" accepts what remains.
    if (std::strcmp(pattern, "*.*") == 0) {
        return true;
    }
    if (*pattern == '\0') {
        return *name == '\0';
    }
    if (*pattern == '*') {
        // Tries the rest of the pattern at each suffix of the name, the empty one included, so a
        // trailing '*' also matches nothing.
        for (const char* n = name;; ++n) {
            if (WildMatch(pattern + 1, n)) {
                return true;
            }
            if (*n == '\0') {
                return false;
            }
        }
    }
    // Keeps '?' from matching the terminator and the recursion from running past the end of the
    // name.
    if (*name == '\0') {
        return false;
    }
    if (*pattern == '?' || CharToUpper(static_cast<unsigned char>(*pattern)) ==
                               CharToUpper(static_cast<unsigned char>(*name))) {
        return WildMatch(pattern + 1, name + 1);
    }
    return false;
}

// A snapshot of the matching names, with next as the cursor. The caller holds it as a void pointer
// and must hand it to PosixFindClose.
struct Search {
    std::vector<std::string> names;
    std::string dir;
    size_t next = 0;
};

bool Fill(Search* s, VolumeOsFound* found) {
    if (s->next >= s->names.size()) {
        return false;
    }
    const std::string& name = s->names[s->next++];
    std::snprintf(found->name, sizeof found->name, "%s", name.c_str());
    // Uses the full name, even if the copy in found was cut to fit. Because stat follows links, a
    // link to a directory counts as a directory.
    found->isDirectory = IsDirectory(s->dir + "/" + name) ? 1 : 0;
    return true;
}

// ---- the table entries ----------------------------------------------------------

u32 PosixLogicalDrives() {
    EnsureLoaded();
    u32 mask = 0;
    for (int i = 0; i < 26; ++i) {
        if (gMap.drives[i].mapped) {
            // Bit 0 stands for A, so A and C mapped give 5.
            mask |= 1u << i;
        }
    }
    return mask;
}

int PosixCurrentDrive() {
    EnsureLoaded();
    // The mapping is checked again because VolumeOsMapDrive can unmap the chosen drive. The
    // fallbacks are the first fixed drive, then the first mapped one, so with A removable and C
    // fixed the answer is 2.
    if (gMap.current >= 0 && gMap.drives[gMap.current].mapped) {
        return gMap.current;
    }
    for (int i = 0; i < 26; ++i) {
        if (gMap.drives[i].mapped && gMap.drives[i].type == VOLUME_DRIVE_FIXED) {
            return i;
        }
    }
    for (int i = 0; i < 26; ++i) {
        if (gMap.drives[i].mapped) {
            return i;
        }
    }
    return -1;
}

int PosixDriveType(const char* root) {
    EnsureLoaded();
    int index = root && root[0] && root[1] == ':' ? LetterIndex(root[0]) : -1;
    if (index < 0 || !gMap.drives[index].mapped) {
        return VOLUME_DRIVE_NO_ROOT;
    }
    return gMap.drives[index].type;
}

int PosixVolumeInfo(const char* root, char* label, u32 size) {
    EnsureLoaded();
    std::string host;
    // A null root resolves to an empty path, which is no directory, so root is non-null from here
    // on.
    if (!HostPath(root, &host) || !IsDirectory(host)) {
        return 0;  // no medium
    }
    std::string text;
    int index = root[0] && root[1] == ':' ? LetterIndex(root[0]) : -1;
    // A configured label, even an empty one, takes precedence over the label file in the drive's
    // root.
    if (index >= 0 && gMap.drives[index].hasLabel) {
        text = gMap.drives[index].label;
    } else if (FILE* f = std::fopen((host + "/" + kLabelFile).c_str(), "rb")) {
        char line[256] = {};
        if (std::fgets(line, sizeof line, f)) {
            text = Trim(line);
        }
        std::fclose(f);
    }
    // With a size of 0 the label is left untouched, and the call only tells whether the volume is
    // there.
    if (size) {
        std::snprintf(label, size, "%s", text.c_str());
    }
    return 1;
}

int PosixFreeSpace(const char* root, u64* bytes) {
    std::string host;
    struct statvfs vfs;
    if (!HostPath(root, &host) || ::statvfs(host.c_str(), &vfs) != 0) {
        return 0;
    }
    // Counts the blocks open to unprivileged users, in units of f_frsize. A product too large for
    // 64 bits is held at the maximum instead of wrapping.
    u64 blocks = vfs.f_bavail;
    u64 unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    *bytes = unit && blocks > ~0ull / unit ? ~0ull : blocks * unit;
    return 1;
}

// Reads the whole directory at once, so entries made or removed later do not change the list. Null
// means that the directory could not be opened or nothing matched, and then there is nothing to
// close.
void* PosixFindFirst(const char* dir, const char* pattern, VolumeOsFound* found) {
    std::string host;
    if (!HostPath(dir, &host)) {
        return nullptr;
    }
    if (host.empty()) {
        host = ".";
    }
    while (host.size() > 1 && host.back() == '/') {
        host.pop_back();
    }
    DIR* d = ::opendir(host.c_str());
    if (!d) {
        return nullptr;
    }
    auto* s = new Search;
    s->dir = host;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) {
            continue;
        }
        if (WildMatch(pattern ? pattern : "*", e->d_name)) {
            s->names.push_back(e->d_name);
        }
    }
    ::closedir(d);
    // Names in a fixed order, as a Windows search of a local disk gives them.
    std::sort(s->names.begin(), s->names.end(), [](const std::string& a, const std::string& b) {
        // Names equal but for case fall back to a plain comparison, so "README" comes before
        // "readme" whatever order readdir gave.
        int c = ut_stricmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    if (!Fill(s, found)) {
        delete s;
        return nullptr;
    }
    return s;
}

int PosixFindNext(void* search, VolumeOsFound* found) {
    return search && Fill(static_cast<Search*>(search), found) ? 1 : 0;
}

void PosixFindClose(void* search) {
    delete static_cast<Search*>(search);
}

u32 PosixClock() {
    return NativeClock();
}

// The initialisers are positional and must follow the order of the fields in VolumeOs.
const VolumeOs kPlatform = {PosixLogicalDrives, PosixCurrentDrive, PosixDriveType,
                            PosixVolumeInfo,    PosixFreeSpace,    PosixFindFirst,
                            PosixFindNext,      PosixFindClose,    PosixClock};
VolumeOs gLive = kPlatform;

}  // namespace

// Hands out the writable table, so an entry replaced through it stays replaced until
// VolumeOsResetForTests.
VolumeOs& VolumeOsCalls() {
    return gLive;
}
const VolumeOs& VolumeOsPlatform() {
    return kPlatform;
}
void VolumeOsResetForTests() {
    gLive = kPlatform;
}
void VolumeOsDriveMapResetForTests() {
    // Clears loaded as well, so the next use reads the environment again.
    gMap = DriveMap();
}
KV_REGISTER_TEST_RESET(TEST_RESET_VOLUMES, VolumeOsDriveMapResetForTests);

int VolumeOsMapDrive(char letter, const char* root, int type, const char* label) {
    // Loading first matters: a lazy load after this call would run ParseMap and wipe the new
    // mapping.
    EnsureLoaded();
    int index = LetterIndex(letter);
    if (index < 0) {
        return 0;
    }
    MappedDrive& d = gMap.drives[index];
    d = MappedDrive();
    // A null root leaves the letter unmapped. A null label lets the label file decide, while an
    // empty string is a label of its own.
    if (root) {
        d.mapped = true;
        d.root = root;
        d.type = type;
        d.hasLabel = label != nullptr;
        d.label = label ? label : "";
    }
    return 1;
}

int VolumeOsLoadDriveMap(const char* spec) {
    // Marks the map as loaded so that a later EnsureLoaded does not replace the given spec with
    // the environment's; a null spec undoes this to force that load.
    gMap.loaded = true;
    if (!spec) {
        gMap.loaded = false;
        EnsureLoaded();
        return static_cast<int>(__builtin_popcount(PosixLogicalDrives()));
    }
    return ParseMap(spec);
}

int VolumeOsSetCurrentDrive(char letter) {
    EnsureLoaded();
    int index = LetterIndex(letter);
    if (index < 0 || !gMap.drives[index].mapped) {
        return 0;
    }
    gMap.current = index;
    return 1;
}

int VolumeOsHostPath(const char* nativePath, char* out, u32 size) {
    std::string host;
    // The extra byte is for the terminator: "/srv" needs a size of 5. On failure out is not
    // written.
    if (!HostPath(nativePath, &host) || host.size() + 1 > size) {
        return 0;
    }
    std::memcpy(out, host.c_str(), host.size() + 1);
    return 1;
}

void VolumeOsInstallPathMapping() {
    // Every path the native file layer hands to the system (open, stat,
    // remove, rename) goes through the drive map.
    NativeSetPathMapper([](const char* path, char* out, u32 size) {
        // False covers both an unmapped drive and a result too long for out.
        return VolumeOsHostPath(path, out, size) == 1;
    });
}
