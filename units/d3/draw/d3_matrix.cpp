// The matrix product and inverse of the Direct3D 8 client: the full 4 x 4 product
// and the utility library's inverse (the DirectDraw client has its own).
#include "units/d3/d3_transform.h"

#include <cstring>

#include "platform/d3dx.h"

void d3_MatrixMultiply(const D3Matrix* a, const D3Matrix* b, D3Matrix* out)
{
    D3Matrix r;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] +
                        a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
    *out = r;
}

bool d3_MatrixInverse(const D3Matrix* source, D3Matrix* destination)
{
    D8Matrix in, out;
    std::memcpy(&in, source, sizeof in);
    if (!dx_MatrixInverse(&out, nullptr, &in)) {
        D3Matrix t;
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) t.m[i][j] = source->m[j][i];
        *destination = t;
        return false;
    }
    std::memcpy(destination, &out, sizeof *destination);
    return true;
}
