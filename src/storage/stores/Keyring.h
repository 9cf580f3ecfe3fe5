#pragma once

#include <string>

// The desktop's keyring (the Secret Service on the session bus: GNOME Keyring,
// KWallet) holding the key of remembered passwords. Every call blocks its caller
// for at most `timeoutMs`; a keyring that answers slower counts as unavailable.
namespace Keyring {

enum class Result { Found, Missing, Unavailable };

// True when a Secret Service runs on the session bus now. It is never started
// for the program (that could block on an unlock prompt).
bool Running(int timeoutMs, std::string* why);

// The stored key text, when there is one.
Result Lookup(std::string* secret, int timeoutMs, std::string* why);

// Stores the key text (replacing an older one); true when stored.
bool Store(const std::string& secret, int timeoutMs, std::string* why);

}  // namespace Keyring
