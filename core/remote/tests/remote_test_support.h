// Shared pieces of the remote client's tests: a fixture that resets the
// client's process-wide state around each test, a runner that catches what
// a trap jump raises, and an event handler that records what it is told.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "core/remote/message.h"
#include "core/remote/msglog.h"
#include "core/remote/srvaccess.h"
#include "core/remote/transport.h"
#include "core/runtime/error.h"
#include "core/runtime/tests/errors_test_support.h"

namespace remotetest {

// Runs the body inside an error trap; answers the code it raised (0 when it
// returned normally) and clears it.
template <class Body>
u32 Trapped(Body&& body) {
    u32 code = 0;
    if (ErrorTrapRun(body) != 0)
        code = LastErrorCode();
    ClearError();
    return code;
}

// An event handler that records its calls and answers from a script.
struct Recorder {
    EventHandler_t handler{};
    // Login: the answers to give, in order (default 0), and the credentials
    // to fill in for each answer 0.
    std::deque<i32> loginAnswers;
    std::string user, password, check;
    std::string newPassword;  // put in the password field for reason 4
    std::vector<i32> loginReasons;
    std::vector<std::string> messages;
    std::vector<i32> errorCodes;  // KRSError's EC
    std::vector<u32> protocolErrors;
    std::deque<i32> diedAnswers;  // ConnectionDied (default 1: give up)
    std::vector<i32> diedRetries;
    std::vector<u64> diedAt;  // the core clock at each call
    std::vector<i32> traffic;

    static Recorder* Of(EventHandler_t* h) { return reinterpret_cast<Recorder*>(h); }

    Recorder() {
        handler.Activate = [](EventHandler_t* h) { ++h->activations; };
        handler.DeActivate = [](EventHandler_t* h) { --h->activations; };
        handler.Destroy = [](EventHandler_t*) {};
        handler.Login = [](EventHandler_t* h, const char*, i32 reason, const ServerInfo_t*) {
            Recorder* r = Of(h);
            r->loginReasons.push_back(reason);
            i32 answer = 0;
            if (!r->loginAnswers.empty()) {
                answer = r->loginAnswers.front();
                r->loginAnswers.pop_front();
            }
            std::snprintf(h->userName, sizeof h->userName, "%s", r->user.c_str());
            std::snprintf(h->password, sizeof h->password, "%s",
                          reason == 4 ? r->newPassword.c_str() : r->password.c_str());
            std::snprintf(h->checkAddress, sizeof h->checkAddress, "%s", r->check.c_str());
            return answer;
        };
        handler.ShowMessage = [](EventHandler_t* h, const char*, const char* text) {
            Of(h)->messages.push_back(text);
        };
        handler.KRSError = [](EventHandler_t* h, const char*, const char*, const char*, u32, i32,
                              i32 code, const char*,
                              const char*) { Of(h)->errorCodes.push_back(code); };
        handler.ProtocolError = [](EventHandler_t* h, const char*, u32 code, const PQRL_MSGHDR*) {
            Of(h)->protocolErrors.push_back(code);
        };
        handler.ConnectionDied = [](EventHandler_t* h, const char*, const char*, const char*,
                                    i32 retry) {
            Recorder* r = Of(h);
            r->diedRetries.push_back(retry);
            r->diedAt.push_back(NativeClock64());
            i32 answer = 1;
            if (!r->diedAnswers.empty()) {
                answer = r->diedAnswers.front();
                r->diedAnswers.pop_front();
            }
            return answer;
        };
        handler.Traffic = [](EventHandler_t* h, i32 stage, const char*, const char*, const char*) {
            Of(h)->traffic.push_back(stage);
        };
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
};

// The recorder hears the client's events and logs in as alice.
inline void UseRecorder(Recorder& r, const char* password = "pw1") {
    r.user = "alice";
    r.password = password;
    RegisterEventHandler(&r.handler);
}

// The process reset before and after each test puts the client back too
// (a client object left by the test is destroyed).
class RemoteTest : public errtest::RuntimeTest {
  protected:
    // A server access over the given servers (the list given, no expansion),
    // its client directory the test's own.
    ServerAccess_t* Access(const std::vector<std::string>& addresses,
                           ConfigObject_t* config = nullptr, std::FILE* log = nullptr) {
        std::string dir = Path("");
        ServerAccess_t* a = NetServerAccessCreate(log, config, dir.c_str());
        std::vector<const char*> list;
        for (const std::string& s : addresses)
            list.push_back(s.c_str());
        a->SetServerList(a, list.data(), static_cast<i32>(list.size()));
        return a;
    }
};

}  // namespace remotetest
