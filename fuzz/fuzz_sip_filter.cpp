// libFuzzer harness for the SIP datagram filter: any bytes from the server or a
// stranger. Nothing but the server is ever let through or answered, nothing over
// the bounds passes, and every answer is a SIP response of ours.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "telephony/SipFilter.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const SipFilter::Peer server{0x7f000001, 5068};
    SipFilter::Peer source = server;
    if (input.ConsumeBool()) source.port = input.ConsumeIntegral<std::uint16_t>();
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    const SipFilter::Verdict verdict = SipFilter::Decide(bytes.data(), bytes.size(), source, server);
    if (!(source == server)) Require(verdict.action == SipFilter::Action::Drop);
    if (verdict.action != SipFilter::Action::Drop) {
        Require(bytes.size() <= SipFilter::kMaxDatagramBytes);
        Require(verdict.reason != SipFilter::Reason::LineTooLong &&
                verdict.reason != SipFilter::Reason::Malformed);
    }
    if (verdict.action == SipFilter::Action::Reply) {
        Require(verdict.reply.rfind("SIP/2.0 486 ", 0) == 0 || verdict.reply.rfind("SIP/2.0 405 ", 0) == 0);
        // Our answer is itself a message the filter reads as a well-formed response.
        const SipFilter::Verdict again =
            SipFilter::Decide(verdict.reply.data(), verdict.reply.size(), server, server);
        Require(again.reason != SipFilter::Reason::Malformed);
    } else {
        Require(verdict.reply.empty());
    }
    return 0;
}
