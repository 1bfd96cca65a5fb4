/*
 * Writes text files byte for byte and brings the text table back to empty between tests. The reset
 * unloads first, while the table still knows its files, then zeroes files, pointers and counters,
 * and closes the file system last.
 */
#include "tests/support/texts_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/texts.h"
#include "base/vfs.h"
#include "tests/support/bmp_writer.h"

// Adds no line end and no closing zero. ASSERT_TRUE leaves only this function, so the caller runs
// on after a failed write.
void txtfix_WriteText(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(bmpw_WriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
}

void txtfix_Reset()
{
    txt_UnloadAll();
    std::memset(txt_Files, 0, sizeof txt_Files);
    for (auto& t : txt_Text) t = nullptr;
    txt_Count = 0;
    txt_Ready = 0;
    vfs_exit(0);
}
