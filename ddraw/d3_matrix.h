// The matrix routine only the DirectDraw client has (row vectors, translation in
// row 3); its product and inverse are d3_MatrixMultiply and d3_MatrixInverse of units/d3.
#pragma once
#include "units/d3/d3_types.h"

void d3_MatrixTranspose(const D3Matrix* source, D3Matrix* destination);
