// The DirectDraw client's matrix routines: the affine product, transpose and the cofactor inverse.
#include <gtest/gtest.h>

#include <cmath>

#include "ddraw/d3_matrix.h"
#include "units/d3/d3_transform.h"

namespace {

D3Matrix identity()
{
    D3Matrix m{};
    for (int i = 0; i < 4; i++) m.m[i][i] = 1.0f;
    return m;
}

// Only the x/z block differs from identity, so row 3 and column 3 stay those of an affine matrix.
D3Matrix rotationY(float a)
{
    D3Matrix m = identity();
    m.m[0][0] = std::cos(a);
    m.m[0][2] = -std::sin(a);
    m.m[2][0] = std::sin(a);
    m.m[2][2] = std::cos(a);
    return m;
}

void expectNear(const D3Matrix& a, const D3Matrix& b, const char* what)
{
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-5f) << what << " [" << i << "][" << j << "]";
}

TEST(DdMatrix, IdentityForcesTheFourthColumn)
{
    // Entries run from 1 to 16, so column 3 holds 4, 8, 12, 16. None of these equals the 0, 0, 0,
    // 1 that the product must put there, whichever side the matrix stands on.
    D3Matrix a{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) a.m[i][j] = float(i * 4 + j + 1);
    const D3Matrix id = identity();
    D3Matrix out;
    d3_MatrixMultiply(&a, &id, &out);
    D3Matrix want = a;
    want.m[0][3] = want.m[1][3] = want.m[2][3] = 0.0f;
    want.m[3][3] = 1.0f;
    expectNear(out, want, "a x identity");
    d3_MatrixMultiply(&id, &a, &out);
    expectNear(out, want, "identity x a");
}

TEST(DdMatrix, InverseOfSingularRotationAndTranslation)
{
    D3Matrix z = identity();
    // The zero row makes the determinant 0. The 7 at [0][1] has to come back at [1][0], which
    // tells a transpose from a plain copy.
    z.m[1][0] = z.m[1][1] = z.m[1][2] = z.m[1][3] = 0.0f;   // a zero row
    z.m[0][1] = 7.0f;
    D3Matrix inv, t;
    EXPECT_FALSE(d3_MatrixInverse(&z, &inv));
    d3_MatrixTranspose(&z, &t);
    expectNear(inv, t, "a singular matrix gives its transpose");
    EXPECT_EQ(inv.m[1][0], 7.0f);

    const D3Matrix r = rotationY(0.7f);
    d3_MatrixInverse(&r, &inv);
    d3_MatrixTranspose(&r, &t);
    expectNear(inv, t, "a rotation's inverse is its transpose");

    D3Matrix tr = identity();
    // Translation sits in row 3, so with an identity rotation the inverse just negates that row.
    tr.m[3][0] = 3.0f;
    tr.m[3][1] = -4.0f;
    tr.m[3][2] = 12.5f;
    EXPECT_TRUE(d3_MatrixInverse(&tr, &inv));
    D3Matrix want = identity();
    want.m[3][0] = -3.0f;
    want.m[3][1] = 4.0f;
    want.m[3][2] = -12.5f;
    expectNear(inv, want, "the inverse translation");

    // A general affine matrix times its inverse is the identity.
    D3Matrix g = rotationY(1.1f);
    // Scaling one entry spoils orthogonality: the determinant becomes 2cos² + sin², about 1.21 for
    // 1.1 radians, so a mere transpose would fail here.
    g.m[0][0] *= 2.0f;
    g.m[3][0] = 5.0f;
    g.m[3][2] = -1.0f;
    d3_MatrixInverse(&g, &inv);
    D3Matrix p;
    d3_MatrixMultiply(&g, &inv, &p);
    expectNear(p, identity(), "g x g^-1");
}

TEST(DdMatrix, InPlaceCallsReadTheirSourcesFirst)
{
    const D3Matrix r = rotationY(0.3f);
    D3Matrix a = rotationY(0.4f);
    a.m[3][0] = 2.0f;
    D3Matrix want;
    d3_MatrixMultiply(&a, &r, &want);
    // Works on a copy, because a is needed intact for the second product. The matrices are not
    // symmetric, so an output element written before its source is read would change the result.
    D3Matrix m = a;
    d3_MatrixMultiply(&m, &r, &m);
    expectNear(m, want, "out = a");
    D3Matrix r2 = r;
    d3_MatrixMultiply(&a, &r2, &r2);
    expectNear(r2, want, "out = b");

    D3Matrix t = a, tw;
    d3_MatrixTranspose(&a, &tw);
    d3_MatrixTranspose(&t, &t);
    expectNear(t, tw, "transpose in place");
    D3Matrix i = a, iw;
    d3_MatrixInverse(&a, &iw);
    d3_MatrixInverse(&i, &i);
    expectNear(i, iw, "inverse in place");
}

}  // namespace
