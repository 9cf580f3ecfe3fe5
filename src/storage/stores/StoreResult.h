#pragma once

// How a store's read of many rows ended: every row delivered, no connection to
// the file (the open failure is logged), or a statement that failed (logged;
// the rows delivered before it stay delivered).
enum class ReadResult { Ok, CannotOpen, Failed };
