// Stand-in for the error handler while it is not linked: keeps the messages.
#include <string>
#include <vector>

std::vector<std::string> g_errMessages;

int err_Message(const char* text) {
    g_errMessages.push_back(text ? text : "");
    return 0;
}
