/*
 * Serialises a mesh description into a stream of one-byte codes followed by their values, and
 * supplies ready descriptions to feed it. The body is collected in a writer of its own, because
 * its length is stored in front of it. Optional parts leave out their code altogether when empty,
 * while declared counts and the length can be made to differ from the content. The ready meshes
 * are plain descriptions, so a caller can change them before building and then write the bytes to
 * disk.
 */
#include "tools/writers/bgf_writer.h"

#include <cstring>
#include <fstream>

#include "platform/bytes.h"

namespace {

void material(ByteWriter& o, const BgfMaterial& m)
{
    o.u8(5);
    // An empty name writes neither code nor text, so the material then holds no trace of that
    // texture.
    if (!m.base.empty()) { o.u8(7); o.text(m.base); }
    if (!m.bump.empty()) { o.u8(9); o.text(m.bump); }
    if (!m.env.empty()) { o.u8(8); o.text(m.env); }
    o.u8(10); o.u8(m.alphaType);
    o.u8(38); o.u8(m.alphaValue);
    o.u8(11); o.u8(m.colorKey);
    o.u8(12); o.u8(m.noMipmap);
    o.u8(13); o.u8(m.scrollX);
    o.u8(14); o.u8(m.scrollY);
    o.u8(15); o.f32(m.uTile);
    o.u8(16); o.f32(m.vTile);
    o.u8(17); o.f32(m.uOffset);
    o.u8(18); o.f32(m.vOffset);
    o.u8(19); o.f32(m.rotate);
    o.u8(40);
}

}  // namespace

std::vector<uint8_t> bgfw_Build(const BgfDesc& s)
{
    ByteWriter st;
    // Called from two places under opposite conditions, so the SPACE byte is written at most once,
    // before or after the leading int.
    auto space = [&] {
        if (s.spaceFlags >= 0) { st.u8(2); st.u8(uint8_t(s.spaceFlags)); }
    };
    if (s.spaceFirst) space();
    if (s.leadInt) { st.u8(1); st.i32(0); }
    if (!s.spaceFirst) space();
    st.b.insert(st.b.end(), s.extraTop.begin(), s.extraTop.end());
    if (!s.materials.empty()) {
        st.u8(3);
        st.u8(4);
        st.i32(int32_t(s.materials.size()));
        for (const BgfMaterial& m : s.materials) material(st, m);
        st.u8(40);
    }
    // One byte is enough for indices 0 to 253 with 255 kept for "none". From 255 materials on,
    // every face stores a full int instead, and "none" is then -1.
    const bool byteRef = s.materials.size() <= 254;
    if (!s.meshes.empty()) {
        st.u8(20);
        st.u8(21);
        st.text("object");
        for (const BgfMesh& m : s.meshes) {
            st.u8(23);
            st.u8(24); st.i32(0);
            st.u8(25); st.i32(int32_t(m.xyz.size() / 3));
            st.u8(26); st.i32(m.declaredFaces >= 0 ? m.declaredFaces : int32_t(m.faces.size()));
            st.u8(27);
            for (float f : m.xyz) st.f32(f);
            st.u8(28);
            for (const BgfFace& f : m.faces) {
                st.u8(29);
                for (int32_t i : f.v) st.i32(i);
                st.u8(30);
                for (float x : f.u) st.f32(x);
                for (float x : f.w) st.f32(x);
                // Texture coordinates are grouped by component, not by corner: three u, three v,
                // then three zeros. Code 31 below is followed by three more zeros.
                for (int i = 0; i < 3; i++) st.f32(0.0f);
                st.u8(31);
                for (int i = 0; i < 3; i++) st.f32(0.0f);
                st.u8(32);
                if (byteRef) st.u8(f.material < 0 ? 255 : uint8_t(f.material));
                else st.i32(f.material);
            }
            // Each mesh ends with two 40s; the one after the loop ends the group of meshes, and
            // the last one in the body ends the stream.
            st.u8(40);
            st.u8(40);
        }
        st.u8(40);
    }
    if (!s.points.empty()) {
        st.u8(55);
        st.i32(int32_t(s.points.size()));
        for (const BgfPoint& p : s.points) {
            // Name, position and rotation each have a zero byte in front. No 40 follows the
            // points.
            st.u8(0);
            st.text(p.name);
            st.u8(0);
            for (float x : p.position) st.f32(x);
            st.u8(0);
            for (float x : p.rotation) st.f32(x);
        }
    }
    st.u8(40);

    ByteWriter o;
    o.i32(0x00464742);  // header, not read
    o.u8(46);
    // Counts the body with its final 40, but neither the 9 bytes of header, code and length nor
    // the trailer. With lengthDelta at 0 it is exact.
    o.i32(int32_t(st.b.size()) + s.lengthDelta);
    o.b.insert(o.b.end(), st.b.begin(), st.b.end());
    o.b.insert(o.b.end(), s.trailer.begin(), s.trailer.end());
    return o.b;
}

bool bgfw_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
}

