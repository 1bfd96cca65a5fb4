// Shared set-up of the file system suites: an open error handler whose
// messages are caught, the allocation table, and a fresh root folder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/memory.h"
#include "base/vfs.h"
#include "platform/msgbox.h"
#include "tests/support/zip_writer.h"

inline std::vector<std::string>& vfsMessages()
{
    // Being local to an inline function, the list is one object for the whole program; SetUp
    // empties it so that said() sees only the current test's messages.
    static std::vector<std::string> m;
    return m;
}

// Answers at once, so no dialog waits for a user. A null text is kept as an empty string.
inline int vfsCaptureBox(const char* text, const char*, unsigned)
{
    vfsMessages().push_back(text ? text : "");
    return BOX_ANSWER_OK;
}

inline void vfsNoExit() {}

// TearDown undoes SetUp in reverse: the tree goes before the allocation table, and the hook
// outlives the error handler, so messages raised while closing are still caught.
class VfsTest : public ::testing::Test {
protected:
    std::string root;
    void SetUp() override
    {
        vfsMessages().clear();
        box_SetHook(vfsCaptureBox);
        err_Open(vfsNoExit, nullptr, nullptr, ERR_BOXES);
        m_Init(48000);
        root = fixture::makeTempDir("vfs");
    }
    void TearDown() override
    {
        vfs_exit(0);
        m_Shutdown();
        err_Close();
        box_SetHook(nullptr);
        fixture::removeTree(root);
    }
    void put(const std::string& rel, const std::string& data, uint32_t dos = 0)
    {
        fixture::writeFile(root + "/" + rel, data);
        if (dos)
            fixture::setFileTime(root + "/" + rel, dos);
    }
    void zip(const std::string& rel, const std::vector<fixture::ZipMember>& members)
    {
        fixture::writeZip(root + "/" + rel, members);
    }
    // Nothing is mounted by SetUp; a test writes its files first and then calls this.
    bool scan(int mode = VFS_MODE_UPPER) { return vfs_init(root.c_str(), mode) == 1; }
    // Everything a handle gives, read in small steps.
    static std::string readAll(VfsFile* f)
    {
        std::string s;
        // Seven bytes make longer contents span several reads. A negative count ends the loop and
        // puts "<error>" in front of what was read.
        char buf[7];
        int n;
        while ((n = vfs_fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, static_cast<size_t>(n));
        return n < 0 ? "<error>" + s : s;
    }
    std::string contents(const char* path, const char* mode = "rb")
    {
        VfsFile* f = vfs_Tfopen(path, mode);
        if (!f)
            return "<none>";
        std::string s = readAll(f);
        vfs_fclose(f);
        return s;
    }
    bool said(const std::string& part)
    {
        for (const std::string& m : vfsMessages())
            if (m.find(part) != std::string::npos)
                return true;
        return false;
    }
};
