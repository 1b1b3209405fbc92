/*
 * Builds the directory data of a volume in memory, in two forms. One is a tag-file text that names
 * the files, together with a disc list of fixed-size records; the other is a feature file that
 * holds the codes and items itself. DiscList passes each entry through DiscRecord, so one bad
 * entry throws and no list results.
 */
#include "tools/volbuild/dirfiles.h"

#include <cstring>

#include "core/runtime/cfgitems.h"

namespace volbuild {

namespace {
bool IsCodeChar(unsigned char c) {
    return IsAsciiDigit(c) || IsAsciiLetter(c);
}
}  // namespace

Bytes DiscRecord(const DiscEntry& e) {
    if (e.code.size() != 4 && e.code.size() != 8)
        throw BuildError("disc list: code must have 4 or 8 characters: '" + e.code + "'");
    for (unsigned char c : e.code)
        if (!IsCodeChar(c))
            throw BuildError("disc list: code must be letters or digits: '" + e.code + "'");
    if (e.title.size() > 38)
        throw BuildError("disc list: title longer than 38 characters");
    if (e.secondText.size() > 36)
        throw BuildError("disc list: second text longer than 36 characters");
    // Bytes 8 to 19 keep the zeros set here; the code, lengths and texts below overwrite the rest.
    Bytes r(kDiscRecordSize, 0);
    std::memcpy(r.data(), e.code.data(), 4);
    if (e.code.size() == 8)
        std::memcpy(r.data() + 4, e.code.data() + 4, 4);
    else
        std::memset(r.data() + 4, ' ', 4);
    r[20] = static_cast<uint8_t>(e.title.size());
    r[21] = static_cast<uint8_t>(e.secondText.size());
    // Blanks fill both text fields, bytes 22 to 95, before the copies. "Demo database" stores
    // length 13 and leaves 25 blanks after it. The length checks above keep each copy inside its
    // field.
    std::memset(r.data() + 22, ' ', 38 + 36);
    std::memcpy(r.data() + 22, e.title.data(), e.title.size());
    std::memcpy(r.data() + 60, e.secondText.data(), e.secondText.size());
    return r;
}

Bytes DiscList(const std::vector<DiscEntry>& entries) {
    Bytes out;
    for (const auto& e : entries)
        PutBytes(out, DiscRecord(e));
    Bytes end(kDiscRecordSize, 0);
    // No entry can be mistaken for this end mark, because a code starts with a letter or digit. An
    // empty list still gets it.
    end[0] = 0xFF;
    PutBytes(out, end);
    return out;
}

std::string DirectoryFileText(const std::vector<DirectoryDatabase>& dbs,
                              const std::vector<std::pair<std::string, std::string>>& discFiles,
                              const std::string& discListName) {
    TagFileWriter w;
    w.Comment("Volume directory");
    w.Item("DISC.DBL", discListName);
    for (const auto& [ext, name] : discFiles)
        w.Item("DISC." + ext, name);
    for (const auto& db : dbs) {
        for (const auto& [ext, name] : db.files)
            w.Item(db.code + "." + ext, name);
        // Only settings are checked, since file names are expected to hold a full stop.
        for (const auto& [tag, value] : db.settings) {
            if (value.find('.') != std::string::npos)
                throw BuildError("directory: setting " + db.code + "." + tag +
                                 " holds a full stop and would read as a file name");
            w.Item(db.code + "." + tag, value);
        }
    }
    return w.Text();
}

FeatureFile DiscVff(const std::vector<VffDatabase>& dbs) {
    FeatureFile f;
    Bytes codes;
    for (const auto& db : dbs) {
        PutText(codes, db.code);
        codes.push_back(0);
        // The tag comes first here, the reverse of CODE.TAG in the directory text.
        for (const auto& [tag, value] : db.items)
            f.Set(tag + "." + db.code, value);
    }
    // Stored after the loop, once the list is complete: DEMO and MINA give "DEMO", NUL, "MINA",
    // NUL.
    f.Set(CFG_62_VFF_CODES, codes);
    return f;
}

}  // namespace volbuild
