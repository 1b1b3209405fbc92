/*
 * Stands in for the settings file, message boxes and network with plain containers that a test
 * fills beforehand and inspects afterwards. The profile parses its text once into ordered
 * sections, and reads, key lists and writes all go through the same lookup, so a written value is
 * seen by the next read. The network keeps its drive letters in step with its connections: a
 * successful connection takes a letter, a successful cancel frees it. Calls, boxes and writes are
 * logged in order, failed network calls included.
 */
#include "app/logic/tests/fakes.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/runtime/util.h"

namespace applogic {

namespace {

std::string Trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t");
    // A blank string has no first character to keep, and substr with npos would throw.
    if (a == std::string::npos)
        return "";
    std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

bool Same(const std::string& a, const std::string& b) {
    return ut_stricmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

// Keys before the first header go into a section with an empty name. A header seen twice adds its
// keys to the section already there, and a header without keys still makes a section.
FakeProfile::FakeProfile(const std::string& text, bool exists) : exists_(exists) {
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            Find(section, true);
            continue;
        }
        // Only the first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". Lines
        // without one are skipped.
        std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Lines are kept as the file has them, a key written twice too.
        Find(section, true)
            ->entries.push_back({Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
    }
}

// The returned pointer is good only until another section is added, since push_back may move the
// vector's elements.
FakeProfile::Section* FakeProfile::Find(const std::string& name, bool make) {
    for (Section& s : sections_)
        if (Same(s.name, name))
            return &s;
    if (!make)
        return nullptr;
    sections_.push_back({name, {}});
    return &sections_.back();
}

void FakeProfile::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
    Section* s = Find(section, true);
    // Changes the first line of a repeated key, which is the one Read returns; later duplicates
    // keep their old value.
    for (Entry& e : s->entries) {
        if (Same(e.key, key)) {
            e.value = value;
            return;
        }
    }
    s->entries.push_back({key, value});
}

std::size_t FakeProfile::Read(const char* section, const char* key, const char* dflt, char* out,
                              std::size_t size) {
    std::string value = dflt ? dflt : "";
    // The first line of the key counts, as for the system's functions.
    if (Section* s = Find(section, false)) {
        for (Entry& e : s->entries) {
            if (Same(e.key, key)) {
                value = e.value;
                break;
            }
        }
    }
    // Must come before the size - 1 below, which would wrap round for an unsigned 0.
    if (size == 0)
        return 0;
    // A long value is cut to leave room for the terminator, which the result does not count:
    // "books" with size 4 gives "boo" and returns 3.
    std::size_t n = std::min(value.size(), size - 1);
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return n;
}

std::vector<std::string> FakeProfile::Keys(const char* section, std::size_t maxChars) {
    std::vector<std::string> keys;
    std::size_t used = 0;
    if (Section* s = Find(section, false)) {
        for (Entry& e : s->entries) {
            // Each key costs its length plus a terminator. With maxChars 10, Map1 and Map2 use
            // exactly 10 and Map3 would make 15, so two keys are listed. The first key that does
            // not fit ends the list.
            used += e.key.size() + 1;
            if (used > maxChars)
                break;
            keys.push_back(e.key);
        }
    }
    return keys;
}

int FakeProfile::Write(const char* section, const char* key, const char* value) {
    writes.push_back(std::string(section) + "." + key + "=" + value);
    Set(section, key, value);
    return 1;
}

std::string FakeProfile::Text() const {
    std::string text;
    for (const Section& s : sections_) {
        text += "[" + s.name + "]\n";
        for (const Entry& e : s.entries)
            text += e.key + "=" + e.value + "\n";
    }
    return text;
}

FakeMessages::FakeMessages() {
    Format(5428, "5428|%s|%s|%s|%ld|%ld");
    Format(5429, "5429|%s|%s|%s|%s");
    Format(5464, "5464|%d");
    Format(5469, "5469|%s");
    Format(5470, "5470|%s");
    Format(5471, "5471|%s");
    Format(5486, "5486|%ld|%s");
    Format(5487, "5487|%ld|%s");
}

std::string FakeMessages::MessageFormat(int number) {
    auto it = formats_.find(number);
    return it == formats_.end() ? std::to_string(number) : it->second;
}

int FakeMessages::ShowMessage(int kind, unsigned helpId, int number, const char* text,
                              const char* caption) {
    boxes.push_back({kind, helpId, number, text ? text : "", caption ? caption : ""});
    return answer;
}

std::vector<std::string> FakeMessages::Shown() const {
    std::vector<std::string> out;
    for (const ShownBox& b : boxes)
        out.push_back(b.text);
    return out;
}

bool FakeNetwork::DriveIsUnknown(char letter) {
    return used_letters.find(letter) == std::string::npos;
}

// The strings are joined into the log entry first, so none may be null; no password is passed as
// "". A refused share leaves the letter free for the next attempt.
long FakeNetwork::AddConnection(const char* remote, const char* password, const char* local) {
    calls.push_back(std::string("add ") + remote + " " + password + " " + local);
    bool ok = std::find(reachable.begin(), reachable.end(), remote) != reachable.end();
    if (!ok)
        return refusal;
    connected.push_back(local);
    // An empty local name is recorded as connected but takes no drive letter.
    if (local[0])
        used_letters += local[0];
    return 0;
}

long FakeNetwork::CancelConnection(const char* local) {
    calls.push_back(std::string("cancel ") + local);
    // On an error the connection and its letter both stay in place, as if the drive were still
    // mapped.
    if (cancel_error)
        return cancel_error;
    connected.erase(std::remove(connected.begin(), connected.end(), local), connected.end());
    if (local[0])
        used_letters.erase(std::remove(used_letters.begin(), used_letters.end(), local[0]),
                           used_letters.end());
    return 0;
}

// Returns false with out untouched when the name is not stored or size is 0; otherwise the
// password is cut to fit and terminated. Unlike section names, the name must match in case.
bool FakeNetwork::StoredPassword(const char* name, char* out, std::size_t size) {
    auto it = store.find(name);
    if (it == store.end() || size == 0)
        return false;
    std::size_t n = std::min(it->second.size(), size - 1);
    std::memcpy(out, it->second.data(), n);
    out[n] = '\0';
    return true;
}

}  // namespace applogic
