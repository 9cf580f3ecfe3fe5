#pragma once

#include <string>
#include <vector>

// Where the program keeps its files: the data folder "Quelmi" in the user's
// documents folder, and one sub-folder per account inside it.
namespace DataPaths {

// The documents folder joined with "Quelmi"; "/Quelmi" when the documents
// folder cannot be determined.
std::string DataDir();

// The name of the per-account folder for an account id. A plain folder name is
// used as it is; an id that is empty, holds a path separator or a control
// character, or is only dots is turned into "account-" followed by the hex
// digits of its bytes, so it always names a folder directly inside the data folder.
std::string AccountFolderName(const std::string& accountId);

// dataDir joined with the account's folder name.
std::string UserDir(const std::string& dataDir, const std::string& accountId);

// Creates the folder (mode 0700) and any missing parent; an existing folder or
// any failure is ignored.
void CreateFolder(const std::string& path);

// Every file and folder the process creates from now on is for its user alone
// (file mode creation mask 077: files 0600, folders 0700).
void RestrictNewFiles();

// Takes the group and other permissions away from `path` and, when it is a
// folder, from what it holds down to `depth` levels (symbolic links are neither
// followed nor changed; only the user's own items are changed). Returns one text
// per item narrowed, or that could not be narrowed, for the error log.
std::vector<std::string> NarrowToOwner(const std::string& path, int depth);

// The user's private run-time folder for the lock, the single-instance socket and
// the sound client's configuration: $XDG_RUNTIME_DIR when it is the user's own
// folder; otherwise "quelmi-<uid>" in the temporary folder, made with mode 0700,
// or, when that name is taken by anything but such a folder of the user's,
// "Quelmi/run" in the user's cache folder. Never a folder another user made or
// could write into. Empty, with the reason in `problem`, when none can be had.
std::string RuntimeDir(std::string* problem = nullptr);

}  // namespace DataPaths
