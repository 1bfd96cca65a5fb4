// Text files for the text-table suites, and the table emptied between tests.
#pragma once
#include <string>

// Writes the text as the file's bytes (fails the test when it cannot).
void txtfix_WriteText(const std::string& path, const std::string& text);
// Unloads the texts, clears what unloading keeps so the next test starts
// empty, and closes the file system.
void txtfix_Reset();
