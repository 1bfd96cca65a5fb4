// A fresh folder as the file system for each test, the standard prototype tables
// loaded (for object names), and every table of the AI and history files emptied
// again afterwards.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class AiDataTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes bytes as a plain file below the folder through the file system.
    void put(const char* path, const std::vector<uint8_t>& bytes);
    // Writes a text file below the folder (disk path relative to it).
    void putText(const std::string& rel, const std::string& text);

    std::string dir;    // ends with '/'
};

// Little-endian builders for the fixtures.
void fx_U32(std::vector<uint8_t>& b, uint32_t v);
void fx_F32(std::vector<uint8_t>& b, float v);
void fx_Bytes(std::vector<uint8_t>& b, const void* p, size_t n);
