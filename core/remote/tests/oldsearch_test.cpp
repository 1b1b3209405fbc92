// Rewriting of engine forms for older servers.
#include "core/remote/oldsearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds engine forms through KRTNormalizeSearch and compares the text that comes back with a table
// of expected rewrites. Rewrite supplies a stopword callback that knows just THE and OF, and turns
// a null handle into "<refused>", so accepted and refused forms share one table.
int IsStopword(void*, const char* word) {
    return std::strcmp(word, "THE") == 0 || std::strcmp(word, "OF") == 0;
}

std::string Rewrite(const std::string& form) {
    KRTStopwords stopwords{IsStopword, nullptr};
    mmHandle h = KRTNormalizeSearch(form.c_str(), static_cast<u32>(form.size()), &stopwords);
    // The text is copied into a string before mmFree, since the locked pointer refers to the
    // handle's own block.
    if (h == nullptr)
        return "<refused>";
    std::string out = static_cast<const char*>(mmLock(h));
    mmFree(h);
    return out;
}

TEST(OldSearch, RewritesForOlderServers) {
    // Phrase words nest to the left with a distance growing by one: "a b c" gives WNEAR(1) of A
    // and B inside WNEAR(2) with C. With the stopword THE between them, the words stay flat in a
    // single WNEAR(1). A phrase of punctuation alone becomes an empty term and is not refused.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"AND(\"heart\",PHRASE(\"lung cancer\"))", "AND(\"HEART\",WNEAR(1,\"LUNG\",\"CANCER\"))"},
        {"PHRASE(\"a b c\")", "WNEAR(2,WNEAR(1,\"A\",\"B\"),\"C\")"},
        {"PHRASE(\"a the b\")", "WNEAR(1,\"A\",\"THE\",\"B\")"},
        {"PHRASE(\"a b\")", "WNEAR(1,\"A\",\"B\")"},
        {"PHRASE(\"caf\x82\")", "\"CAFE\""},
        {"PHRASE(\".5 -12 1-2\")", "WNEAR(2,WNEAR(1,\"0.5\",\"-12\"),\"1-2\")"},
        {"PHRASE(\"x\\* y\")", "WNEAR(1,\"X\",\"Y\")"},
        {"PHRASE(\"!!!\")", "\"\""},
        {"WSEQ(1,\"a\",\"b\")", "WSEQ(1,\"A\",\"B\")"},
        {"IN(\"1990^:\",\"PY\")", "IN(\"1990^:\",\"PY\")"},
        {"OR(ALL,THESAURUS(\"TERMSET(heart)\"))", "OR(ALL,THESAURUS(\"TERMSET(HEART)\"))"},
        {"AND(\"a\\\\\",\"b\")", "AND(\"A\\\\\",\"B\")"},
        {"VX$BITMAP(\"a\")", "<refused>"},
        {"VX$BUFFER(\"a\")", "<refused>"},
        {"AND(\"a\"", "<refused>"},
        {"AND(\"a\"))", "<refused>"},
        {"\"unclosed", "<refused>"},
        {"PHRASE(\"a b\"", "<refused>"},
        {"WNEAR(x,\"a\")", "<refused>"},
        {"junk", "<refused>"},
    };
    for (const auto& [form, rewritten] : cases)
        EXPECT_EQ(Rewrite(form), rewritten) << form;
}

}  // namespace
