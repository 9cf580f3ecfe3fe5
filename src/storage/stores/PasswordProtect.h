#pragma once

#include <string>

// Protects the passwords of remembered logins: AES-256-GCM under a random
// per-user key kept in ~/.config/Quelmi/login.key (mode 0600). The protected form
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

}  // namespace PasswordProtect
