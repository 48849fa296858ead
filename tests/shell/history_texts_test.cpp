/*
 * Checks the texts of the history view: the time of a version, the date of a backup taken from its
 * name, and the one line that stands for a whole text. The functions are called with plain values,
 * and the current time is passed in, so the results do not depend on the clock of the machine.
 */
#include "shell/gtk/notes_list/history_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellora::shell::gtk {
namespace {

TEST(HistoryTexts, SaysWhenAVersionWasMadeWithItsClockOnEveryDay)
{
    const LocalTime now{2026, 1, 1, 8, 30};
    struct Case {
        LocalTime made;
        std::string text;
    };
    // The new year lies between now and the second row, which is still yesterday. The year is
    // written only when it differs from the current one.
    const std::vector<Case> cases{
        {{2026, 1, 1, 8, 5}, "今天 08:05"},
        {{2025, 12, 31, 23, 59}, "昨天 23:59"},
        {{2025, 12, 3, 14, 5}, "2025年12月3日 14:05"},  // another year
        {{2026, 1, 2, 0, 0}, "1月2日 00:00"},           // the clock ran ahead
    };
    for (const auto& [made, text] : cases)
        EXPECT_EQ(version_time_text(made, now), text) << text;
    // Two versions of one day are told apart.
    EXPECT_NE(version_time_text({2025, 6, 3, 14, 5}, {2025, 6, 10, 9, 0}),
              version_time_text({2025, 6, 3, 14, 15}, {2025, 6, 10, 9, 0}));
}

TEST(HistoryTexts, NamesABackupByItsDate)
{
    // Leading zeros of month and day are dropped, so "01-05" becomes 1月5日.
    EXPECT_EQ(backup_date_text("2026-12-17"), "2026年12月17日");
    EXPECT_EQ(backup_date_text("2026-01-05"), "2026年1月5日");
    EXPECT_EQ(backup_date_text("2024-02-29"), "2024年2月29日");
    // The six digits at the end are hours, minutes and seconds; 210501 shows as 21:05, without the
    // seconds.
    EXPECT_EQ(backup_date_text("2026-12-17-before-restore-210501"), "2026年12月17日 21:05 恢复前");
    EXPECT_EQ(backup_date_text("2026-12-17-before-sync-093000"), "2026年12月17日 09:30 同步前");
    // One bad character in the time is enough to show the whole name unchanged, and so is an
    // impossible month in the next check.
    EXPECT_EQ(backup_date_text("2026-12-17-before-restore-21050x"), "2026-12-17-before-restore-21050x");
    EXPECT_EQ(backup_date_text("2026-13-17-before-restore-210501"), "2026-13-17-before-restore-210501");
    // Anything that is no calendar day is shown as it is rather than as a wrong date.
    for (const std::string text : {"2025-02-29", "2026-13-01", "2026-1-5", "2026-12-17x", "2026/12/17", "", "+026-12-17"})
        EXPECT_EQ(backup_date_text(text), text) << text;
}

TEST(HistoryTexts, NamesATextByItsFirstLine)
{
    EXPECT_EQ(row_line("买牛奶\n和面包"), "买牛奶");
    EXPECT_EQ(row_line("买牛奶\r\n和面包"), "买牛奶");
    EXPECT_EQ(row_line(""), "空白便签");
    // Only the first line counts: if it holds nothing but blanks, the text is named as empty
    // although more follows.
    EXPECT_EQ(row_line(" \t\n下一行"), "空白便签");
    EXPECT_EQ(row_line(std::string(500, 'x')).size(), 400u);
}

}
}
