#pragma once

#include <string>
#include <string_view>

// The texts the engine wrapper hands to the SIP engine: the account identity and
// the destination of a call.

// The destination URI of a call to `number` at `server` (host, colon, port):
// "sip:" in front unless the text holds "sip:" in any letter case, "@" and the
// server appended unless it holds "@", and "<" ">" around it unless it ends with
// ">". A dial string of digits thus becomes "<sip:" number "@" server ">".
std::string MakeCallUri(std::string_view number, std::string_view server);

// The account identity: with a display name, the name in double quotes (a quote or
// backslash inside it escaped with a backslash), one space and "<sip:" user "@"
// server ">"; without one, the bare "sip:" user "@" server.
std::string MakeIdentity(std::string_view user, std::string_view server, std::string_view display);
