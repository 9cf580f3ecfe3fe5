#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Decides, before the engine reads it, what becomes of a datagram that waits on
// the engine's SIP socket. Only the configured SIP server talks to the engine:
// anything from another address or port, anything larger or with longer lines
// than the server ever sends, and every request the program never needs is kept
// from the engine. A pure function of the bytes, their source and the server's
// address, so that it can be tested and fuzzed without an engine.
namespace SipFilter {

// Bounds, with their reason. The largest message the service's server sends is
// the 200 OK of a call with its SDP after a proxy added its Via and
// Record-Route lines: some 1,500 bytes, every line under 300 bytes (the
// longest: a Contact with instance parameters, a digest challenge). The engine's
// parser needs time growing with the square of a line's length (a 5,000-byte Via
// line kept it busy for seconds), and keeps memory in proportion to a message's
// size: these bounds leave the service more than twice its room and keep the
// parser's work small.
constexpr std::size_t kMaxDatagramBytes = 4096;
constexpr std::size_t kMaxLineBytes = 512;
constexpr std::size_t kMaxHeaderLines = 64;

// The server, as numbers: IPv4 address in host order and UDP port.
struct Peer {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
    bool operator==(const Peer& other) const { return address == other.address && port == other.port; }
};

enum class Action {
    Pass,   // the engine reads it
    Drop,   // consumed unread; nothing is answered
    Reply,  // consumed; `reply` goes back to the server instead
};

// Why a datagram was kept from the engine (for the engine log and the tests).
enum class Reason {
    None,
    Stranger,           // not from the server's address and port
    TooLarge,           // over kMaxDatagramBytes
    LineTooLong,        // a line over kMaxLineBytes
    TooManyLines,       // more than kMaxHeaderLines header lines
    Malformed,          // not a SIP message (no start line, no Call-ID, CSeq, From, To or Via)
    IncomingCall,       // an INVITE outside a call: declined with 486
    RefusedMethod,      // a request the program never serves: 405
    OwnDecline,         // the ACK of a 486 we sent ourselves
    UnusableChallenge,  // a 401/407 whose challenges are all of a scheme other than Digest
    Redirect,           // a 3xx to a REGISTER
};

struct Verdict {
    Action action = Action::Drop;
    Reason reason = Reason::Malformed;
    int status = 0;      // a response's status code; 0 for a request
    std::string method;  // a request's method, or the CSeq method of a response
    std::string reply;   // Action::Reply: the bytes to send back
};

// The to-tag of the 486 answers built here, so that their ACKs are recognised.
constexpr const char kDeclineTag[] = "q486d";

Verdict Decide(const char* data, std::size_t size, const Peer& source, const Peer& server);

const char* ReasonText(Reason reason);

}  // namespace SipFilter
