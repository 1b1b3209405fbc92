/*
 * Turns what the client reports about its servers into message boxes, status texts, debug lines
 * and answers. The functions that show a box first ask the host for a window; without one they
 * stay quiet or give up on the connection. uiServerNames links the events: Traffic pairs the
 * address of a call with the name reported next, NameOf translates it for the user, and a loss
 * recorded by the second ConnectionDiedAnswer answers one later retry question unless the server
 * has reported its name again.
 */
#include "app/logic/serverevents.h"

#include "core/remote/message.h"

namespace {

// Keeps null pointers away from the %s formats and the std::string constructors below.
const char* Text(const char* text) {
    return text ? text : "";
}

// The index is the stage number, so the order matters; TrafficStatusMessage uses the same numbers,
// with 1 for CONNECT and 6 for GETDATA.
constexpr const char* kStageNames[] = {"DONE",   "CONNECT", "GETDBL",  "MISC",
                                       "OPENDB", "SEARCH",  "GETDATA", "DBMISC"};

}  // namespace

void ShowServerMessage(uiServerEventHost& host, const char* server, const char* text) {
    if (!host.HasActiveWindow())
        return;
    ShowMessageF(host.Messages(), kMsgInformation, 0, nullptr, kMsgServerMessage, Text(server),
                 Text(text));
}

void ShowServerNotice(uiServerEventHost& host, const char* server, const char* dbId,
                      const char* dbText, u32 requestId, i32 isError, i32 code,
                      const char* userMessage, const char* detailMessage) {
    if (!host.HasActiveWindow())
        return;
    // Errors get past this test; only warnings can be switched off.
    if (!isError && !host.ServerWarnings())
        return;
    const int kind = isError ? kMsgError : kMsgWarning;
    uiMessageSink& messages = host.Messages();
    if (host.DebugSwitch()) {
        // The argument order has to match the placeholders of kMsgServerNoticeDebug, as the format
        // is read at run time.
        ShowMessageF(messages, kind, 0, nullptr, kMsgServerNoticeDebug, static_cast<int>(code),
                     static_cast<unsigned>(requestId), Text(server), Text(dbId), Text(dbText),
                     Text(userMessage), Text(detailMessage));
    } else if (dbText && *dbText) {
        ShowMessageF(messages, kind, 0, nullptr, isError ? kMsgServerError : kMsgServerWarning,
                     Text(server), dbText, Text(userMessage));
    } else {
        ShowMessageF(messages, kind, 0, nullptr,
                     isError ? kMsgServerErrorPlain : kMsgServerWarningPlain, Text(server),
                     Text(userMessage));
    }
}

void ShowProtocolError(uiServerEventHost& host, const char* server, u32 code,
                       const char* coreMessage) {
    if (!host.HasActiveWindow())
        return;
    // Only an unreadable message closed the connection; the other codes are
    // the client's own refusals, told with their reason.
    const int message = KRSIsFormatError(code) ? kMsgProtocolError : kMsgClientRefused;
    ShowMessageF(host.Messages(), kMsgError, 0, nullptr, message, Text(server),
                 static_cast<unsigned>(code), Text(coreMessage));
}

i32 ConnectionDiedAnswer(uiServerEventHost& host, const char* server, const char* dbId,
                         const char* dbText, i32 retry) {
    (void)dbId;
    if (!host.HasActiveWindow() || !host.HasMainWindow())
        return 1;
    uiMessageSink& messages = host.Messages();
    if (!retry) {
        if (dbText && *dbText)
            ShowMessageF(messages, kMsgError, 0, nullptr, kMsgDatabaseLost, dbText, Text(server));
        else
            ShowMessageF(messages, kMsgError, 0, nullptr, kMsgServerLost, Text(server));
        return 1;
    }
    const int answer = ShowMessageF(messages, kMsgRetry, 0, nullptr, kMsgServerRetry, Text(server));
    // Answer 2 gives up; every other answer, 0 included, tries again.
    return answer == 2 ? 1 : 0;
}

void uiServerNames::Traffic(i32 stage, const char* server) {
    const std::string text = Text(server);
    if (stage == 1) {
        calling_ = text;
        return;
    }
    // A stage that brings no new name leaves calling_ pending, so a later stage can still complete
    // the pair.
    if (stage == 0 || text.empty() || calling_.empty() || text == calling_)
        return;
    // The server called last has given its name: it answers again.
    if (text == lost_)
        lost_.clear();
    // A known address gets its name replaced, so names_ holds each address at most once.
    // Traffic(1, "A") followed by Traffic(5, "LIB") stores the pair A and LIB.
    for (auto& known : names_)
        if (known.first == calling_) {
            known.second = text;
            calling_.clear();
            return;
        }
    names_.emplace_back(calling_, text);
    calling_.clear();
}

std::string uiServerNames::NameOf(const char* server) const {
    // The lookup goes by address, so a name that is not itself a listed address comes back
    // unchanged.
    const std::string text = Text(server);
    for (const auto& known : names_)
        if (known.first == text)
            return known.second;
    return text;
}

bool uiServerNames::TakeLost(const std::string& name) {
    if (lost_.empty() || lost_ != name)
        return false;
    lost_.clear();
    return true;
}

i32 ConnectionDiedAnswer(uiServerEventHost& host, uiServerNames& names, const char* server,
                         const char* dbId, const char* dbText, i32 retry) {
    if (!host.HasActiveWindow() || !host.HasMainWindow())
        return 1;
    const std::string name = names.NameOf(server);
    if (!retry) {
        ConnectionDiedAnswer(host, name.c_str(), dbId, dbText, 0);
        names.Lost(name);
        return 1;
    }
    // TakeLost clears the mark, so a second retry question for the same server does reach the
    // user.
    if (names.TakeLost(name))
        return 1;
    return ConnectionDiedAnswer(host, name.c_str(), dbId, dbText, 1);
}

std::string TrafficDebugLine(i32 stage, const char* server, const char* dbId, const char* dbName) {
    std::string line = "\nTraffic: ";
    // The range test guards the table: stage 8 or -1 prints "?".
    line += stage >= 0 && stage < 8 ? kStageNames[stage] : "?";
    // Stage 0 stands without a server, and the database is named only with a non-empty dbId.
    if (stage != 0) {
        line += ", server=";
        line += Text(server);
        if (dbId && *dbId) {
            line += ", dbid=";
            line += dbId;
            line += ", dbname=";
            line += Text(dbName);
        }
    }
    return line;
}

int TrafficStatusMessage(i32 stage) {
    switch (stage) {
        case 1:
            return kMsgTrafficConnect;
        case 2:
            return kMsgTrafficList;
        case 4:
            return kMsgTrafficOpen;
        case 6:
            return kMsgTrafficData;
        default:
            return 0;
    }
}

void ShowTraffic(uiServerEventHost& host, i32 stage, const char* server, const char* dbId,
                 const char* dbName) {
    // Written before the status checks, so stages without a status text leave a debug line too.
    host.DebugLine(TrafficDebugLine(stage, server, dbId, dbName));
    const int number = TrafficStatusMessage(stage);
    if (number == 0 || !host.HasStatusLine())
        return;
    std::string format = host.Messages().MessageFormat(number);
    char text[80];
    FormatBoundedF(text, sizeof text, format.c_str(), Text(server));
    host.SetStatusText(text);
}
