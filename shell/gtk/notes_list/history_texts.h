#pragma once

// What the rows of the history's dialogs say, free of GTK so that it is tested without a display.

#include "shell/gtk/notes_list/list_texts.h"

#include <string>
#include <string_view>

namespace pellora::shell::gtk {

// When a version was made: the list's time text, with the clock on every day, since a note may
// have several versions on one day.
[[nodiscard]] std::string version_time_text(const LocalTime& made, const LocalTime& now);

// A backup's date "2026-12-17" as the calendar says it: "2026年12月17日"; the copy made before a whole
// restore, "2026-12-17-before-restore-210501", as "2026年12月17日 21:05 恢复前"; any other text as it is.
[[nodiscard]] std::string backup_date_text(std::string_view date);

// What a row names a text by: its first line, cut to what a row shows, or "空白便签" when that
// holds nothing to read.
[[nodiscard]] std::string row_line(std::string_view text);

}
