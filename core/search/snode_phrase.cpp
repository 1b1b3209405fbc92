// The phrase node (PHRASE("...")): no evaluation of its own. The phrase is
// broken into words by the word definition of each field searched, engine
// form of word-distance operators is written over the words, and the node
// tree of that text takes the phrase's place.
//
// The text of one field's words (k words, s of them stop words,
// m = k - s - 1):
//   one word           "W"
//   all stop words, m = 0, or "CORE.PhraseSearchNewStyle" = 1
//                      WNEAR(1,"W1","W2",...)
//   otherwise          m nested operators of distances m ... 1, a stop word
//                      kept inside the innermost open one:
//                      a b c -> WNEAR(2,WNEAR(1,"A","B"),"C")
// Under a field limit a free-text field's text is written IN(text,"FIELD")
// and the whole tree is built under the limit; several fields' texts are
// joined by OR. A phrase with no word in any field is
// searched as one term.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/dbfiles/btree.h"
#include "core/dbfiles/fieldtable.h"
#include "core/dbfiles/worddef.h"
#include "core/runtime/array.h"
#include "core/runtime/cfgitems.h"
#include "core/runtime/ctenv.h"
#include "core/runtime/error.h"
#include "core/runtime/util.h"
#include "core/runtime/wordbreak.h"
#include "core/search/sestate.h"
#include "core/search/snode.h"