BgfDesc bgfw_Cube(float h, const std::string& texture)
{
    BgfDesc s;
    BgfMaterial m;
    m.base = texture;
    s.materials.push_back(m);
    BgfMesh mesh;
    for (int i = 0; i < 8; i++) {
        // The bits of i choose the signs of x, y and z: i = 5 (binary 101) gives (h, -h, h).
        mesh.xyz.push_back((i & 1) ? h : -h);
        mesh.xyz.push_back((i & 2) ? h : -h);
        mesh.xyz.push_back((i & 4) ? h : -h);
    }
    // Corners run around each side, neighbours differing in one bit, so cutting from the first to
    // the third corner gives two proper triangles. By the right-hand rule all six sides point
    // inwards; reordering one row could turn that side the other way.
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
        BgfFace a{{q[0], q[1], q[2]}, {0, 1, 1}, {0, 0, 1}, 0};
        BgfFace b{{q[0], q[2], q[3]}, {0, 1, 0}, {0, 1, 1}, 0};
        mesh.faces.push_back(a);
        mesh.faces.push_back(b);
    }
    s.meshes.push_back(mesh);
    return s;
}

BgfDesc bgfw_Tree(bool low)
{
    BgfDesc s;
    BgfMaterial bark, leaves;
    bark.base = "bark.bmp";
    leaves.base = "leaves.bmp";
    leaves.colorKey = 1;
    s.materials = {bark, leaves};
    BgfMesh trunk;
    trunk.xyz = {-0.2f, -0.2f, 0.0f, 0.2f, -0.2f, 0.0f, 0.2f, 0.2f, 0.0f, -0.2f, 0.2f, 0.0f,
                 0.0f, 0.0f, 3.0f};
    trunk.faces = {{{0, 1, 4}, {0, 1, 0.5f}, {0, 0, 1}, 0}, {{1, 2, 4}, {0, 1, 0.5f}, {0, 0, 1}, 0}};
    // The full tree has 3 trunk faces and 1 crown face, the low one 2 and 1; the vertices are the
    // same in both.
    if (!low) trunk.faces.push_back({{2, 3, 4}, {0, 1, 0.5f}, {0, 0, 1}, 0});
    BgfMesh crown;
    crown.xyz = {-1.5f, 0.0f, 2.0f, 1.5f, 0.0f, 2.0f, 0.0f, 0.0f, 5.0f};
    crown.faces = {{{0, 1, 2}, {0, 1, 0.5f}, {0, 0, 1}, 1}};
    s.meshes = {trunk, crown};
    return s;
}

BgfDesc bgfw_Body()
{
    BgfDesc s;
    s.spaceFlags = 0x02;
    BgfMaterial skin;
    skin.base = "skin.bmp";
    s.materials = {skin};
    BgfMesh m;
    // Vertices 3 and 4 share the position of vertex 1 and 2 (seams of the texture).
    m.xyz = {0, 0, 0, 1, 0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 2, 1, 0, 2};
    // The second face uses the copies 3 and 4, which lets one position carry two texture
    // coordinates: vertex 1 has u = 1, vertex 3 has u = 0.5. The six vertices cover only four
    // different positions.
    m.faces = {{{0, 1, 2}, {0, 1, 0}, {0, 0, 1}, 0}, {{3, 5, 4}, {0.5f, 1, 0.5f}, {0, 1, 1}, 0}};
    s.meshes = {m};
    BgfPoint hand, left, head;
    hand.name = "hand_r";
    hand.position[0] = 1.0f;
    hand.position[2] = 1.0f;
    left.name = "hand_l";
    left.position[2] = 1.0f;
    head.name = "head";
    head.position[2] = 2.2f;
    head.rotation[1] = 0.5f;
    s.points = {hand, left, head};
    return s;
}

BgfDesc bgfw_Grid(int columns, int rows)
{
    BgfDesc s;
    BgfMaterial m;
    m.base = "ground.bmp";
    s.materials = {m};
    BgfMesh mesh;
    mesh.xyz.reserve(size_t(columns + 1) * size_t(rows + 1) * 3);
    // Both loops include the upper bound, as n quads in a line need n + 1 vertices. The row-by-row
    // order must match the index formula in at().
    for (int r = 0; r <= rows; r++)
        for (int c = 0; c <= columns; c++) {
            mesh.xyz.push_back(float(c));
            mesh.xyz.push_back(float(r));
            // Gives a repeatable relief of heights 0 to 0.4: column 2, row 1 yields 17 % 5 = 2, so
            // 0.2.
            mesh.xyz.push_back(float((c * 7 + r * 3) % 5) * 0.1f);
        }
    // With 4 columns a row has 5 vertices, so column 1 of row 2 is vertex 11.
    auto at = [columns](int c, int r) { return r * (columns + 1) + c; };
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++) {
            const float u0 = float(c) / float(columns), u1 = float(c + 1) / float(columns);
            const float v0 = float(r) / float(rows), v1 = float(r + 1) / float(rows);
            // Both triangles share the diagonal from (c, r) to (c + 1, r + 1).
            mesh.faces.push_back({{at(c, r), at(c + 1, r), at(c + 1, r + 1)}, {u0, u1, u1}, {v0, v0, v1}, 0});
            mesh.faces.push_back({{at(c, r), at(c + 1, r + 1), at(c, r + 1)}, {u0, u1, u0}, {v0, v1, v1}, 0});
        }
    s.meshes = {mesh};
    return s;
}
