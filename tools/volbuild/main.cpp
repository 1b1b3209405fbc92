// kvvolbuild: writes a test volume from a description file, or one of the
// named fixtures.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/volbuild/sample.h"
#include "tools/volbuild/volbuild.h"

namespace {

// Usage prints this text. The options named here are matched by plain string comparison in
// BuildSampleCommand and main, so a new option needs an edit here as well as there.
const char kHelp[] =
    "usage: kvvolbuild DESCRIPTION OUTDIR\n"
    "       kvvolbuild --mini OUTDIR [--layout vxci|old]\n"
    "       kvvolbuild --large OUTDIR [--seed N] [--layout vxci|old]\n"
    "       kvvolbuild --thes OUTDIR\n"
    "       kvvolbuild --guide FILE\n"
    "       kvvolbuild --sample OUTDIR --packages FILE [--translations FILE]...\n"
    "                  [--wordnet DIR] [--release NAME] [--date TEXT]\n"
    "\n"
    "Writes a volume directory: the directory files (LABEL.DIR with DISC.DBL,\n"
    "or DISC.VFF), and per database its dictionaries (.D, .V), inverted file\n"
    "(.I0), record text (.T0, .FRQ), text index (.X) and feature file (.DFF or .F).\n"
    "\n"
    "A description file is text:\n"
    "  [volume]     label = DEMO1, directory = label | named NAME | dir21 NAME | vff\n"
    "  [database]   code, title, second, family, feature = new|old,\n"
    "               markup = pre-i4|i4, text = plain|compressed, layout = vxci|old,\n"
    "               numbering = normal|reversed, stopwords = AND OF THE,\n"
    "               field = TI 1 Title [termindex] [hidden] [numeric] [expansions],\n"
    "               field = LOC 10-12 Location (a range), field = TX 256 Text fulltext,\n"
    "               field = PY 5 Year numeric ranges picture=0000 (number ranges),\n"
    "               expansion = WORD EXPANSION, setting = TAG VALUE\n"
    "  [record]     one 'FIELD: value' line per field; indented lines continue\n"
    "               a value; 'FT: text' adds a full-text field\n"
    "  [thesaurus]  version, field, exploded = yes|no, label, term = HEADING and\n"
    "               its tree, entry, fx, sa, narrower, allowable, explodable,\n"
    "               scope, history, previous; subheading = CODE | TYPE | name\n"
    "               [| allowed | excluded | note]\n"
    "Lines starting with # are comments. See tools/volbuild/samples/demo.vol.\n"
    "\n"
    "--sample writes the sample database DEBN (volume DEBIAN1): the Debian package\n"
    "catalogue (FILE: the output of apt-cache dumpavail; translation lists as plain\n"
    "text) with a thesaurus made from WordNet's noun files in DIR (data.noun,\n"
    "index.noun, noun.exc). scripts/sample.sh gathers these files and runs it.\n"
    "\n"
    "--guide writes the program's generic guide file (LORVANEX.GEN beside the\n"
    "program).\n";

// Help that was asked for goes to standard output, help after a mistake to standard error. The
// code is handed back so that callers can end with "return Usage(2)".
int Usage(int code) {
    std::fputs(kHelp, code == 0 ? stdout : stderr);
    return code;
}

// Prints one line per database of the volume. The last figure adds up the one-posting and
// two-posting inline values.
void Report(const volbuild::VolumeResult& r, const std::string& dir) {
    for (const auto& db : r.databases)
        std::printf(
            "%s: %zu records, %zu terms, %zu field terms, %zu lists, %zu bitmaps, %zu inline\n",
            dir.c_str(), db.recordNumbers.size(), db.stats.terms, db.stats.fieldTerms,
            db.stats.lists, db.stats.bitmaps, db.stats.inlineOne + db.stats.inlineTwo);
}

// Binary mode keeps the bytes as they are, with no line-end translation. An unreadable file throws
// BuildError, which main turns into a message and exit code 1, so callers have no result to test.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw volbuild::BuildError("cannot read " + path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "--sample OUTDIR --packages FILE [--translations FILE]... [--wordnet DIR]
// [--release NAME] [--date TEXT]": the sample database from plain files.
int BuildSampleCommand(const std::vector<std::string>& args) {
    if (args.size() < 2)
        return Usage(2);
    volbuild::SampleInputs in;
    // Only these two paths are kept during the loop, so a repeated --packages or --wordnet is
    // settled by its last value. Translation files are read at once and add up in the order given.
    std::string packages, wordnet;
    // Options come as pairs of name and value after the output directory, hence the step of 2. A
    // name without a value, or one not listed here, ends in the usage text and code 2.
    for (size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return Usage(2);
        const std::string& name = args[i];
        const std::string& value = args[i + 1];
        if (name == "--packages")
            packages = value;
        else if (name == "--translations")
            in.translations.push_back(ReadWhole(value));
        else if (name == "--wordnet")
            wordnet = value;
        else if (name == "--release")
            in.release = value;
        else if (name == "--date")
            in.listsDate = value;
        else
            return Usage(2);
    }
    if (packages.empty())
        return Usage(2);
    in.packages = ReadWhole(packages);
    // Without --wordnet the three WordNet inputs keep their initial values. With it all three
    // files must be readable, since ReadWhole throws on the first that is not.
    if (!wordnet.empty()) {
        in.wordnetData = ReadWhole(wordnet + "/data.noun");
        in.wordnetIndex = ReadWhole(wordnet + "/index.noun");
        in.wordnetExceptions = ReadWhole(wordnet + "/noun.exc");
    }
    Report(volbuild::BuildSample(args[1], in), args[1]);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage(2);
    if (args[0] == "--help" || args[0] == "-h")
        return Usage(0);
    // Reading and building report failure by throwing, so the whole dispatch stands inside the
    // try. The exit codes are 0 for done, 1 for a failure while reading or building, and 2 for
    // wrong usage.
    try {
        // Looks through the arguments after the output directory and returns the word that follows
        // the first match of name. For "--large OUT --seed 7" the name is found at index 2 and the
        // result is "7". A name in last place has no value, so def is returned.
        auto option = [&](const std::string& name, const std::string& def) {
            for (size_t i = 2; i + 1 < args.size(); ++i)
                if (args[i] == name)
                    return args[i + 1];
            return def;
        };
        if (args[0] == "--sample")
            return BuildSampleCommand(args);
        if (args[0] == "--guide") {
            if (args.size() != 2)
                return Usage(2);
            volbuild::WriteFile(args[1], volbuild::GeneralGuideImage(volbuild::ProgramGuide()));
            return 0;
        }
        if (args[0] == "--thes") {
            if (args.size() < 2)
                return Usage(2);
            Report(volbuild::BuildThes(args[1]), args[1]);
            return 0;
        }
        if (args[0] == "--mini" || args[0] == "--large") {
            if (args.size() < 2)
                return Usage(2);
            // Only the word old selects kOld; another value, like a missing --layout, gives kVxci.
            volbuild::InvertedLayout layout = option("--layout", "vxci") == "old"
                                                  ? volbuild::InvertedLayout::kOld
                                                  : volbuild::InvertedLayout::kVxci;
            if (args[0] == "--mini") {
                Report(volbuild::BuildMini(args[1], layout), args[1]);
            } else {
                volbuild::LargeOptions opt;
                opt.layout = layout;
                // The fixed default gives runs without --seed the same seed each time. strtoul
                // returns 0 for text that does not begin with a number.
                opt.seed = static_cast<uint32_t>(
                    std::strtoul(option("--seed", "20240601").c_str(), nullptr, 10));
                Report(volbuild::BuildLarge(args[1], opt), args[1]);
            }
            return 0;
        }
        // What is left is the form DESCRIPTION OUTDIR. An unknown leading option followed by one
        // argument also arrives here and is taken for the name of a description file.
        if (args.size() != 2)
            return Usage(2);
        std::ifstream in(args[0], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "kvvolbuild: cannot read %s\n", args[0].c_str());
            return 1;
        }
        // The extra parentheses around the first iterator keep this line from being parsed as a
        // function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Report(volbuild::BuildVolume(args[1], volbuild::ParseDescription(text)), args[1]);
        return 0;
    } catch (const volbuild::BuildError& e) {
        std::fprintf(stderr, "kvvolbuild: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        // Covers what the standard library throws, such as std::bad_alloc, with the same form of
        // message and the same exit code.
        std::fprintf(stderr, "kvvolbuild: %s\n", e.what());
        return 1;
    }
}
