#include "telephony/SipFilter.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

namespace SipFilter {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The full name of a header given in its compact form.
std::string_view FullName(std::string_view name) {
    if (name.size() != 1) return name;
    switch (std::tolower(static_cast<unsigned char>(name[0]))) {
        case 'i':
            return "Call-ID";
        case 'f':
            return "From";
        case 't':
            return "To";
        case 'v':
            return "Via";
        case 'm':
            return "Contact";
        case 'l':
            return "Content-Length";
        default:
            return name;
    }
}

struct Header {
    std::string_view name;   // full name
    std::string_view value;  // trimmed
    std::string_view line;   // the whole line, without its line break
};

struct Message {
    std::string_view startLine;
    std::vector<Header> headers;
    bool isResponse = false;
    int status = 0;
    std::string method;  // of a request, else of the CSeq

    const Header* Find(std::string_view name) const {
        for (const Header& h : headers) {
            if (EqualsNoCase(h.name, name)) return &h;
        }
        return nullptr;
    }
};

bool IsToken(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string_view("-.!%*_+`'~").find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// Splits into lines and checks the bounds; fills `message` with the start line
// and the headers. Reason::None when the bytes are a SIP message within bounds.
Reason Parse(std::string_view bytes, Message& message) {
    std::size_t pos = 0;
    bool inHeaders = true;
    bool first = true;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLineBytes) return Reason::LineTooLong;
        pos = next;
        if (!inHeaders) continue;  // the body: only its line lengths count
        if (first) {
            message.startLine = line;
            first = false;
            continue;
        }
        if (line.empty()) {
            inHeaders = false;
            continue;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            // A folded continuation line: the program's server never folds.
            return Reason::Malformed;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return Reason::Malformed;
        const std::string_view name = Trim(line.substr(0, colon));
        if (!IsToken(name)) return Reason::Malformed;
        if (message.headers.size() >= kMaxHeaderLines) return Reason::TooManyLines;
        message.headers.push_back({FullName(name), Trim(line.substr(colon + 1)), line});
    }
    if (first || inHeaders) return Reason::Malformed;  // no start line, or no end of the headers

    const std::string_view start = message.startLine;
    constexpr std::string_view kVersion = "SIP/2.0";
    if (start.substr(0, kVersion.size() + 1) == "SIP/2.0 ") {
        message.isResponse = true;
        const std::string_view code = start.substr(kVersion.size() + 1, 3);
        if (code.size() != 3 || !std::isdigit(static_cast<unsigned char>(code[0])) ||
            !std::isdigit(static_cast<unsigned char>(code[1])) ||
            !std::isdigit(static_cast<unsigned char>(code[2])))
            return Reason::Malformed;
        message.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
        if (message.status < 100) return Reason::Malformed;
        if (start.size() > kVersion.size() + 4 && start[kVersion.size() + 4] != ' ') return Reason::Malformed;
    } else {
        const std::size_t sp1 = start.find(' ');
        if (sp1 == std::string_view::npos) return Reason::Malformed;
        const std::size_t sp2 = start.find(' ', sp1 + 1);
        if (sp2 == std::string_view::npos || sp2 == sp1 + 1) return Reason::Malformed;
        if (start.substr(sp2 + 1) != kVersion) return Reason::Malformed;
        const std::string_view method = start.substr(0, sp1);
        if (!IsToken(method)) return Reason::Malformed;
        message.method = std::string(method);
    }

    for (const char* required : {"Via", "From", "To", "Call-ID", "CSeq"}) {
        if (message.Find(required) == nullptr) return Reason::Malformed;
    }
    // CSeq: number, space, method (the method of the request it belongs to).
    const std::string_view cseq = message.Find("CSeq")->value;
    const std::size_t space = cseq.find_first_of(" \t");
    if (space == std::string_view::npos) return Reason::Malformed;
    const std::string_view cseqMethod = Trim(cseq.substr(space + 1));
    if (!IsToken(cseqMethod)) return Reason::Malformed;
    if (message.isResponse) message.method = std::string(cseqMethod);
    return Reason::None;
}

// The value of the "tag" parameter of a From/To value, outside its URI; none when
// the value has no tag parameter (an empty value when it has "tag=" alone).
std::optional<std::string_view> TagOf(std::string_view value) {
    // Parameters of the header come after the closing ">" when there is one,
    // else after the URI itself.
    const std::size_t close = value.rfind('>');
    std::string_view params = close == std::string_view::npos ? value : value.substr(close + 1);
    std::size_t pos = 0;
    while ((pos = params.find(';', pos)) != std::string_view::npos) {
        ++pos;
        std::string_view rest = Trim(params.substr(pos));
        if (rest.size() >= 4 && EqualsNoCase(rest.substr(0, 3), "tag")) {
            rest = Trim(rest.substr(3));
            if (rest.empty() || rest.front() != '=') continue;
            rest = Trim(rest.substr(1));
            const std::size_t stop = rest.find(';');
            return Trim(rest.substr(0, stop));
        }
    }
    return std::nullopt;
}

bool HasTag(std::string_view value) {
    return TagOf(value).has_value();
}

// Our own short answer to a request from the server: its Via lines, From, To
// (with our tag when it has none), Call-ID and CSeq, no body.
std::string BuildReply(const Message& request, int status, std::string_view phrase) {
    std::string reply = "SIP/2.0 " + std::to_string(status) + " " + std::string(phrase) + "\r\n";
    for (const Header& h : request.headers) {
        if (EqualsNoCase(h.name, "Via")) reply += "Via: " + std::string(h.value) + "\r\n";
    }
    reply += "From: " + std::string(request.Find("From")->value) + "\r\n";
    const std::string_view to = request.Find("To")->value;
    reply += "To: " + std::string(to);
    if (!HasTag(to)) reply += std::string(";tag=") + kDeclineTag;
    reply += "\r\n";
    reply += "Call-ID: " + std::string(request.Find("Call-ID")->value) + "\r\n";
    reply += "CSeq: " + std::string(request.Find("CSeq")->value) + "\r\n";
    if (status == 405) reply += "Allow: INVITE, ACK, CANCEL, BYE, OPTIONS, UPDATE, INFO\r\n";
    reply += "Content-Length: 0\r\n\r\n";
    return reply;
}

// A 401/407 the engine can answer carries at least one Digest challenge.
bool HasDigestChallenge(const Message& response) {
    const std::string_view name = response.status == 401 ? "WWW-Authenticate" : "Proxy-Authenticate";
    for (const Header& h : response.headers) {
        if (!EqualsNoCase(h.name, name)) continue;
        const std::string_view scheme = h.value.substr(0, h.value.find_first_of(" \t"));
        if (EqualsNoCase(scheme, "Digest")) return true;
    }
    return false;
}

// Whether every Contact of a redirect names the server itself (a dotted IPv4
// address and port, or no port for 5060).
bool RedirectsToServer(const Message& response, const Peer& server) {
    const std::string address =
        std::to_string(server.address >> 24) + "." + std::to_string((server.address >> 16) & 0xff) + "." +
        std::to_string((server.address >> 8) & 0xff) + "." + std::to_string(server.address & 0xff);
    bool any = false;
    for (const Header& h : response.headers) {
        if (!EqualsNoCase(h.name, "Contact")) continue;
        std::string_view uri = h.value;
        const std::size_t open = uri.find('<');
        if (open != std::string_view::npos) {
            const std::size_t close = uri.find('>', open);
            if (close == std::string_view::npos) return false;
            uri = uri.substr(open + 1, close - open - 1);
        }
        if (uri.size() < 4 || !EqualsNoCase(uri.substr(0, 4), "sip:")) return false;
        uri.remove_prefix(4);
        if (const std::size_t at = uri.find('@'); at != std::string_view::npos) uri.remove_prefix(at + 1);
        uri = uri.substr(0, uri.find_first_of(";?, "));
        std::string_view host = uri;
        std::string_view port = "5060";
        if (const std::size_t colon = uri.find(':'); colon != std::string_view::npos) {
            host = uri.substr(0, colon);
            port = uri.substr(colon + 1);
        }
        if (host != address || port != std::to_string(server.port)) return false;
        any = true;
    }
    return any;
}

Verdict Make(Action action, Reason reason, const Message& message) {
    Verdict v;
    v.action = action;
    v.reason = reason;
    v.status = message.status;
    v.method = message.method;
    return v;
}

}  // namespace

