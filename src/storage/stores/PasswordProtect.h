#pragma once

#include <string>

// Protects the passwords of remembered logins: AES-256-GCM under a random
// per-user key kept in the desktop's keyring (the Secret Service) where one runs,
// else in ~/.config/Quelmi/login.key (mode 0600; a key file others may read is
// removed and replaced). A key file found when a keyring runs moves into it, so
// the passwords it protects keep working. The keyring is asked once per process
// (each question may block, for at most a few seconds). The protected form
// starts with a prefix that a plain-text password (letters and digits) never has.
namespace PasswordProtect {

// The protected form of a password; empty input gives empty output.
std::string Protect(const std::string& plain);

// The password of a stored value: a protected value is decrypted, any other value
// is taken as the password itself (rows written before protection existed).
// A protected value that cannot be decrypted gives an empty password.
std::string Unprotect(const std::string& stored);

bool IsProtected(const std::string& stored);

// The key file path (tests point HOME or XDG_CONFIG_HOME at a temporary folder).
std::string KeyPath();

// Where the key is kept: the keyring where one runs (the default), or the key
// file only. Setting it forgets what the keyring said so far.
enum class KeyStore { Automatic, FileOnly };
void SetKeyStore(KeyStore store);

}  // namespace PasswordProtect
