#pragma once

#include <QMetaType>
#include <string>

// The state codes of a call, as the in-call window reads them.
namespace CallStateCode {
constexpr int kNull = 0;
constexpr int kCalling = 1;       // INVITE sent
constexpr int kIncoming = 2;      // INVITE received
constexpr int kEarly = 3;         // a provisional response with a tag (ringing)
constexpr int kConnecting = 4;    // 2xx received, ACK on its way
constexpr int kConfirmed = 5;     // answered
constexpr int kDisconnected = 6;  // ended; last_status holds the final status
}  // namespace CallStateCode

// Media status codes.
namespace MediaStatusCode {
constexpr int kNone = 0;
constexpr int kActive = 1;
}  // namespace MediaStatusCode

// The call record delivered with every call-state change.
struct CallInfo {
    int id = -1;  // the wrapper's call id
    int state = CallStateCode::kNull;
    int last_status = 0;           // SIP status code of the last response
    std::string last_status_text;  // its reason phrase
    int media_status = MediaStatusCode::kNone;
};

Q_DECLARE_METATYPE(CallInfo)
