// What the lobby suites share: the lobby form and texts, the records the server
// stand-in sends in as the server would relay them, and reading the screen back.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// "menu\netlobby" under dir/forms/menu: nine windows as the screen uses them.
bool nmt_WriteLobbyForm(const std::string& dir);
void nmt_InstallTexts();
void nmt_RemoveTexts();

// A lobby record to the client in stand-in slot 0; sender 255 for the server's own,
// else the server's number of another client.
void nmt_ServerSends(int sender, int sub, const uint8_t* data, int n);
void nmt_Settings(int connected, std::initializer_list<int32_t> ids);
void nmt_Joins(int sender, int32_t id, int ready, const char* first, int crest);
void nmt_Chats(int sender, int32_t from, int32_t to, const char* text);
// The stand-in passes on what came; at least a millisecond, so a frame bound also
// bounds the wait for the socket.
void nmt_PumpFrame();

// The texts of the objects of the lobby's window n, one a line.
std::string nmt_WindowTexts(int n);
int32_t nmt_LobbyObject(int window, int n);
void nmt_Click(int32_t object);

// The player screens' graphics file with the town crest "_STADTWAPPEN_BERLIN"
// (60 x 60 of 0, 200, 0) at entry 1470.
std::vector<uint8_t> nmt_BuildGfx();
// "Menu\SEARCH_NETWORK": window 0, the heading 1, the list 2, the buttons 3.
bool nmt_WriteSearchForm(const std::string& dir);
