#pragma once

#include <string>

struct _MSFactory;
struct _MSFilterDesc;

// The G.729 encoder of calls, always without Annex B (voice activity detection
// and discontinuous transmission).
//
// The engine's own G.729 encoder turns Annex B on whenever the far end's answer
// says "annexb=yes" (or says nothing, which means yes), and with it on, every
// packet it has no bits for (each 20 ms of a quiet line) is dropped without
// being freed: some 14 kB of memory lost per second of silence, for as long as
// the call lasts. We offer "annexb=no" ourselves, and plain G.729 frames are
// valid to a receiver with Annex B, so the calls' encoder is the engine's own
// with that one parameter held at "no".
namespace G729Encoder {

// `fmtp` with every annexb parameter set to "no" (parameters separated by ';',
// names compared without case); the rest unchanged.
std::string WithoutAnnexB(const std::string& fmtp);

// The media library's two factory functions this needs (the program reaches the
// engine through pointers it looks up when loading it; a program linked to the
// engine passes the functions themselves).
struct FactoryCalls {
    _MSFilterDesc* (*lookupFilterByName)(const _MSFactory* factory, const char* name);
    void (*registerFilter)(_MSFactory* factory, _MSFilterDesc* desc);
};

// Puts the encoder in front of the engine's own in `factory` (the engine's media
// factory; later encoders are chosen first). False when the engine has no G.729
// encoder to build it from.
bool Install(_MSFactory* factory, const FactoryCalls& calls);

}  // namespace G729Encoder
