#pragma once
// The step line in the right column: its lines (separated by '\n') wrap at blanks; a word wider
// than the column, such as a file's path joined to its label by a no-break space, is shortened
// in its middle with "…" so that it stays on one line and keeps its start and its end. The views
// measure with their own font.
#include <functional>
#include <string>

using TextWidth = std::function<int(const std::string& utf8)>;

std::string FitStepLineWords(const std::string& text, int columnWidth, const TextWidth& width);
