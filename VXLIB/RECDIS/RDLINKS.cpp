// Hotlinks, graphics and selected text in the records display: where a
// click on a reference lands, the graphic references met while the text is
// made (shown as graphics, or collected for output), and the selected text
// turned into a search statement.
//
// A hotlink run is a text run whose app type (less cTD_PROMPT_HIT for a
// hotlink that is also a hit) is the hotlink kind 1-6; its data is the whole
// link as the record holds it.
#include <string>

#include "VXLIB/RECDIS/RDGRAPH.h"
#include "VXLIB/RECDIS/RDRECDIS.h"
#include "core/runtime/error.h"
#include "wrap/field.h"

namespace {

// The run's app type without the hit offset.
unsigned OwnType(const tdRun& run) {
    return run.appType >= cTD_PROMPT_HIT ? run.appType - cTD_PROMPT_HIT : run.appType;
}

// The hotlink kind of a run (1-6), 0 for other runs.
unsigned HotlinkKind(const tdRun* run) {
    if (!run || run->kind != cTD_RUN_TEXT)
        return 0;
    const unsigned kind = OwnType(*run);
    return kind >= 1 && kind <= 6 ? kind : 0;
}

// Whether a is a later place than b in the same record.
bool LaterPlace(const rdParagraphInfo& a, const rdParagraphInfo& b) {
    return a.field > b.field || (a.field == b.field && a.subposition > b.subposition);
}

}  // namespace

// ---- the graphic reference list --------------------------------------------------------------

rdGraphicRefList& rdGraphicRefList::operator=(const rdGraphicRefList& other) {
    if (this == &other)
        return *this;
    std::vector<std::unique_ptr<rdGraphicRef>> copies;
    for (const auto& ref : other.refs_)
        copies.emplace_back(new rdGraphicRef(*ref));
    refs_.swap(copies);
    return *this;
}

void rdGraphicRefList::Insert(unsigned index, rdGraphicRef* ref) {
    if (index > refs_.size())
        index = static_cast<unsigned>(refs_.size());
    refs_.emplace(refs_.begin() + index, ref);
}

rdGraphicRef* rdGraphicRefList::Get() {
    if (refs_.empty())
        return nullptr;
    rdGraphicRef* first = refs_.front().release();
    refs_.erase(refs_.begin());
    return first;
}

void rdGraphicRefList::Remove(unsigned index) {
    if (index < refs_.size())
        refs_.erase(refs_.begin() + index);
}

// ---- references met while the text is made -----------------------------------------------------

void rdRecordsDisplay::DoHotlink(unsigned, const char*, unsigned) {}

tdGraphic* rdRecordsDisplay::CreateGraphic(unsigned, const char*, unsigned) {
    return nullptr;
}

void rdRecordsDisplay::InsertingHotlink(const tdTextElement& element) {
    if (element.type != tdTextElement::GRAPHICREF)
        return;
    if (options && options->GetEmbeddedGraphics()) {
        if (tdGraphic* graphic = CreateGraphic(1, element.data, element.dataLength))
            InsertGraphic(graphic);
        return;
    }
    if (!graphic_list_)
        return;
    CollectGraphicRef(new rdGraphicRef(
        prString(element.data ? element.data : "", static_cast<int>(element.dataLength)), next));
}

void rdRecordsDisplay::CollectGraphicRef(rdGraphicRef* ref) {
    rdGraphicRefList& list = *graphic_list_;
    const rdParagraphInfo& place = ref->info;
    // Backwards over the list's part for this record: the same text met
    // later goes, the same text met here or earlier keeps its place.
    long stop = -1;
    for (long i = static_cast<long>(list.Count()) - 1; i >= 0; --i) {
        const rdGraphicRef& other = list[static_cast<unsigned>(i)];
        if (other.info.record < place.record) {
            stop = i;
            break;
        }
        if (other.info.record != place.record || other.text != ref->text)
            continue;
        if (!LaterPlace(other.info, place)) {
            delete ref;
            return;
        }
        list.Remove(static_cast<unsigned>(i));
    }
    for (unsigned i = static_cast<unsigned>(stop + 1); i < list.Count(); ++i) {
        const rdParagraphInfo& other = list[i].info;
        if (other.record > place.record ||
            (other.record == place.record && LaterPlace(other, place))) {
            list.Insert(i, ref);
            return;
        }
    }
    list.Append(ref);
}

// ---- cursors and the mouse
// ------------------------------------------------------------------------

