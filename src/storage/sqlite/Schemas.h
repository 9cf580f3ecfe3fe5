#pragma once

// The statements that create the tables of the program's three database files:
// "areaCode.db" (areaCode), "loginInfo.db" (login) and "contact.db" (contact and
// history). Existing files were made with these; they are never altered.
namespace Schemas {

extern const char kAreaCode[];
extern const char kLogin[];
extern const char kContact[];
extern const char kHistory[];

}  // namespace Schemas
