/*
 * Holds the create-table statements as constant strings; nothing here runs them, and callers pass
 * them to the engine.
 */
#include "sqlite/Schemas.h"

namespace Schemas {

// TABS splices tab runs into the literals; the engine reads them as whitespace, so the table
// definitions are unchanged, but the stored schema text keeps them.
#define TABS "\t\t\t"
const char kAreaCode[] =
    "create table [areaCode]([id] integer primary key, [province] varchar(20) not null, [city] "
    "varchar(20) not null, [code] varchar(10))";
const char kLogin[] =
    "create table [login]([id] integer primary key, [account] varchar(20) unique not null, [password] "
    "varchar(20) not null, [rememberPwd] integer default 0, [autoLogin] integer default 0, [recentLogin] "
    "integer default 0)";
const char kContact[] =
    "create table [contact]([id] integer primary key, [userGroup] varchar(10) default user, [nickName] "
    "varchar(20), [spell] varchar(50), " TABS
    " [defaultCity] varchar(50), [defaultPhone] varchar(15), [phone1] varchar(15), [city1] varchar(50), "
    "[phone2] varchar(15), [city2] varchar(50), " TABS
    " [phone3] varchar(15), [city3] varchar(50), [phone4] varchar(15), [city4] varchar(50), [phone5] "
    "varchar(15), [city5] varchar(50), " TABS
    " [qq] varchar(15), [email] varchar(50), [remark] text, "
    "[headImage] text)";
// contactId declares no foreign key, so the engine does not tie a history row to a contact row.
const char kHistory[] =
    "create table [history]([id] integer primary key, [contactId] integer, [nickName] varchar(20), " TABS
    " [number] varchar(15), [spell] varchar(50), [city] varchar(50), [startTime] datetime, [duration] "
    "varchar(10))";
#undef TABS

}  // namespace Schemas
