// The datagram filter in front of the engine's SIP socket: what reaches the
// engine, what is answered by us, what is dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "telephony/SipFilter.h"

namespace {

using SipFilter::Action;
using SipFilter::Reason;

// Every helper below uses this as the configured server and, unless told otherwise, as the
// datagram's source, so a test changes the source only to probe the stranger rule.
const SipFilter::Peer kServer{0x7f000001, 5068};  // 127.0.0.1:5068

// Builds a UDP request as the server would relay it: the server's Via on top of a far Via, a From
// with display name and tag, a To whose tag (when given) marks the request as in-dialog, a fixed
// Call-ID, and CSeq 7 repeating the method; extra headers go just before Content-Length 0 and the
// blank line.
std::string Request(const std::string& method, const std::string& toTag = "", const std::string& extra = "",
                    const std::string& display = "\"13800000000\"") {
    return method + " sip:10001@127.0.0.1:40000 SIP/2.0\r\n" +
           "Via: SIP/2.0/UDP 127.0.0.1:5068;branch=z9hG4bKtop\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:6000;branch=z9hG4bKfar;rport=6000\r\n"
           "From: " +
           display +
           " <sip:20000@127.0.0.1:5068>;tag=from1\r\n"
           "To: <sip:10001@127.0.0.1:5068>" +
           (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n" +
           "Call-ID: abc-123\r\n"
           "CSeq: 7 " +
           method + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

// A response to one of our own requests; the caller picks the CSeq method, which is how the filter
// tells a REGISTER answer from an INVITE answer.
std::string Response(const std::string& statusLine, const std::string& cseqMethod,
                     const std::string& extra = "") {
    return "SIP/2.0 " + statusLine + "\r\n" +
           "Via: SIP/2.0/UDP 127.0.0.1:40000;branch=z9hG4bKmine;rport=40000\r\n"
           "From: <sip:10001@127.0.0.1:5068>;tag=mine\r\n"
           "To: <sip:10001@127.0.0.1:5068>;tag=theirs\r\n"
           "Call-ID: reg-1\r\n"
           "CSeq: 2 " +
           cseqMethod + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
}

// The configured server is always kServer here; only the source varies.
SipFilter::Verdict Decide(const std::string& bytes, SipFilter::Peer source = kServer) {
    return SipFilter::Decide(bytes.data(), bytes.size(), source, kServer);
}

// A stranger differs from the server in port alone, in address alone, or in both.
TEST(SipFilter, OnlyTheServersAddressAndPortReachTheEngine) {
    const std::string options = Request("OPTIONS");
    EXPECT_EQ(Decide(options).action, Action::Pass);
    for (SipFilter::Peer stranger :
         {SipFilter::Peer{0x7f000001, 5069}, SipFilter::Peer{0x7f000002, 5068}, SipFilter::Peer{0, 0}}) {
        const auto verdict = Decide(options, stranger);
        EXPECT_EQ(verdict.action, Action::Drop);
        EXPECT_EQ(verdict.reason, Reason::Stranger);
        // Whatever it says: a stranger is never answered (no reflection to a spoofed source).
        EXPECT_EQ(Decide(Request("INVITE"), stranger).action, Action::Drop);
    }
    // Without a configured server nothing passes.
    EXPECT_EQ(SipFilter::Decide(options.data(), options.size(), kServer, SipFilter::Peer{}).action,
              Action::Drop);
}

TEST(SipFilter, OversizedDatagramsAndLongLinesInAnyHeaderAreDropped) {
    // Exactly kMaxLineBytes characters, so any header name or start-line text added to it pushes
    // the line over the bound.
    const std::string longText(SipFilter::kMaxLineBytes, 'a');
    struct Case {
        const char* what;
        std::string bytes;
        Reason reason;
    };
    const std::vector<Case> cases = {
        {"datagram of short lines",
         [&] {
             std::string pad;
             // The padding grows just past kMaxDatagramBytes in 109-byte lines ("X-Pad: ", 100
             // bytes, CRLF), so the expected TooLarge comes from the datagram's total size, not
             // from any single line.
             while (pad.size() <= SipFilter::kMaxDatagramBytes)
                 pad += "X-Pad: " + std::string(100, 'p') + "\r\n";
             return Request("OPTIONS", "", pad);
         }(),
         Reason::TooLarge},
        {"Via host", Request("OPTIONS", "", "Via: SIP/2.0/UDP " + longText + ";branch=z9hG4bKx\r\n"),
         Reason::LineTooLong},
        {"display name", Request("INVITE", "", "", "\"" + longText + "\""), Reason::LineTooLong},
        {"To", Request("BYE", "t" + longText), Reason::LineTooLong},
        {"Call-ID", Request("OPTIONS", "", "Call-ID: " + longText + "\r\n"), Reason::LineTooLong},
        {"Authorization", Request("OPTIONS", "", "Authorization: Digest " + longText + "\r\n"),
         Reason::LineTooLong},
        {"Contact", Request("OPTIONS", "", "Contact: <sip:" + longText + ">\r\n"), Reason::LineTooLong},
        {"start line", "OPTIONS sip:" + longText + " SIP/2.0\r\n", Reason::LineTooLong},
        {"response", Response("200 OK", "REGISTER", "Record-Route: <sip:" + longText + ">\r\n"),
         Reason::LineTooLong},
        {"header count",
         [] {
             std::string many;
             // Request already carries seven headers (two Via, From, To, Call-ID, CSeq,
             // Content-Length), so adding kMaxHeaderLines more takes the count past the bound.
             for (std::size_t i = 0; i < SipFilter::kMaxHeaderLines; ++i) many += "X-H: 1\r\n";
             return Request("OPTIONS", "", many);
         }(),
         Reason::TooManyLines},
    };
    for (const Case& c : cases) {
        const auto verdict = Decide(c.bytes);
        EXPECT_EQ(verdict.action, Action::Drop) << c.what;
        EXPECT_EQ(verdict.reason, c.reason) << c.what;
    }
    // At the bound itself a line still passes.
    const std::string atBound = "X-Pad: " + std::string(SipFilter::kMaxLineBytes - 7, 'b') + "\r\n";
    // "X-Pad: " is 7 bytes, so the line is exactly kMaxLineBytes long before its CRLF: the bound
    // is inclusive and does not count the line ending.
    EXPECT_EQ(Decide(Request("OPTIONS", "", atBound)).action, Action::Pass);
}

TEST(SipFilter, WhatIsNoSipMessageIsDropped) {
    const std::string ok = Request("OPTIONS");
    // Each of these is dropped: an empty datagram, blank lines only, text without a start line,
    // headers missing their final blank line, a header line without a colon, version SIP/3.0, a
    // status code that is not a number, and a folded continuation line starting with a space.
    for (const std::string& bytes :
         {std::string(), std::string("\r\n\r\n"), std::string("hello"), ok.substr(0, ok.size() - 2),
          Request("OPTIONS", "", "bad header line\r\n"), std::string("OPTIONS sip:x SIP/3.0\r\n\r\n"),
          std::string("SIP/2.0 2x0 OK\r\n\r\n"), Request("OPTIONS", "", " folded\r\n")}) {
        EXPECT_EQ(Decide(bytes).action, Action::Drop) << bytes;
    }
    std::string noCallId = ok;
    // Removing only the Call-ID line leaves an otherwise well-formed request, so the reason
    // Malformed shows that Call-ID is required.
    noCallId.erase(noCallId.find("Call-ID"), std::string("Call-ID: abc-123\r\n").size());
    EXPECT_EQ(Decide(noCallId).reason, Reason::Malformed);
}

TEST(SipFilter, RequestsTheProgramNeverServesAreAnswered405EvenInADialog) {
    // REGISTER and the unknown FOO are answered as well; none of these methods reaches the engine
    // outside a dialog.
    for (const std::string method :
         {"MESSAGE", "REFER", "SUBSCRIBE", "NOTIFY", "PUBLISH", "INFO", "REGISTER", "FOO"}) {
        const auto verdict = Decide(Request(method));
        EXPECT_EQ(verdict.action, Action::Reply) << method;
        EXPECT_EQ(verdict.reason, Reason::RefusedMethod) << method;
        // The reply must begin with the 405 status line (rfind at position 0) and echo the
        // request's CSeq, method included.
        EXPECT_EQ(verdict.reply.rfind("SIP/2.0 405 Method Not Allowed\r\n", 0), 0u) << verdict.reply;
        EXPECT_NE(verdict.reply.find("CSeq: 7 " + method + "\r\n"), std::string::npos) << verdict.reply;
    }
    // A transfer inside the running call is refused as well.
    const auto refer = Decide(Request("REFER", "dialog1", "Refer-To: <sip:13900000000@127.0.0.1:5068>\r\n"));
    EXPECT_EQ(refer.action, Action::Reply);
    // In a dialog, the 405 keeps the request's own To tag instead of adding one.
    EXPECT_NE(refer.reply.find("To: <sip:10001@127.0.0.1:5068>;tag=dialog1\r\n"), std::string::npos);
    // INFO inside a call is the engine's.
    EXPECT_EQ(Decide(Request("INFO", "dialog1")).action, Action::Pass);
}

// An INVITE without a To tag is answered 486 by the filter, so the engine never learns of an
// incoming call.
TEST(SipFilter, AnIncomingCallIsDeclined486ByTheFilterAndItsAckConsumed) {
    const auto verdict = Decide(Request("INVITE"));
    ASSERT_EQ(verdict.action, Action::Reply);
    EXPECT_EQ(verdict.reason, Reason::IncomingCall);
    // The Via lines, From, Call-ID and CSeq are copied from the request in their order; only To
    // gains kDeclineTag.
    const std::string expected =
        "SIP/2.0 486 Busy Here\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:5068;branch=z9hG4bKtop\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:6000;branch=z9hG4bKfar;rport=6000\r\n"
        "From: \"13800000000\" <sip:20000@127.0.0.1:5068>;tag=from1\r\n"
        "To: <sip:10001@127.0.0.1:5068>;tag=" +
        std::string(SipFilter::kDeclineTag) +
        "\r\n"
        "Call-ID: abc-123\r\n"
        "CSeq: 7 INVITE\r\n"
        "Content-Length: 0\r\n\r\n";
    EXPECT_EQ(verdict.reply, expected);
    // An ACK carrying kDeclineTag is recognised as the end of our own decline and dropped, so the
    // engine never sees a transaction it did not start.
    EXPECT_EQ(Decide(Request("ACK", SipFilter::kDeclineTag)).reason, Reason::OwnDecline);
    EXPECT_EQ(Decide(Request("ACK", SipFilter::kDeclineTag)).action, Action::Drop);
    // Compact header names are read as well.
    const auto compact = Decide(
        "INVITE sip:10001@127.0.0.1 SIP/2.0\r\nv: SIP/2.0/UDP 127.0.0.1:5068;branch=z9hG4bKc\r\n"
        "f: <sip:1@h>;tag=a\r\nt: <sip:2@h>\r\ni: c1\r\nCSeq: 1 INVITE\r\nl: 0\r\n\r\n");
    EXPECT_EQ(compact.action, Action::Reply);
    EXPECT_NE(compact.reply.find("Call-ID: c1\r\n"), std::string::npos);
}

TEST(SipFilter, WhatACallNeedsReachesTheEngine) {
    // OPTIONS and CANCEL pass without a To tag; ACK, BYE, a re-INVITE and UPDATE pass inside a
    // dialog, and the verdict reports the parsed method.
    for (const auto& [method, toTag] :
         std::vector<std::pair<std::string, std::string>>{{"OPTIONS", ""},
                                                          {"ACK", "dialog1"},
                                                          {"BYE", "dialog1"},
                                                          {"CANCEL", ""},
                                                          {"INVITE", "dialog1"},
                                                          {"UPDATE", "dialog1"}}) {
        const auto verdict = Decide(Request(method, toTag));
        EXPECT_EQ(verdict.action, Action::Pass) << method;
        EXPECT_EQ(verdict.method, method);
    }
    // For a response, the status comes from the status line and the method from the CSeq line.
    const auto ok = Decide(Response("200 OK", "INVITE", "Content-Type: application/sdp\r\n"));
    EXPECT_EQ(ok.action, Action::Pass);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.method, "INVITE");
}

// A 401 or 407 passes only when at least one challenge header uses Digest, in any letter case; a
// 302 passes only with exactly one Contact whose host and port are the server's, with or without a
// user part and URI parameters; a 302 keeps the reason Redirect whether it passes or is dropped.
TEST(SipFilter, OnlyDigestChallengesAndRedirectsToTheServerReachTheEngine) {
    struct Case {
        std::string bytes;
        Action action;
        Reason reason;
    };
    const std::vector<Case> cases = {
        {Response("401 Unauthorized", "REGISTER", "WWW-Authenticate: Basic realm=\"x\"\r\n"), Action::Drop,
         Reason::UnusableChallenge},
        {Response("401 Unauthorized", "REGISTER"), Action::Drop, Reason::UnusableChallenge},
        {Response("407 Proxy Authentication Required", "INVITE", "Proxy-Authenticate: Basic realm=\"x\"\r\n"),
         Action::Drop, Reason::UnusableChallenge},
        {Response(
             "401 Unauthorized", "REGISTER",
             "WWW-Authenticate: Basic realm=\"x\"\r\nWWW-Authenticate: Digest realm=\"x\", nonce=\"n\"\r\n"),
         Action::Pass, Reason::None},
        {Response("407 Proxy Authentication Required", "INVITE",
                  "Proxy-Authenticate: digest realm=\"x\"\r\n"),
         Action::Pass, Reason::None},
        {Response("302 Moved", "REGISTER", "Contact: <sip:127.0.0.1:5068>\r\n"), Action::Pass,
         Reason::Redirect},
        {Response("302 Moved", "REGISTER", "Contact: sip:10001@127.0.0.1:5068;transport=udp\r\n"),
         Action::Pass, Reason::Redirect},
        {Response("302 Moved", "REGISTER", "Contact: <sip:127.0.0.1:5099>\r\n"), Action::Drop,
         Reason::Redirect},
        {Response("302 Moved", "REGISTER", "Contact: <sip:evil.example:5068>\r\n"), Action::Drop,
         Reason::Redirect},
        {Response("302 Moved", "REGISTER",
                  "Contact: <sip:127.0.0.1:5068>\r\nContact: <sip:127.0.0.2:5068>\r\n"),
         Action::Drop, Reason::Redirect},
        {Response("302 Moved", "REGISTER"), Action::Drop, Reason::Redirect},
        {Response("503 Service Unavailable", "REGISTER", "Retry-After: 0\r\n"), Action::Pass, Reason::None},
    };
    // Each case checks both the action and the reason, since a passed redirect and a dropped one
    // differ only in action.
    for (const Case& c : cases) {
        const auto verdict = Decide(c.bytes);
        EXPECT_EQ(verdict.action, c.action) << c.bytes;
        EXPECT_EQ(verdict.reason, c.reason) << c.bytes;
    }
}

}  // namespace
