// The term mapper's state and the reading of records (termmap_read.cpp).
#pragma once

#include <string>
#include <vector>

#include "core/dbfiles/rehandle.h"
#include "core/search/termmap.h"

namespace termmap {

struct Term {
    std::string text;
    u32 count;         // records found in; the share after the cut
    bool countedHere;  // already counted in the current record
};

// Everything a mapper holds (the private block points at it).
struct Mapper {
    VirtualDatabase_t* database = nullptr;
    mmHandle callback = nullptr;
    std::string searchFields;  // "L27" or the list given
    std::string termFields;    // "L26" or the list given
    u32 budget = 0;
    u32 minimumShare = 0;
    u32 earlyStop = 0;
    u32 recordsRead = 0;
    u32 subheadingMode = 0;
    bool takeAnything = false;
    bool relevance = false;
    bool addPermuted = false;
    bool dedupe = false;
    i32 thesaurusMode = 0;
    i32 timeLimit = -1;  // centiseconds; -1 none
    i32 naturalLanguage = 0;
    std::vector<std::string> excluded;  // "L35", upper case, sorted
    std::vector<Term> terms;

    // One mapping's progress.
    i32 lastPercent = -1;
    bool stop = false;           // the early stop fired
    bool sampling = false;       // terms are being collected by sampling
    u32 attempts = 0;            // records attempted so far
    bool warningBefore = false;  // a warning was pending when the mapping began
};

// True when the mapping must stop: an error, or a stop (code 1) raised since
// the mapping began (through the progress callback).
bool ErrorPending(const Mapper* m);

// Reports a percentage to the mapper's callback when it changed.
void Report(Mapper* m, u32 percent);

// Adds a phrase (or a permuted-index term) to the list.
void AddTerm(Mapper* m, const std::string& text, bool permuted);

// True when the upper-case text is on the exclusion list.
bool Excluded(const Mapper* m, const std::string& text);

// Reads records of the counted search (hits > 0) and collects their terms.
void ReadBySampling(Mapper* m, u32 hits);
void ReadByRelevance(Mapper* m, u32 hits);

// Splits a field's text into phrases (at most 512 characters, trailing
// blanks dropped).
std::vector<std::string> Phrases(const std::string& text);

// Sorts the terms (count descending, then text) and cuts those whose share
// is not above the minimum.
void SortAndCut(Mapper* m);

}  // namespace termmap
