#pragma once

// What the benches share: the notes they stand on and how they read a run of timings.

#include "core/note.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pellora::bench {

// Notes of mixed English and Chinese text, about 200 characters each, changed over the last year.
inline std::vector<Note> make_notes(std::size_t count)
{
    static const std::vector<std::string> words{
        "weekly", "meeting", "notes", "project", "plan", "budget", "call", "mom", "buy", "milk", "bread",
        "review", "draft", "report", "deadline", "friday", "ideas", "garden", "train", "ticket", "book",
        "dentist", "invoice", "team", "lunch", "email", "password", "recipe", "travel", "visa",
        "买牛奶", "会议", "周报", "项目", "计划", "预算", "电话", "妈妈", "面包", "报告", "截止", "周五",
        "想法", "花园", "火车票", "读书", "牙医", "发票", "团队", "午饭", "邮件", "旅行", "签证", "菜谱"};
    static const std::vector<std::string> colors{"yellow", "mint", "blue", "rose"};
    std::mt19937 random(23);
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    std::vector<Note> notes;
    for (std::size_t at = 0; at < count; ++at) {
        Note note;
        note.id = "note-" + std::to_string(at);
        while (note.content.size() < 200) {
            note.content += words[random() % words.size()];
            note.content += random() % 8 == 0 ? "\n" : " ";
        }
        note.color = colors[at % colors.size()];
        note.hidden = random() % 5 == 0;
        note.completed = random() % 7 == 0;
        note.created_at = now_ms - static_cast<std::int64_t>(random() % 31'536'000) * 1000;
        note.updated_at = note.created_at + static_cast<std::int64_t>(random() % 100'000);
        note.width = 240;
        note.height = 180;
        notes.push_back(std::move(note));
    }
    return notes;
}

// The value at a share of the way through sorted timings: 0.5 the median, 0.95 the 95th percentile.
inline double at_share(const std::vector<double>& sorted, double share)
{
    return sorted[static_cast<std::size_t>(share * double(sorted.size() - 1) + 0.5)];
}

}
