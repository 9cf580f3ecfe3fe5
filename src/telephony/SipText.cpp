/*
 * Builds the two SIP texts handed to the engine, adding only the parts the caller's text lacks.
 */
#include "telephony/SipText.h"

#include <algorithm>
#include <cctype>

std::string MakeCallUri(std::string_view number, std::string_view server) {
    std::string uri(number);
    std::string lower(uri);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The "sip:" test ignores letter case and matches anywhere. So "SIP:8613@h" keeps its prefix,
    // while "8613" with server "h:5060" becomes "<sip:8613@h:5060>".
    if (lower.find("sip:") == std::string::npos) uri.insert(0, "sip:");
    if (uri.find('@') == std::string::npos) {
        uri += '@';
        uri += server;
    }
    // The text is never empty here, since an empty number gains "sip:", so back() is safe to read.
    if (uri.back() != '>') uri = "<" + uri + ">";
    return uri;
}

std::string MakeIdentity(std::string_view user, std::string_view server, std::string_view display) {
    std::string uri = "sip:" + std::string(user) + "@" + std::string(server);
    if (display.empty()) return uri;
    std::string quoted = "\"";
    for (char c : display) {
        // A display name a"b becomes "a\"b", followed by " <sip:user@server>".
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += "\" <" + uri + ">";
    return quoted;
}
