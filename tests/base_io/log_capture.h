// The error handler with its log files in a temporary folder, so tests can
// read what a call reported.
#pragma once
#include <string>

// Opens the handler once (files only); later calls do nothing. The test
// program also gets the memory table once, before its first test.
void logcap_Open();
// Text written to the error channel since the last call.
std::string logcap_Take();
// True when the error channel got a line holding the text since the last
// take (and takes it all).
bool logcap_Has(const char* text);
// The temporary folder of this test program (ends with '/').
const std::string& logcap_Dir();
// A new empty folder below it (removed first when it exists), ending with '/'.
std::string logcap_FreshDir(const char* name);