void rdRecordsDisplay::SetCursor(unsigned type, tdCursor* cursor) {
    if (type == cCURSOR_HOTLINK)
        hotlink_cursor_.reset(cursor);
    else if (type == cCURSOR_MARKER)
        marker_cursor_.reset(cursor);
    else if (type < cCURSOR_HOTLINK)
        tdMarkedTextDisplay::SetCursor(type, cursor);
    else
        SBadEnd("records display: cursor type %u", type);
}

void rdRecordsDisplay::MouseMove(prPoint p, unsigned keys) {
    in_marker_margin_ = p.x < MarkerColumnRight();
    tdMarkedTextDisplay::MouseMove(p, keys);
}

int rdRecordsDisplay::MouseMoveAction(tdOffset offset, int) {
    const tdRun* run = GetBuffer().RunAt(offset);
    if (in_marker_margin_ || (run && run->kind == cTD_RUN_DRAWN && run->appType == cAPP_MARKER)) {
        GetDevice().SetCursor(marker_cursor_.get());
        return 1;
    }
    if (HotlinkKind(run)) {
        GetDevice().SetCursor(hotlink_cursor_.get());
        return 1;
    }
    return 0;
}

int rdRecordsDisplay::MouseButtonDownAction(tdOffset offset, int where) {
    const tdRun* run = GetBuffer().RunAt(offset);
    if (in_marker_margin_ || (run && run->kind == cTD_RUN_DRAWN && run->appType == cAPP_MARKER)) {
        ToggleMark(offset);
        return 1;
    }
    if (where == cWHERE_NONE || where == cWHERE_END)
        return 0;
    const unsigned kind = HotlinkKind(run);
    if (!kind)
        return 0;
    // The link's data whole, however long the record made it: a copy, as
    // following it may change the text.
    const std::string data = run->data;
    DoHotlink(kind, data.data(), static_cast<unsigned>(data.size()));
    return 1;
}

int rdRecordsDisplay::GetDataType(tdOffset offset, int& text, unsigned& appType) const {
    return Buffer().GetRunType(offset, text, appType);
}

// ---- the selection as a search statement
// -----------------------------------------------------------

void rdRecordsDisplay::GetLateralText(tdASCIIDevice& device) {
    if (!HasSelection())
        return;
    std::unique_ptr<tdTextBuffer> copy = GetSelectedText();
    if (!copy)
        return;
    int phrases = 0;
    for (tdParagraphRef p = copy->FirstPara(); p; p = copy->NextPara(p)) {
        const auto* info = dynamic_cast<const rdParagraphInfo*>(copy->GetInfo(p));
        const std::string& text = copy->ParaText(p);
        std::string phrase;
        const tdFont* font = nullptr;
        int charSet = cTD_CHARSET_ISO8859_1;
        auto flush = [&] {
            while (!phrase.empty() && (phrase.back() == ' ' || phrase.back() == '\t'))
                phrase.pop_back();
            if (!phrase.empty())
                WritePhrase(device, phrase, font, charSet, info, phrases++);
            phrase.clear();
        };
        for (const tdRun& run : copy->ParaRuns(p)) {
            if (run.kind == cTD_RUN_TAB && OwnType(run) == cAPP_LABEL) {
                flush();
                continue;
            }
            if (run.kind != cTD_RUN_TEXT || OwnType(run) >= cAPP_TITLE ||
                (run.flags & cTD_RUNFLAG_DECORATION))
                continue;
            // The statement has no escape inside quotes: quotation marks
            // of the text are left out so that the phrase stays whole.
            for (unsigned i = 0; i < run.length; ++i)
                if (text[run.start + i] != '"')
                    phrase += text[run.start + i];
            font = &copy->GetFont(run.font);
            charSet = run.charSet;
        }
        flush();
    }
}

void rdRecordsDisplay::WritePhrase(tdASCIIDevice& device, const std::string& phrase,
                                   const tdFont* font, int charSet, const rdParagraphInfo* info,
                                   int earlier) {
    std::string out = earlier ? "; \"" : "\"";
    out += phrase;
    out += '"';
    if (info && info->name[0] && info->name[0] != '#' && recordset) {
        core_Database* database = recordset->GetDatabase(info->databaseIndex);
        if (database) {
            core_FieldTable table(database);
            if (table.Lookup(prString(info->name), 0) > 0 && table.Skipto(0u).IsSearchable()) {
                out += " in ";
                out += info->name;
            }
        }
    }
    device.Write(out.data(), static_cast<unsigned>(out.size()), font, charSet);
}
