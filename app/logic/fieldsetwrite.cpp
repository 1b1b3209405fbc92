/*
 * Stores a chosen field list under the settings keys of the member databases. With names tied to
 * members, the work has two phases: each member's value is first overwritten with the
 * pseudo-fields, then runs of names are appended to it by reading the value back and writing it
 * longer. The overwrite must come first, or names from an earlier choice would remain. Every write
 * passes the same check of key and value.
 */
#include "app/logic/fieldsetwrite.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsKeyChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

std::vector<std::string> SplitAtCommas(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

class FieldSetWriter {
  public:
    FieldSetWriter(uiProfile& profile, uiMessageSink& messages, const char* section)
        : profile_(profile), messages_(messages), section_(section) {}

    // Replaces the stored value; an empty value passes the check too, which is how WriteFieldSet
    // clears what a key held before.
    void Put(const std::string& key, const std::string& value) {
        if (!Safe(key, value))
            return;
        profile_.Write(section_, key.c_str(), value.c_str());
    }
    void Append(const std::string& key, const std::string& names) {
        if (!Safe(key, names))
            return;
        std::string value = ReadProfileText(profile_, section_, key.c_str(), kMaxValue);
        if (!value.empty())
            value += ',';
        value += names;
        profile_.Write(section_, key.c_str(), value.c_str());
    }

  private:
    static constexpr std::size_t kMaxValue = 4096;

    bool Safe(const std::string& key, const std::string& value) {
        if (IsSafeProfileKey(key) && IsSafeProfileValue(value))
            return true;
        // Both texts have just failed the check or stand beside one that did, so their control
        // characters are masked before they are shown.
        ShowMessageF(messages_, kMsgWarning, 0, nullptr, kMsgFieldSetSkipped, section_,
                     Printable(key).c_str(), Printable(value).c_str());
        return false;
    }
    // The text as a message may show it: control characters as "?".
    static std::string Printable(std::string text) {
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = '?';
        return text;
    }

    uiProfile& profile_;
    uiMessageSink& messages_;
    const char* section_;
};

}  // namespace

// An empty key is refused explicitly, because all_of is true for an empty text.
bool IsSafeProfileKey(const std::string& key) {
    return !key.empty() &&
           std::all_of(key.begin(), key.end(), [](char c) { return IsKeyChar((unsigned char)c); });
}

bool IsSafeProfileValue(const std::string& value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F || c == '[' || c == ']';
    });
}

void WriteFieldSet(uiProfile& profile, uiMessageSink& messages, const char* section,
                   const char* text, const std::vector<std::string>& memberKeys) {
    FieldSetWriter writer(profile, messages, section);
    std::string all = text ? text : "";
    if (all.find(':') == std::string::npos) {
        for (const std::string& key : memberKeys)
            writer.Put(key, all);
        return;
    }
    // The pseudo-fields of the session ("*H", "*M") carry no member; they
    // start every member's value.
    std::vector<std::string> items = SplitAtCommas(all);
    // "*H" goes before "*M" whatever their order in the text.
    std::string prefix;
    for (const char* pseudo : {"*H", "*M"})
        if (std::find(items.begin(), items.end(), pseudo) != items.end())
            prefix += (prefix.empty() ? "" : ",") + std::string(pseudo);
    for (const std::string& key : memberKeys)
        writer.Put(key, prefix);

    // With keys K1 and K2, "*H,AU:K1,TI:K1,PY:K2,AB" first stores "*H" under both. The runs
    // "AU,TI", "PY" and "AB" follow, leaving "*H,AU,TI,AB" under K1 and "*H,PY,AB" under K2.
    std::string runKey, runNames;
    bool runOpen = false;
    auto flush = [&] {
        if (!runOpen)
            return;
        if (runKey.empty()) {
            for (const std::string& key : memberKeys)
                writer.Append(key, runNames);
        } else {
            writer.Append(runKey, runNames);
        }
        runOpen = false;
        runNames.clear();
    };
    for (const std::string& item : items) {
        if (item == "*H" || item == "*M")
            continue;
        std::size_t colon = item.find(':');
        std::string name = item.substr(0, colon);
        // The item is split at its first colon. "AU:" yields an empty key and so counts as common
        // to all members, like "AU".
        std::string key = colon == std::string::npos ? "" : item.substr(colon + 1);
        // A change of key closes the run, so names reach a value in list order and a run costs one
        // append per key.
        if (runOpen && key != runKey)
            flush();
        if (!runOpen) {
            runKey = key;
            runOpen = true;
        } else {
            runNames += ',';
        }
        runNames += name;
    }
    // The loop flushes only when the key changes, so the last run is still open here.
    flush();
}