namespace {

constexpr u32 kTreeCategory = 6;
constexpr u32 kStopwordSize = 96;
constexpr u32 kLeastMemory = 6144;

std::string gLastText;

struct Token {
    std::string text;
    bool stop;
};

bool IsStopword(LocalSEState_t* c, const std::string& word) {
    if (!c->stopwords)
        return false;
    StndBtreeObject_t* list = c->stopwords;
    list->Activate(list);
    BtreeEntry_t entry{};
    const bool found =
        list->Lookup(list, word.c_str(), static_cast<u32>(word.size()), nullptr, &entry) == 1 &&
        entry.key && word == entry.key;
    list->DeActivate(list);
    return found;
}

// The words of the phrase under the current field's word definition.
std::vector<Token> Decompose(LocalSEState_t* c, const WordDefHeader_t* header,
                             const std::string& phrase) {
    std::vector<Token> tokens;
    Array_t words;
    ArrayPtrCreate(&words, sizeof(CTEWord_t), nullptr, 0);
    const u32 n = CTEDecomposePhrase(c->config, nullptr, header, 0, 0, phrase.data(),
                                     static_cast<u32>(phrase.size()), &words, nullptr);
    if (LastErrorCode() == ERR_WORD_RULES_DAMAGED)
        ClearError();
    ArrayActivate(&words);
    for (u32 i = 0; i < n; ++i) {
        CTEWord_t w{};
        ArrayGet(&words, i, &w);
        if (w.kind != WB_WORD)
            continue;
        char trimmed[kStopwordSize + 1];
        ut_strtrimcpy(trimmed, sizeof trimmed, w.text, static_cast<u32>(std::strlen(w.text)));
        ut_ucase_ascii(trimmed);
        if (trimmed[0])
            tokens.push_back({trimmed, IsStopword(c, trimmed)});
    }
    ArrayDeActivate(&words);
    ArrayDestroy(&words, 0);
    return tokens;
}

// What of a field's word definition breaking a phrase reads, by content:
// the first character set's name and its first language's end and break
// marks, sentence ends and word separators. Fields whose definitions agree
// in these break a phrase alike (most fields of a database share one
// definition), so that the phrase is broken once for all of them: making
// the breaker's definition costs far more than a short phrase's search.
std::string BreakingKey(const WordDefHeader_t* header) {
    std::string key;
    if (!header->charsets || header->charsetCount == 0)
        return key;
    const WordDefCharset_t& charset = header->charsets[0];
    key += 'C';
    key.append(charset.name, strnlen(charset.name, sizeof charset.name));
    if (!charset.languages || charset.languageCount == 0)
        return key;
    const WordDefLanguage_t& language = charset.languages[0];
    // Each value as its presence, its length and its bytes.
    auto value = [&key](const char* text, u32 length) {
        key += text ? 'V' : 'N';
        const u32 n = text ? length : 0;
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
        if (text)
            key.append(text, n);
    };
    const u32 ends = std::min(language.endMarkCount, WORDDEF_MAX_MARKS);
    const u32 breaks = std::min(language.breakMarkCount, WORDDEF_MAX_MARKS);
    key += 'L';
    key.append(reinterpret_cast<const char*>(&ends), sizeof ends);
    key.append(reinterpret_cast<const char*>(&breaks), sizeof breaks);
    for (u32 i = 0; i < ends; ++i)
        value(language.endMarks[i], language.endMarkLengths[i]);
    for (u32 i = 0; i < breaks; ++i)
        value(language.breakMarks[i], language.breakMarkLengths[i]);
    value(language.sentenceEnds, language.sentenceEndsLength);
    value(language.wordSeparators, language.wordSeparatorsLength);
    return key;
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string VariantText(const std::vector<Token>& tokens, bool newStyle) {
    const size_t k = tokens.size();
    if (k == 1)
        return Quoted(tokens[0].text);
    size_t stops = 0;
    for (const Token& t : tokens)
        stops += t.stop;
    const size_t m = stops + 1 >= k ? 0 : k - stops - 1;
    std::string out;
    if (stops == k || m == 0 || newStyle) {
        out = "WNEAR(1,";
        for (size_t i = 0; i < k; ++i)
            out += (i ? "," : "") + Quoted(tokens[i].text);
        return out + ")";
    }
    for (size_t d = m; d >= 1; --d)
        out += "WNEAR(" + std::to_string(d) + ",";
    size_t open = m;
    for (size_t i = 0; i < k; ++i) {
        out += Quoted(tokens[i].text);
        if (i == 0) {
            out += ",";
        } else if (i + 1 < k) {
            if (tokens[i].stop || open == 1) {
                out += ",";
            } else {
                out += "),";
                --open;
            }
        } else {
            out += ")";
        }
    }
    return out;
}

// The names of the fields searched: the limit's, else "L24", else the
// free-text field "*F", else "CORE.DefaultSearchField", else every field.
std::string SearchedFields(LocalSEState_t* c, const SNodeLimitInfo_t* limit) {
    std::string names = SNodeLimitNames(limit);
    if (!names.empty())
        return names;
    ConfigActivate(c->config);
    const char* l24 = ConfigGetStringValue(c->config, CFG_L24_DEFAULT_FIELDS, nullptr);
    const char* defaults = ConfigGetStringValue(c->config, CFG_CORE_DEFAULT_SEARCH_FIELD, nullptr);
    names = l24 ? l24 : "";
    const std::string fallback = defaults ? defaults : "";
    ConfigDeActivate(c->config);
    if (!names.empty())
        return names;
    c->fields->Activate(c->fields);
    const bool free = c->fields->Lookup(c->fields, "*F", 0) > 0;
    c->fields->DeActivate(c->fields);
    return free ? "*F" : fallback;
}

}  // namespace

mmHandle SNodePhraseCreate(LocalSEState_t* c, void* dictionary, const char* phrase,
                           const SNodeLimitInfo_t* limit, u32 flag, u32 selector) {
    if (mmNBytes(0x301) < kLeastMemory || !c->fields || !phrase)
        return nullptr;
    ConfigActivate(c->config);
    const bool newStyle = ConfigGetNumericValue(c->config, CFG_CORE_PHRASE_NEW_STYLE, 0) == 1;
    ConfigDeActivate(c->config);
    const std::string names = SearchedFields(c, limit);
    std::vector<std::string> variants;
    FieldTableObject_t* fields = c->fields;
    fields->Activate(fields);
    const u32 n = fields->Lookup(fields, names.c_str(), 1);
    std::vector<std::string> shortNames;
    std::vector<u32> types;
    for (u32 i = 0; i < n; ++i) {
        if (const FieldInfo_t* f = fields->Skipto(fields, i)) {
            shortNames.push_back(f->shortName);
            types.push_back(f->indexType);
        }
    }
    // The phrase's words under each word definition met, by BreakingKey.
    std::vector<std::pair<std::string, std::vector<Token>>> broken;
    for (size_t i = 0; i < shortNames.size(); ++i) {
        fields->Lookup(fields, shortNames[i].c_str(), 0);
        fields->Skipto(fields, 0);
        const WordDefHeader_t* header =
            GenericGetFieldWordInfo(fields, static_cast<int>(c->dataTypeSelector));
        if (!header)
            header = GenericGetFieldWordInfo(fields, 1);
        if (!header)
            continue;
        const std::string key = BreakingKey(header);
        auto known = std::find_if(broken.begin(), broken.end(),
                                  [&key](const auto& b) { return b.first == key; });
        if (known == broken.end()) {
            broken.emplace_back(key, Decompose(c, header, phrase));
            known = broken.end() - 1;
        }
        const std::vector<Token>& tokens = known->second;
        if (tokens.empty())
            continue;
        std::string text = VariantText(tokens, newStyle);
        if (limit && limit->rangeCount && types[i] != 2)
            text = "IN(" + text + "," + Quoted(shortNames[i]) + ")";
        // Fields breaking the phrase alike give one text (OR(x,x) would
        // only be collapsed again).
        if (std::find(variants.begin(), variants.end(), text) == variants.end())
            variants.push_back(text);
    }
    fields->DeActivate(fields);
    if (variants.empty()) {
        if (CoreDebug >= 8)
            NativeDebug(
                "\n SNodePhraseCreate - Output  : Phrase search will default to Word search");
        gLastText = Quoted(phrase);
        return SNodeMergeCreate(c, dictionary, phrase, limit, flag, selector);
    }
    std::string text;
    for (size_t i = 0; i + 1 < variants.size(); ++i)
        text += "OR(";
    for (size_t i = 0; i < variants.size(); ++i)
        text += variants[i] + (i == 0                    ? (variants.size() > 1 ? "," : "")
                               : i + 1 < variants.size() ? "),"
                                                         : ")");
    gLastText = text;
    if (CoreDebug >= 8) {
        NativeDebug("\nSNodePhraseCreate:  PHRASE - Input   : %s", phrase);
        NativeDebug("\n SNodePhraseCreate - Output  : %s", text.c_str());
    }
    PNode_t* tree = PNodeCreate(text.c_str(), kTreeCategory);
    if (!tree)
        return SNodeMergeCreate(c, dictionary, phrase, limit, flag, selector);
    SEParseActivate(tree);
    SEParseCollapse(tree);
    // The tree stays under the limit in force: a field with its own index
    // is written without IN, so only the limit keeps the phrase to it.
    // The tree goes once its nodes stand: they keep no part of it to be
    // built again from (snode_probe.h).
    const u32 probes = c->exactOverResult;
    c->exactOverResult = 0;
    mmHandle made = SNodeCreate(c, tree, limit, 0);
    c->exactOverResult = probes;
    SEParseDeActivate(tree);
    SEParseDestroy(tree);
    mmFree(tree);
    return made;
}

const char* SNodePhraseLastTextForTests() {
    return gLastText.c_str();
}
