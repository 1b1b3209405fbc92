// Server information, login and logout, the server date and the database
// list.
//
// Before a server is used the client asks who it is (client id request),
// logs the user in the way the server asks (login modes 1-4), and reads the
// list of its databases as configuration objects. Every question to the
// user goes through the registered event handler (srvaccess.h).
//
// Password values by login mode (pwcode.h for the forms of a stored
// password):
//   1  the password's code; a "~" text is sent as it stands after the mark
//   2  crypt(3) of the password with the salt of a salt exchange
//   3  code(code(stage one) + challenge), stage one being the rest of a "~"
//      text or the password's code; the challenge comes by a salt exchange
//   4  the password itself
// A "~~" text is restored first in every mode. Passwords never reach a log
// or the debug output (the message log writes a mark in place of every
// PASSWORD value) and every copy made here is zeroed after use.
#pragma once

#include "core/remote/srvaccess.h"
#include "core/runtime/errcodes.h"

// Which login modes the client uses (the settings are the server access's
// configuration, cfgitems.h): modes rank 4 (the password in clear) < 1 (an
// unsalted code) < 3 (a code salted with a challenge) < 2 (a DES hash).
// The client never sends a password in a mode weaker than the strongest
// the server asked for before in this process, nor weaker than
// CFG_WEAKEST_LOGIN (mode 1 when unset), nor in clear unless
// CFG_CLEAR_TEXT_LOGIN is 1 (each setting first for the server's address,
// then for all). A login it refuses answers 1 with the error set and the
// handler's ProtocolError told the code.
//   SA_ERR_LOGIN_MODE: a login mode this client does not know (mode)
//   SA_ERR_WEAK_LOGIN: a weaker mode than allowed (mode, weakest allowed)
//   SA_ERR_CLEAR_LOGIN: the password in clear, not allowed
//   SA_ERR_NO_CHALLENGE: the salt exchange (modes 2 and 3) gave an empty
//     salt or challenge, or a salt the hash cannot take (mode); the login
//     is not sent and the server is not marked as refusing it

// Results of UserLogin (others are the handler's Login answers).
constexpr i32 SA_LOGIN_OK = 0;
constexpr i32 SA_LOGIN_REFUSED = 1;
constexpr i32 SA_LOGIN_CANCELLED = 3;

// Reads the client id reply into out and stores it for the server (with
// its current status). Answers 1 when the reply came, else 0.
i32 ReadServerInfo(ServerAccess_t* access, i32 session, ServerInfo_t* out);

// Logs in to the session's server as it asks. Answers 0 when logged in or
// when no login is needed (also when the server's information cannot be
// read: the error is then left set), 1 refused, 3 no event handler, or
// another non-zero answer of the handler's Login. The out texts (each may
// be null; 64, 1027 and 51 bytes) receive the credentials that succeeded.
i32 UserLogin(ServerAccess_t* access, i32 session, char* user, char* password, char* check);

// Logs the session's server out when it is logged in.
void UserLogout(ServerAccess_t* access, i32 session);

// The server's date and time (day and period increments sent when non-zero).
// Answers 1, else 0.
i32 ServerDate(ServerAccess_t* access, i32 session, i32 dayIncrement, i32 periodIncrement,
               i32* date, i32* time);

// Sends the login request (with the salt exchange first for modes 2 and 3)
// with the given credentials and waits. Answers 1 logged in, 2 failed, 3
// refused with a reason (stored in *reason: 1, 3, 4 or 999), or
// SA_REQUEST_NO_CHALLENGE when the salt exchange gave nothing to log in with
// (no login sent; SA_ERR_NO_CHALLENGE is set unless an error is pending).
constexpr i32 SA_REQUEST_NO_CHALLENGE = 4;
i32 SARequestLogin(ServerAccess_t* access, i32 session, const char* user, const char* password,
                   const char* check, i32 secure, i32 relogin, i32* reason);

// Builds the database list of one session into the configuration array
// (mmHandle of configuration object handles, grown by one per database; may
// start null) and its count. Answers 0, or the non-zero result of UserLogin.
// A list that cannot be taken whole adds nothing, not even the server's own
// entry of a structured list: among such lists, one of more entries than
// the 32767 asked for (0xFB0D, as a reply too long).
i32 SAGetDatabaseList(ServerAccess_t* access, i32 session, mmHandle* array, i32* count,
                      const char* address, u32 addressLength);

// The GetDatabaseList operation: one session, or every server (session 0);
// the list goes into the server access.
i32 SAGetDatabaseListOp(ServerAccess_t* access, i32 session, i32* count);

// The readers of the login's replies: the client id reply's record 0 into
// the server information, the salt reply's into salt (9 bytes, a text cut
// to 8 characters). Both raise 0xFB0B without the record and the errors of
// UnpackRespRec on a damaged one.
void SAUnpackServerInfo(ServerInfo_t* info);
void SAUnpackSalt(char* salt);

// The value the stored password (pwcode.h forms) is sent as in the login
// mode, with the salt or challenge of the salt exchange for modes 2 and 3,
// into out (size bytes). False when none can be made: an unknown mode, a
// salt the DES hash does not take.
bool SAPasswordValue(i32 mode, const char* stored, const char* salt, char* out, u32 size);

// Forgets the login modes servers asked for (tests; part of the client's
// reset).
void SALoginResetForTests();
