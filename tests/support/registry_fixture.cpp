/*
 * Gives each registry test its own memory table, error handler and registry file, and collects
 * message boxes in a list while answering them with OK. SetUp opens the memory table before the
 * error handler, and TearDown takes the box hook out first and shuts the memory table last. The
 * list is static because the hook is a function without an instance, so SetUp has to empty it for
 * every test.
 */
#include "tests/support/registry_fixture.h"

#include <unistd.h>

#include <cstdio>

#include "base/error.h"
#include "base/memory.h"
#include "platform/msgbox.h"
#include "platform/regstore.h"

std::vector<std::string> RegistryTest::boxes;

int RegistryTest::captureBox(const char* text, const char*, unsigned)
{
    boxes.push_back(text);
    return BOX_ANSWER_OK;
}

void RegistryTest::SetUp()
{
    m_Init(4096);
    err_Open([] {}, nullptr, nullptr, ERR_BOXES);
    box_SetHook(captureBox);
    boxes.clear();
    regPath = ::testing::TempDir() + std::to_string(getpid()) + "_" + tag_ + "_registry_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    std::remove(regPath.c_str());
    rs_SetPath(regPath.c_str());
}

void RegistryTest::TearDown()
{
    box_SetHook(nullptr);
    err_Close();
    rs_SetPath(nullptr);
    std::remove(regPath.c_str());
    m_Shutdown();
}
