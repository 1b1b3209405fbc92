#include <random>
#include <set>

#include "tools/volbuild/volbuild.h"

namespace volbuild {

namespace {

std::vector<FieldDef> TitleAndAbstract() {
    FieldDef ti;
    ti.name = "TI";
    ti.number = 1;
    ti.longName = "Title";
    FieldDef ab;
    ab.name = "AB";
    ab.number = 2;
    ab.longName = "Abstract";
    return {ti, ab};
}

}  // namespace

DatabaseSpec MiniSpec(const MiniOptions& opt) {
    DatabaseSpec s;
    s.code = "MINI";
    s.title = "Mini test database";
    s.secondText = "Six records";
    s.fields = TitleAndAbstract();
    s.stopwords = {"AND", "OF", "THE"};
    s.records = {
        {{{"TI", "heart lung"}, {"AB", "lung cancer risk. the heart"}}, {}},
        {{{"TI", "lung cancer"}}, {}},
        {{{"TI", "liver"}, {"AB", "heart and liver"}}, {}},
        {{{"TI", "cancer of lung"}}, {}},
        {{{"AB", "lung disease. heart"}}, {}},
        {{{"TI", "heart"}}, {}},
    };
    s.featureForm = opt.feature;
    s.markup = opt.markup;
    s.recordText.form = opt.text;
    s.index.inverted.layout = opt.layout;
    s.reversedNumbering = opt.reversedNumbering;
    s.recordRangeItems = opt.recordRangeItems;
    return s;
}

VolumeResult BuildMini(const std::string& dir, InvertedLayout layout) {
    MiniOptions opt;
    opt.layout = layout;
    return BuildMini(dir, opt);
}

VolumeResult BuildMini(const std::string& dir, const MiniOptions& opt) {
    VolumeSpec v;
    v.label = "MINI1";
    v.directory = opt.directory;
    v.databases.push_back(MiniSpec(opt));
    return BuildVolume(dir, v);
}

namespace {

// A deterministic vocabulary: syllables joined into pronounceable words.
std::vector<std::string> Vocabulary(std::mt19937& rng, size_t n) {
    static const char* const syl[] = {"ca",  "ne",  "ro",   "ti",  "la",  "mu",  "si",  "ver",
                                      "pul", "gen", "dro",  "ka",  "ben", "tor", "hep", "ar",
                                      "os",  "cyt", "plas", "mon", "lin", "ex",  "ur",  "fa"};
    std::vector<std::string> v = {"heart",   "lung",  "cancer",  "liver",    "risk",
                                  "disease", "cell",  "study",   "patients", "blood",
                                  "therapy", "tumor", "protein", "clinical", "results"};
    std::set<std::string> seen(v.begin(), v.end());
    while (v.size() < n) {
        std::string w;
        int parts = 2 + rng() % 3;
        for (int i = 0; i < parts; ++i)
            w += syl[rng() % 24];
        if (rng() % 10 == 0)
            w += std::to_string(rng() % 100);
        if (seen.insert(w).second)
            v.push_back(w);
    }
    return v;
}

// Skewed choice: low indexes are far more frequent (roughly Zipf-like).
size_t Skewed(std::mt19937& rng, size_t n) {
    uint64_t a = rng() % n, b = rng() % n, c = rng() % n;
    return static_cast<size_t>(a * b / n * c / n);
}

std::string Sentence(std::mt19937& rng, const std::vector<std::string>& vocab, int minWords,
                     int maxWords) {
    static const char* const stops[] = {"the", "of", "and"};
    constexpr size_t kCommon = 12;  // the vocabulary's first words: found in many records
    int words = minWords + static_cast<int>(rng() % (maxWords - minWords + 1));
    std::string s;
    for (int i = 0; i < words; ++i) {
        if (i)
            s += ' ';
        unsigned pick = rng() % 10;
        s += pick == 0   ? stops[rng() % 3]
             : pick <= 2 ? vocab[rng() % kCommon]
                         : vocab[Skewed(rng, vocab.size())];
    }
    return s;
}

}  // namespace

DatabaseSpec LargeSpec(const LargeOptions& opt) {
    std::mt19937 rng(opt.seed);
    std::vector<std::string> vocab = Vocabulary(rng, 20000);
    static const char* const surnames[] = {
        "Smith",  "Jones", "Brown", "Garcia", "Miller", "Davis", "Wilson", "Moore",
        "Taylor", "Clark", "Lewis", "Walker", "Hall",   "Young", "King",   "Wright"};
    DatabaseSpec s;
    s.code = "LRGE";
    s.title = "Large generated database";
    s.fields = TitleAndAbstract();
    FieldDef au;
    au.name = "AU";
    au.number = 3;
    au.longName = "Author";
    s.fields.push_back(au);
    s.stopwords = {"AND", "OF", "THE"};
    s.records.reserve(opt.records);
    for (uint32_t r = 0; r < opt.records; ++r) {
        RecordSpec rec;
        rec.values.push_back({"TI", Sentence(rng, vocab, 3, 9)});
        std::string au;
        for (int a = 0, n = 1 + rng() % 3; a < n; ++a)
            au += std::string(a ? "; " : "") + surnames[rng() % 16] + " " +
                  static_cast<char>('A' + rng() % 26);
        rec.values.push_back({"AU", au});
        if (rng() % 8 != 0) {
            std::string ab;
            for (int k = 0, n = 1 + rng() % 4; k < n; ++k)
                ab += (k ? " " : "") + Sentence(rng, vocab, 4, 14) + ".";
            rec.values.push_back({"AB", ab});
        }
        s.records.push_back(std::move(rec));
    }
    s.recordText.form = opt.text;
    s.index.inverted.layout = opt.layout;
    s.index.bitmapShare = opt.bitmapShare;
    s.index.btree = opt.btree;
    s.recordRangeItems = opt.recordRangeItems;
    s.keepTokens = false;  // a million and a half words: ask for them with keepTokens
    return s;
}

VolumeResult BuildLarge(const std::string& dir, uint32_t seed) {
    LargeOptions opt;
    opt.seed = seed;
    return BuildLarge(dir, opt);
}

VolumeResult BuildLarge(const std::string& dir, const LargeOptions& opt) {
    VolumeSpec v;
    v.label = "LARGE1";
    v.databases.push_back(LargeSpec(opt));
    return BuildVolume(dir, v);
}

}  // namespace volbuild
