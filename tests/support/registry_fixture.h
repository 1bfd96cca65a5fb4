// A test with the memory table, the error handler showing its boxes into
// boxes (nothing exits) and a registry file of its own,
// <temp>/<pid>_<tag>_registry_<test>.txt, removed before and after.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

class RegistryTest : public ::testing::Test {
protected:
    explicit RegistryTest(const char* tag) : tag_(tag) {}
    void SetUp() override;
    void TearDown() override;
    // The texts of the boxes shown since SetUp.
    static std::vector<std::string> boxes;
    std::string regPath;

private:
    static int captureBox(const char* text, const char* title, unsigned flags);
    const char* tag_;
};
