// The engine on a null device over a data folder with "objects/" and
// "textures/"; mesh and texture-set files are written by the tests.
#pragma once
#include <string>
#include <vector>

#include "tests/d3/d3_fixture.h"
#include "tests/support/bgf_writer.h"
#include "units/d3/d3_meshfile.h"

class D3Mesh : public D3DisplayTest {
protected:
    D3Mesh() : D3DisplayTest("d3mesh") {}
    std::string root;
    void SetUp() override;
    void TearDown() override;
    // Writes objects/<name> and makes the file system see it.
    void put(const std::string& name, const std::vector<uint8_t>& bytes);
    void rescan();
    std::vector<uint8_t> bytesOf(const std::string& name) const;
    std::string pathOf(const std::string& name) const { return root + "objects/" + name; }
};

// The read buffer of a built file; false when the reader refused it.
bool meshtest_Read(const std::vector<uint8_t>& bytes, D3MeshReadBuffer* out);
