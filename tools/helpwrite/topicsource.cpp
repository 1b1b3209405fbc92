/*
 * Turns a directory of text files into one HelpSpec in two passes. LoadTopicDirectory sorts the
 * files and gives each one's text to ParseTopic, which reads header fields and then paragraphs,
 * with ParseParagraph cutting each paragraph into plain and link runs. A link may name a topic
 * from a file not yet read, so its text can stay empty until LinkTitles runs over the complete
 * spec. Problems in the input end the load with a HelpError.
 */
#include "tools/helpwrite/topicsource.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace helpwrite {
namespace {

constexpr const char* kContentsName = "contents";

std::string Trim(const std::string& s) {
    // Carriage returns count as blanks because the files are read in binary mode, so a CRLF file's
    // lines still end in one.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> Split(const std::string& s, char separator) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, separator))
        if (!Trim(item).empty())
            out.push_back(Trim(item));
    return out;
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// A paragraph's text with its [[NAME]] and [[NAME|text]] links.
Paragraph ParseParagraph(const std::string& text, const std::string& where) {
    Paragraph p;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find("[[", at);
        if (open == std::string::npos) {
            p.runs.push_back({text.substr(at), ""});
            break;
        }
        // Two adjacent links, or a link at the start, leave no empty run between them.
        if (open > at)
            p.runs.push_back({text.substr(at, open - at), ""});
        const std::size_t close = text.find("]]", open);
        if (close == std::string::npos)
            throw HelpError(where + ": a link \"[[\" is not closed by \"]]\"");
        const std::string inside = text.substr(open + 2, close - open - 2);
        const std::size_t bar = inside.find('|');
        Run link;
        // Without a bar, substr(0, npos) takes the whole inside. "[[a|b]]" gives target "a" and
        // text "b"; "[[a]]" leaves the text empty for LinkTitles.
        link.target = Trim(inside.substr(0, bar));
        if (bar != std::string::npos)
            link.text = Trim(inside.substr(bar + 1));
        if (link.target.empty())
            throw HelpError(where + ": a link names no topic");
        p.runs.push_back(link);
        at = close + 2;
    }
    return p;
}

}  // namespace

Topic ParseTopic(const std::string& name, const std::string& text, const std::string& where) {
    Topic topic;
    topic.names.push_back(name);
    // Both loops below read this one stream, so the text loop goes on right after the blank line
    // that ended the header.
    std::istringstream in(text);
    std::string line;
    int number = 0;
    std::vector<std::string> seeAlso;
    // The header: "Field: value" lines up to the first blank line.
    while (std::getline(in, line)) {
        ++number;
        const std::string here = where + ":" + std::to_string(number);
        if (Trim(line).empty())
            break;
        // Only the first colon separates, so a value may hold colons itself.
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            throw HelpError(here + ": a header line is \"Field: value\"");
        const std::string field = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        if (field == "Title") {
            topic.title = value;
        } else if (field == "Context") {
            for (const std::string& w : Words(value)) {
                // Digits alone rule out a sign, and nine of them reach at most 999999999, which
                // fits uint32_t and keeps std::stoul from throwing.
                if (w.find_first_not_of("0123456789") != std::string::npos || w.size() > 9)
                    throw HelpError(here + ": \"" + w + "\" is not a help context number");
                topic.numbers.push_back(static_cast<uint32_t>(std::stoul(w)));
            }
        } else if (field == "Keywords") {
            topic.keywords = Split(value, ';');
        } else if (field == "See also") {
            seeAlso = Words(value);
        } else {
            throw HelpError(here + ": unknown header field \"" + field + "\"");
        }
    }
    if (topic.title.empty())
        throw HelpError(where + ": the topic has no title");
    // The text: paragraphs separated by blank lines.
    std::string paragraph;
    // Does nothing when no text has been gathered, so several blank lines in a row make no empty
    // paragraphs.
    auto flush = [&]() {
        if (!paragraph.empty())
            topic.paragraphs.push_back(ParseParagraph(paragraph, where));
        paragraph.clear();
    };
    while (std::getline(in, line)) {
        ++number;
        const std::string trimmed = Trim(line);
        if (trimmed.empty()) {
            flush();
            continue;
        }
        paragraph += paragraph.empty() ? trimmed : " " + trimmed;
    }
    // The last paragraph may end with the file instead of a blank line.
    flush();
    if (!seeAlso.empty()) {
        Paragraph p;
        p.runs.push_back({"See also: ", ""});
        for (std::size_t i = 0; i < seeAlso.size(); ++i) {
            if (i > 0)
                p.runs.push_back({", ", ""});
            // An empty text with a target is the same form as [[NAME]], so LinkTitles puts the
            // title in.
            p.runs.push_back({"", seeAlso[i]});
        }
        topic.paragraphs.push_back(p);
    }
    return topic;
}

void LinkTitles(HelpSpec& spec) {
    // Built in full before any link is resolved, so links work both forward and backward in topic
    // order.
    std::map<std::string, std::string> titles;
    for (const Topic& t : spec.topics)
        for (const std::string& n : t.names)
            titles[n] = t.title;
    for (Topic& t : spec.topics)
        for (Paragraph& p : t.paragraphs)
            for (Run& r : p.runs) {
                if (r.target.empty() || !r.text.empty())
                    continue;
                auto found = titles.find(r.target);
                if (found == titles.end())
                    throw HelpError("topic \"" + t.title + "\" links to \"" + r.target +
                                    "\", which is no topic's name");
                r.text = found->second;
            }
}

HelpSpec LoadTopicDirectory(const std::string& directory, const std::string& title) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code error;
    // With an error code the constructor doesn't throw: a directory that can't be opened gives no
    // entries, and the check after the loop reports it.
    for (const auto& entry : fs::directory_iterator(directory, error))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            files.push_back(entry.path());
    if (error)
        throw HelpError("cannot read the directory " + directory + ": " + error.message());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const bool ac = a.stem() == kContentsName, bc = b.stem() == kContentsName;
        // Contents sorts ahead of everything else; equal flags fall back to the file name, which
        // keeps the ordering strict.
        return ac != bc ? ac : a.filename() < b.filename();
    });
    if (files.empty() || files[0].stem() != kContentsName)
        throw HelpError(directory + " has no contents.txt");
    HelpSpec spec;
    spec.title = title;
    for (const fs::path& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Catches a file that didn't open. An empty file sets the fail state on the output stream
        // instead, and ParseTopic then rejects it for having no title.
        if (!in)
            throw HelpError("cannot read " + path.string());
        spec.topics.push_back(ParseTopic(path.stem().string(), text.str(), path.string()));
    }
    LinkTitles(spec);
    return spec;
}

}  // namespace helpwrite
