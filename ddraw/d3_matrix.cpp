// Matrix product, transpose and inverse of the DirectDraw client. Every routine
// works on a copy of its sources, so a destination may be one of them.
#include "ddraw/d3_matrix.h"

#include <cmath>

#include "units/d3/d3_transform.h"

void d3_MatrixMultiply(const D3Matrix* a, const D3Matrix* b, D3Matrix* out)
{
    const D3Matrix x = *a, y = *b;
    D3Matrix r;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            r.m[i][j] = x.m[i][0] * y.m[0][j] + x.m[i][1] * y.m[1][j] + x.m[i][2] * y.m[2][j];
        r.m[i][3] = 0.0f;
    }
    for (int j = 0; j < 3; j++)
        r.m[3][j] = x.m[3][0] * y.m[0][j] + x.m[3][1] * y.m[1][j] + x.m[3][2] * y.m[2][j] + y.m[3][j];
    r.m[3][3] = 1.0f;
    *out = r;
}

void d3_MatrixTranspose(const D3Matrix* source, D3Matrix* destination)
{
    const D3Matrix s = *source;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) destination->m[i][j] = s.m[j][i];
}

namespace {

// The determinant of the 3 x 3 matrix left when row r and column c are struck out.
float minor3(const D3Matrix& m, int r, int c)
{
    float v[3][3];
    for (int i = 0, y = 0; i < 4; i++) {
        if (i == r) continue;
        for (int j = 0, x = 0; j < 4; j++) {
            if (j == c) continue;
            v[y][x++] = m.m[i][j];
        }
        ++y;
    }
    return v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) - v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
           v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
}

float cofactor(const D3Matrix& m, int r, int c) { return ((r + c) & 1 ? -1.0f : 1.0f) * minor3(m, r, c); }

}  // namespace

// By cofactors; a determinant below 1e-7 gives the transpose (the inverse of a pure rotation).
bool d3_MatrixInverse(const D3Matrix* source, D3Matrix* destination)
{
    const D3Matrix s = *source;
    float d = 0.0f;
    for (int i = 0; i < 4; i++) d += s.m[i][0] * cofactor(s, i, 0);
    if (std::fabs(d) < 1e-7f) {
        d3_MatrixTranspose(&s, destination);
        return false;
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) destination->m[i][j] = cofactor(s, j, i) / d;
    return true;
}
