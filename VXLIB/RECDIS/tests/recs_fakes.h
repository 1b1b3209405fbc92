// Small stand-ins for the record set, databases and tables of contents the
// records display reads, and the shared fixture of its tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "VXLIB/RECDIS/RDPARA.h"
#include "VXLIB/RECDIS/RDRECDIS.h"
#include "VXLIB/RECDIS/RDSERVIC.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/error.h"
#include "core/runtime/testreset.h"
#include "prim/pralloc.h"

namespace recs_test {

// Fixture: clean core error state, and every primitives block returned.
class RecsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetProcessStateForTests();
        live_ = prAllocLiveBlocks();
    }
    void TearDown() override {
        EXPECT_EQ(live_, prAllocLiveBlocks()) << "primitive blocks leaked";
        ResetProcessStateForTests();
    }
    long live_ = 0;
};

class FakeEntry : public rdTOCEntry {
  public:
    FakeEntry(std::string span, unsigned rank, int type)
        : span_(std::move(span)), rank_(rank), type_(type) {}
    rdTOCEntry* NewCopy() const override { return new FakeEntry(*this); }
    const char* GetFieldSpan() const override { return span_.c_str(); }
    unsigned GetRank() const override { return rank_; }
    int GetType() const override { return type_; }

  private:
    std::string span_;
    unsigned rank_;
    int type_;
};

// A table of contents as a tree: each entry names its parent by span. The
// hierarchy text of an entry is its path from the top, each part the text
// given for the entry (the argument asked for is recorded).
class FakeToc : public rdTableOfContents {
  public:
    struct Node {
        FakeEntry entry;
        std::string parent;  // span of the parent; empty at the top
        std::string text;
    };
    void Add(const std::string& span, unsigned rank, const std::string& parent,
             const std::string& text = "") {
        nodes_.insert_or_assign(span,
                                Node{FakeEntry(span, rank, 1), parent, text.empty() ? span : text});
    }
    int Skipto(const rdTOCEntry& entry) override {
        auto it = nodes_.find(entry.GetFieldSpan());
        if (it == nodes_.end())
            return 0;
        current_ = it->first;
        return 1;
    }
    const rdTOCEntry* Parent() override {
        auto it = nodes_.find(current_);
        if (it == nodes_.end() || it->second.parent.empty())
            return nullptr;
        current_ = it->second.parent;
        return &nodes_.at(current_).entry;
    }
    const char* GetIntraHierarchy(const char* argument) override {
        last_argument = argument ? argument : "(null)";
        std::vector<std::string> parts;
        for (auto it = nodes_.find(current_); it != nodes_.end() && named;
             it = nodes_.find(it->second.parent))
            parts.insert(parts.begin(), it->second.text);
        run_.clear();
        for (const auto& p : parts)
            run_ += p + '\0';
        run_ += '\0';
        return run_.data();
    }
    std::string last_argument;
    // False: the database names no levels, and every path is empty.
    bool named = true;

  private:
    std::map<std::string, Node> nodes_;
    std::string current_;
    std::string run_;
};

class FakeDatabase : public rdDatabase {
  public:
    core_Config& GetDatabaseInfo() override { return info; }
    rdTOCEntry* NewTOCEntry() override { return new FakeEntry("", 0, 0); }
    // Levels of the table of contents: one 172-byte record per flag, after
    // a record of another kind; flag non-zero makes a status level.
    void SetLevels(const std::vector<int>& statusFlags) {
        std::vector<uint32_t> words(43 * (statusFlags.size() + 1), 0);
        words[1] = 7;  // a record before level 1
        for (size_t i = 0; i < statusFlags.size(); ++i) {
            words[43 * (i + 1) + 1] = i == 0 ? 2 : 3;
            words[43 * (i + 1) + 2] = (uint32_t)statusFlags[i];
        }
        info.StoreItem(CFG_D51_TOC_INFO, words.data(), (unsigned)(words.size() * 4));
    }
    core_Config info;
};

