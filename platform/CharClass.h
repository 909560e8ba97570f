// SPDX-License-Identifier: MIT
#pragma once

#include <array>

namespace mantelix {

// Which single bytes the system's code page calls a letter or a digit.
using AlnumTable = std::array<bool, 256>;

// UTF-8: every byte above 0x7F is part of a sequence, never a letter of its own.
const AlnumTable& Utf8AlnumTable();
// Windows-1252 (Western European): the accented letters above 0x7F count too.
const AlnumTable& Windows1252AlnumTable();
// The table of the code page this system runs in (UTF-8 here).
const AlnumTable& SystemAlnumTable();

} // namespace mantelix
