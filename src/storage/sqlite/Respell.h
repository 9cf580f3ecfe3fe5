#pragma once

struct sqlite3;

// Spells again every name of an open "contact.db" whose stored spelling holds "?"
// (written when only GB2312 characters had a spelling; 王玥 was stored as "Wang?"):
// rows of `contact` and of `history` whose SpellName differs from the stored `spell`
// get the new spelling, in one transaction with bound parameters. A spelling that
// still holds "?" (a character without any reading) is left as it is, so running it
// again changes nothing. Returns the number of rows changed, or -1 when a statement
// failed: the engine's text is logged (module "SqliteDB") and nothing is changed.
int RespellNames(sqlite3* db);
