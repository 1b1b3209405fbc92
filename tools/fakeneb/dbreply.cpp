// The fake server's answers about open databases: open and close, the
// database information and tags, index steps and scroll windows, searches,
// record pages and hits.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/fakeneb/responder.h"

namespace fakeneb {

namespace {

bool Digits(const std::string& s) {
    if (s.empty() || s.size() > 10)
        return false;
    for (size_t i = s[0] == '-' ? 1 : 0; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return s != "-";
}

void AddItem(Record& record, const std::string* value) {
    if (value == nullptr)
        record.NoValue2();
    else if (Digits(*value))
        record.Num(std::strtoll(value->c_str(), nullptr, 10));
    else
        record.Text(*value);
}

int IntOf(const std::string* value, int fallback = 0) {
    return value != nullptr ? std::atoi(value->c_str()) : fallback;
}

std::string TextOf(const std::string* value) {
    return value != nullptr ? *value : "";
}

// Both forms of an info keyword: the client may write either.
bool Is(const std::string& asked, const char* shortForm, const char* longForm) {
    return asked == shortForm || asked == longForm;
}

std::vector<Output> Messages(const Header& header, const std::vector<Record>& records,
                             const ReplyOptions& options = {}) {
    std::vector<Output> out;
    for (Bytes& m : EncodeReply(header.type, header.id, records, options))
        out.push_back(Output{std::move(m)});
    return out;
}

// The first entry whose key is not below the term.
size_t LowerBound(const std::vector<IndexEntry>& entries, const std::string& term) {
    auto it =
        std::lower_bound(entries.begin(), entries.end(), term,
                         [](const IndexEntry& e, const std::string& t) { return e.collate < t; });
    return static_cast<size_t>(it - entries.begin());
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>* Responder::DbItems(int handle) const {
    if (handle < 1 || handle > static_cast<int>(script_.databases.size()))
        return nullptr;
    return &script_.databases[static_cast<size_t>(handle - 1)];
}

const FakeDatabase* Responder::Content(int handle) const {
    const auto* items = DbItems(handle);
    if (items == nullptr)
        return nullptr;
    for (const auto& item : *items) {
        if (item.first != "DBID")
            continue;
        auto it = script_.content.find(item.second);
        return it != script_.content.end() ? &it->second : nullptr;
    }
    return nullptr;
}

std::vector<Output> Responder::IndexStep(const Header& header, const Body& body) {
    const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
    if (db == nullptr)
        return ErrorNotice(header, 12, "no index");
    const auto& entries =
        db->Entries(TextOf(body.Find({"FLDABBREV", "FA"})), TextOf(body.Find({"PATTERN", "PT"})));
    const std::string position = TextOf(body.Find({"POSITION", "PO"}));
    const bool backward = TextOf(body.Find({"DIRECTION", "DC"})) == "P";
    const size_t page = static_cast<size_t>(script_.pageSize);
    size_t from = 0, to = 0;
    bool more = false;
    if (position == "F") {
        to = std::min(page, entries.size());
        more = to < entries.size();
    } else if (position == "L") {
        to = entries.size();
        from = to > page ? to - page : 0;
        more = from > 0;
    } else {
        size_t at = LowerBound(entries, TextOf(body.Find({"TERM", "TM"})));
        if (backward) {
            to = at;
            from = to > page ? to - page : 0;
            more = from > 0;
        } else {
            from = at;
            to = std::min(at + page, entries.size());
            more = to < entries.size();
        }
    }
    std::vector<Record> records;
    for (size_t i = from; i < to; ++i) {
        const IndexEntry& e = entries[i];
        Record r;
        for (const std::string& want : body.info) {
            if (Is(want, "TM", "TERM"))
                r.Text(e.term);
            else if (Is(want, "FA", "FLDABBREV"))
                r.Text(e.field);
            else if (Is(want, "CO", "COLLATE"))
                r.Text(e.collate);
            else if (Is(want, "NH", "NHITS"))
                r.Num(e.hits);
            else if (Is(want, "NR", "NRECS"))
                r.Num(e.records);
            else
                r.Text("");
        }
        records.push_back(r);
    }
    ReplyOptions options;
    if (more)
        options.lastFlags = 0x10;
    return Messages(header, records, options);
}

std::vector<Output> Responder::MapTerms(const Header& header, const Body& body) {
    const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
    if (db == nullptr)
        return ErrorNotice(header, 12, "no index");
    const auto& entries =
        db->Entries(TextOf(body.Find({"INDEX", "IX"})), TextOf(body.Find({"PATTERNS", "PT"})));
    size_t range = static_cast<size_t>(IntOf(body.Find({"RANGE", "RA"}), 100));
    size_t n = std::min(range, entries.size());
    std::vector<Record> records;
    for (size_t i = 0; i < n; ++i) {
        const IndexEntry& e = entries[i * entries.size() / n];
        records.push_back(Record().Text(e.term).Text(e.collate));
    }
    return Messages(header, records);
}

std::vector<Output> Responder::DatabaseReply(const Header& header, const Body& body,
                                             Connection& connection, bool* handled) {
    (void)connection;
    *handled = true;
    switch (header.type) {
        case 263: {  // open
            const std::string id = TextOf(body.Find({"DBID", "DI"}));
            for (size_t i = 0; i < script_.databases.size(); ++i)
                for (const auto& item : script_.databases[i])
                    if (item.first == "DBID" && item.second == id)
                        return Messages(header, {Record().Num(static_cast<int>(i + 1))});
            return ErrorNotice(header, 12, "no such database");
        }
        case 264:  // close
            return Messages(header, {});
        case 265: {  // information
            const auto* items = DbItems(IntOf(body.Find({"DBHANDLE", "DH"})));
            if (items == nullptr)
                return ErrorNotice(header, 12, "database not open");
            Record r;
            for (const std::string& want : body.info) {
                const std::string* value = nullptr;
                for (const auto& item : *items)
                    if (item.first == want)
                        value = &item.second;
                AddItem(r, value);
            }
            return Messages(header, {r});
        }
        case 10100: {  // tags
            const FakeDatabase* db = Content(IntOf(body.Find({"DBHANDLE", "DH"})));
            std::vector<Record> records;
            if (db != nullptr)
                for (const auto& tag : db->tags)
                    records.push_back(Record().Text(tag.first).Text(tag.second));
            ReplyOptions options;
            options.splitRecords = true;
            return Messages(header, records, options);
        }
        case 270:
            return IndexStep(header, body);
        case 271:
            return MapTerms(header, body);
        default:
            *handled = false;
            return {};
    }
}

}  // namespace fakeneb
