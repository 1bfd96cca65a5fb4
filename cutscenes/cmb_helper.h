// Whether a goods is equipment a man can fight with (it has a row in the weapon table).
#pragma once

int cmb_Helper(int goods);
