// Person names in their shapes (first name, with title, office or family
// name, in the genitive) for texts and for the name labels over persons.
#pragma once
#include <cstddef>

enum : int { IO_NOBODY = 0xffff, IO_SAMPLE_PERSON = 0xfffe };

// Writes the name of person index (0 .. 767, or IO_SAMPLE_PERSON) in case 1 .. 4
// (2 the genitive) and form 1 .. 9 into out. 1 when a name was written, 0 for
// nobody (its text written); a form outside 1 .. 9 writes nothing and gives 1.
int io_PersonName(int index, int grammaticalCase, int form, char* out, size_t capacity);
// The same for name labels: title and name joined by the layout's "$A".
int io_PersonLabel(int index, int grammaticalCase, int form, char* out, size_t capacity);

// Fills the game model's name entry (gm_Hooks.personName) with io_PersonName.
void io_InstallModelHooks();