Verdict Decide(const char* data, std::size_t size, const Peer& source, const Peer& server) {
    Message message;
    if (!(source == server) || server.port == 0) return Make(Action::Drop, Reason::Stranger, message);
    if (size > kMaxDatagramBytes) return Make(Action::Drop, Reason::TooLarge, message);
    const Reason parsed = Parse(std::string_view(data, size), message);
    if (parsed != Reason::None) return Make(Action::Drop, parsed, message);

    if (message.isResponse) {
        if ((message.status == 401 || message.status == 407) && !HasDigestChallenge(message))
            return Make(Action::Drop, Reason::UnusableChallenge, message);
        // A redirect of the registration is followed only to the server itself
        // (the credentials are for it alone); how often is the caller's to bound.
        if (message.status >= 300 && message.status < 400 && message.method == "REGISTER")
            return Make(RedirectsToServer(message, server) ? Action::Pass : Action::Drop, Reason::Redirect,
                        message);
        return Make(Action::Pass, Reason::None, message);
    }

    const bool inDialog = HasTag(message.Find("To")->value);
    const std::string& method = message.method;
    if (method == "INVITE" && !inDialog) {
        // An incoming call: the program places calls only. Declined here, so the
        // engine never builds a call for it.
        Verdict v = Make(Action::Reply, Reason::IncomingCall, message);
        v.reply = BuildReply(message, 486, "Busy Here");
        return v;
    }
    if (method == "ACK" && TagOf(message.Find("To")->value) == std::string_view(kDeclineTag))
        return Make(Action::Drop, Reason::OwnDecline, message);
    const bool served = method == "INVITE" || method == "ACK" || method == "BYE" || method == "CANCEL" ||
                        method == "OPTIONS" || method == "UPDATE" || method == "PRACK" ||
                        (method == "INFO" && inDialog);
    if (served) return Make(Action::Pass, Reason::None, message);
    // MESSAGE, REFER, SUBSCRIBE, NOTIFY, PUBLISH, INFO outside a call and every
    // other method: answered 405 by us, so the server stops retransmitting
    // and a sender through it learns at once. Strangers got nothing above:
    // answering them would make the program a reflector for spoofed sources.
    Verdict v = Make(Action::Reply, Reason::RefusedMethod, message);
    v.reply = BuildReply(message, 405, "Method Not Allowed");
    return v;
}

const char* ReasonText(Reason reason) {
    switch (reason) {
        case Reason::None:
            return "accepted";
        case Reason::Stranger:
            return "not from the SIP server";
        case Reason::TooLarge:
            return "datagram too large";
        case Reason::LineTooLong:
            return "line too long";
        case Reason::TooManyLines:
            return "too many header lines";
        case Reason::Malformed:
            return "not a SIP message";
        case Reason::IncomingCall:
            return "incoming call declined with 486 Busy Here";
        case Reason::RefusedMethod:
            return "method refused with 405";
        case Reason::OwnDecline:
            return "acknowledgement of our 486";
        case Reason::UnusableChallenge:
            return "challenge without a Digest scheme";
        case Reason::Redirect:
            return "redirect of the registration";
    }
    return "";
}

}  // namespace SipFilter
