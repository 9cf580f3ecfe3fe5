#pragma once

#include <string>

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

// Creates the folder and any missing parent; an existing folder or any failure
// is ignored.
void CreateFolder(const std::string& path);

}  // namespace DataPaths