// A record set over fake databases: entries by (database index, record
// number, name) and marks by (database index, record number, name, level).
class FakeRecordSet : public rdRecordSet {
  public:
    unsigned long GetCount() override { return count; }
    rdDatabase* GetDatabase(unsigned index) override {
        if (index == cFIRST_DATABASE)
            index = 0;
        return index < databases.size() ? databases[index] : nullptr;
    }
    void PositionAtRecord(unsigned long record) override {
        calls.push_back("record " +
                        (record == cNO_RECORD ? std::string("-1") : std::to_string(record)));
        current_record = record;
    }
    int PositionAtField(unsigned index) override {
        calls.push_back("field " + std::to_string(index));
        current_field = index;
        return 1;
    }
    const rdTOCEntry* GetTOCEntry() override {
        auto it = positioned_entries.find({current_record, current_field});
        return it == positioned_entries.end() ? nullptr : &it->second;
    }
    const rdTOCEntry* GetTOCEntry(unsigned db, unsigned long number, const char* name) override {
        auto it = entries.find({db, number, name ? name : ""});
        return it == entries.end() ? nullptr : &it->second;
    }
    MarkStatus IsMarked(unsigned db, unsigned long number, const char* name,
                        unsigned level) override {
        auto it = marks.find({db, number, name ? name : "", name ? level : 0});
        return it == marks.end() ? Unmarked : it->second;
    }

    unsigned long count = 0;
    std::vector<rdDatabase*> databases;
    std::map<std::tuple<unsigned, unsigned long, std::string>, FakeEntry> entries;
    std::map<std::pair<unsigned long, unsigned>, FakeEntry> positioned_entries;
    std::map<std::tuple<unsigned, unsigned long, std::string, unsigned>, MarkStatus> marks;
    std::vector<std::string> calls;
    unsigned long current_record = cNO_RECORD;
    unsigned current_field = 0;
};

// A paragraph's information in one line.
inline rdParagraphInfo Para(unsigned long record, unsigned field, const char* name,
                            unsigned long recordNumber = 0, int flags = cRD_FIELD_TEXT,
                            unsigned dbIndex = 0) {
    rdParagraphInfo p;
    p.record = record;
    p.field = field;
    p.SetName(name);
    p.recordNumber = recordNumber;
    p.fieldflags = flags;
    p.databaseIndex = dbIndex;
    return p;
}

// A records display whose text is a script of paragraphs (text and
// information; an info with record HIGHVAL leaves the paragraph without
// any), all made on the first request.
class ScriptDisplay : public rdRecordsDisplay {
  public:
    ScriptDisplay(tdDevice& device, const tdFont& font) : rdRecordsDisplay(device, font) {}
    ~ScriptDisplay() override { toc = nullptr; }  // the test owns the fake

    void Show(rdRecordSet* set, rdTableOfContents* contents, rdOptions* opts) {
        services = set;
        toc = contents;
        options = opts;
    }
    void Add(const std::string& text, const rdParagraphInfo& info) {
        script_.push_back({text, info});
    }
    int MoreTextAtEnd() override { return !made_ && !script_.empty(); }
    void GetTextAtEnd() override {
        made_ = 1;
        for (const auto& [text, info] : script_) {
            if (info.record != HIGHVAL)
                GetBuffer().SetInfo(GetBuffer().LastPara(), info);
            std::string line = text + "\n";
            InsertText(line.data(), (unsigned)line.size(), 0);
        }
    }
    // The start of the n-th paragraph.
    tdOffset ParaOffset(unsigned n) {
        tdParagraphRef p = GetBuffer().FirstPara();
        while (n-- && p)
            p = GetBuffer().NextPara(p);
        return GetBuffer().ParaStart(p);
    }

  private:
    std::vector<std::pair<std::string, rdParagraphInfo>> script_;
    int made_ = 0;
};

}  // namespace recs_test
