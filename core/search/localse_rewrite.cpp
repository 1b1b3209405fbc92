// The phrase rewrite of SetSearch: a phrase in which a word follows itself
// ("duran duran band") cannot be found by word distances alone (both words
// would match one place), so such phrases are rewritten into operators:
//
//   pieces   consecutive words; a word followed by the same word ends the
//            piece before it and becomes a piece of its own:
//              OR(WSEQ(1,"W","W"),"W-W*")   (three times: "W-W-W*"; further
//                                            repetitions are skipped)
//            a single word is "W", several words PHRASE("W1 W2 ...")
//   result   the pieces combined from the last: SNEAR(last,previous), then
//            SNEAR(that,the one before) ... back to the first.
//
// Phrases without a repetition stay as they are.
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/util.h"
#include "core/search/localse.h"

namespace {

constexpr u32 kCategory = 9;

std::vector<std::string> Words(const std::string& phrase) {
    std::vector<std::string> words;
    std::string w;
    for (char ch : phrase + " ") {
        if (ch == ' ') {
            if (!w.empty())
                words.push_back(w);
            w.clear();
        } else {
            w += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
        }
    }
    return words;
}

std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// The rewrite of one phrase's text, or "" when it has no repeated word.
std::string RewritePhrase(const std::string& text) {
    const std::vector<std::string> words = Words(text);
    std::vector<std::string> pieces;
    std::vector<std::string> run;
    bool repeated = false;
    auto endRun = [&] {
        if (run.size() == 1) {
            pieces.push_back(Quoted(run[0]));
        } else if (run.size() > 1) {
            std::string joined;
            for (const std::string& w : run)
                joined += (joined.empty() ? "" : " ") + w;
            pieces.push_back("PHRASE(" + Quoted(joined) + ")");
        }
        run.clear();
    };
    for (size_t i = 0; i < words.size();) {
        if (i + 1 < words.size() && words[i + 1] == words[i]) {
            repeated = true;
            endRun();
            const std::string& w = words[i];
            const bool three = i + 2 < words.size() && words[i + 2] == w;
            pieces.push_back("OR(WSEQ(1," + Quoted(w) + "," + Quoted(w) + ")," +
                             Quoted(w + "-" + w + (three ? "-" + w : "") + "*") + ")");
            size_t j = i;
            while (j < words.size() && words[j] == w)
                ++j;
            i = j;
            continue;
        }
        run.push_back(words[i]);
        ++i;
    }
    endRun();
    if (!repeated || pieces.empty())
        return "";
    std::string out = pieces.back();
    for (size_t k = pieces.size() - 1; k-- > 0;)
        out = "SNEAR(" + out + "," + pieces[k] + ")";
    return out;
}

}  // namespace

mmHandle LocalSERewriteTerms(const char* statement) {
    std::string text = statement ? statement : "";
    bool changed = false;
    size_t at = 0;
    while ((at = text.find("PHRASE(\"", at)) != std::string::npos) {
        const size_t begin = at + 8;
        const size_t close = text.find("\")", begin);
        if (close == std::string::npos)
            break;
        const std::string rewritten = RewritePhrase(text.substr(begin, close - begin));
        if (rewritten.empty()) {
            at = close + 2;
            continue;
        }
        text.replace(at, close + 2 - at, rewritten);
        at += rewritten.size();
        changed = true;
    }
    if (!changed)
        return nullptr;
    mmHandle h = mmAlloc(static_cast<u32>(text.size() + 1), MM_SINGLE, kCategory, 0);
    std::memcpy(h, text.c_str(), text.size() + 1);
    return h;
}
