// Window helpers the menu screens share.
#pragma once
#include <cstdint>
#include <vector>

// Lays the window's text out once without drawing, so the objects its codes
// make (input fields, selectable lines) exist.
void menu_LayOutWindow(int32_t window);
// The objects of a window of one type (-1 any), from list position `from` on.
std::vector<int32_t> menu_WindowObjects(int32_t window, int32_t type, int32_t from = 0);
int32_t menu_WindowObjectCount(int32_t window);
