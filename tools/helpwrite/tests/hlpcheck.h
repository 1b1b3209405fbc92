// Whether a help file takes every way into a topic to that topic, as the
// help viewer would follow it (hlpindependent.h): each context name, help
// context number and keyword of the topics written, each link of their
// text, and the contents. Titles are compared, so a way that lands on
// another topic says which.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/helpwrite/hlpfile.h"
#include "tools/helpwrite/tests/hlpindependent.h"

namespace hlpindependent {

// What lands wrong, one line each; empty when everything lands right.
inline std::vector<std::string> WhatLandsWrong(const helpwrite::HelpSpec& spec,
                                               const HelpFile& file) {
    std::vector<std::string> wrong;
    auto expect = [&](const std::string& way, const std::string& title, std::string landed) {
        if (landed != title)
            wrong.push_back(way + " lands on \"" + landed + "\", not on \"" + title + "\"");
    };
    std::map<uint32_t, std::string> titleOfHash;
    for (const helpwrite::Topic& t : spec.topics)
        for (const std::string& n : t.names)
            titleOfHash[Hash(n)] = t.title;
    auto titleOfName = [&](const std::string& name) {
        auto found = titleOfHash.find(Hash(name));
        return found != titleOfHash.end() ? found->second : "(no topic is named " + name + ")";
    };
    expect("the contents", spec.topics.at(spec.contents).title,
           file.TitleAt(file.ContentsOffset()));
    std::size_t walked = 0;
    for (const helpwrite::Topic& t : spec.topics) {
        for (const std::string& name : t.names)
            expect("the context name " + name, t.title, file.TitleAt(file.ContextOffset(name)));
        for (uint32_t number : t.numbers)
            expect("the help context " + std::to_string(number), t.title,
                   file.TitleAt(file.NumberOffset(number)));
        for (const std::string& keyword : t.keywords) {
            bool found = false;
            for (uint32_t offset : file.KeywordOffsets(keyword))
                found = found || file.TitleAt(offset) == t.title;
            if (!found)
                wrong.push_back("the keyword \"" + keyword + "\" does not lead to \"" + t.title +
                                "\"");
        }
        // The topic as the walk of |TOPIC met it, in the same place.
        if (walked >= file.Topics().size()) {
            wrong.push_back("\"" + t.title + "\" was not met walking the topics");
            continue;
        }
        const Topic& met = file.Topics()[walked++];
        expect("topic " + std::to_string(walked) + " of the walk", t.title, met.title);
        std::vector<const helpwrite::Run*> links;
        for (const helpwrite::Paragraph& p : t.paragraphs)
            for (const helpwrite::Run& r : p.runs)
                if (!r.target.empty())
                    links.push_back(&r);
        if (links.size() != met.jumps.size()) {
            wrong.push_back("\"" + t.title + "\" has " + std::to_string(met.jumps.size()) +
                            " links, not " + std::to_string(links.size()));
            continue;
        }
        for (std::size_t i = 0; i < links.size(); ++i) {
            const std::string way = "the link \"" + met.jumps[i].text + "\" of \"" + t.title + "\"";
            if (met.jumps[i].text != links[i]->text)
                wrong.push_back(way + " should read \"" + links[i]->text + "\"");
            expect(way, titleOfName(links[i]->target),
                   file.TitleAt(file.HashOffset(met.jumps[i].hash)));
        }
    }
    if (walked != file.Topics().size())
        wrong.push_back("the walk met " + std::to_string(file.Topics().size()) + " topics, not " +
                        std::to_string(walked));
    return wrong;
}

}  // namespace hlpindependent
