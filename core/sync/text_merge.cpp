#include "core/sync/text_merge.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <vector>

namespace pellora {
namespace {

struct Line {
    std::string_view text;
    // "\n", "\r\n", or empty for a last line without one.
    std::string_view ending;
};

struct Text {
    std::vector<Line> lines;
    // The same number for lines of the same text, across the three texts, so comparing is cheap.
    std::vector<int> keys;
};

class Lines {
public:
    Text split(std::string_view whole)
    {
        Text text;
        while (!whole.empty()) {
            const auto end = whole.find('\n');
            Line line{whole.substr(0, end), {}};
            if (end != std::string_view::npos) {
                const bool crlf = end > 0 && whole[end - 1] == '\r';
                line.text = whole.substr(0, crlf ? end - 1 : end);
                line.ending = whole.substr(line.text.size(), crlf ? 2 : 1);
            }
            whole.remove_prefix(line.text.size() + line.ending.size());
            text.keys.push_back(m_keys.try_emplace(line.text, static_cast<int>(m_keys.size())).first->second);
            text.lines.push_back(line);
        }
        return text;
    }

private:
    std::unordered_map<std::string_view, int> m_keys;
};

// Beyond this many lines added and removed between the base and a side, the middle of the two (past
// their common start and end) is taken as replaced whole: a merge of texts that far apart would not
// be trusted anyway, and the search's memory grows with the square of it.
constexpr int most_edits = 1000;

// For each line of `base`, the line of `side` it stays as, or -1 where it went: a shortest edit
// script (Myers' greedy search), after the common start and end are set aside.
std::vector<int> match(const std::vector<int>& base, const std::vector<int>& side)
{
    std::vector<int> matched(base.size(), -1);
    const int n = static_cast<int>(base.size());
    const int m = static_cast<int>(side.size());
    int start = 0;
    while (start < n && start < m && base[start] == side[start]) {
        matched[start] = start;
        ++start;
    }
    int end_n = n;
    int end_m = m;
    while (end_n > start && end_m > start && base[end_n - 1] == side[end_m - 1])
        matched[--end_n] = --end_m;

    const int width = end_n - start;
    const int height = end_m - start;
    const auto same = [&](int x, int y) { return base[start + x] == side[start + y]; };
    const int limit = std::min(width + height, most_edits);
    const int offset = limit + 1;
    std::vector<int> reach(2 * static_cast<std::size_t>(limit) + 3, 0);
    // trace[d] holds reach[k] for k in [-d, d] after round d.
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        for (int k = -d; k <= d; k += 2) {
            const bool down = k == -d || (k != d && reach[offset + k - 1] < reach[offset + k + 1]);
            int x = down ? reach[offset + k + 1] : reach[offset + k - 1] + 1;
            int y = x - k;
            while (x < width && y < height && same(x, y)) {
                ++x;
                ++y;
            }
            reach[offset + k] = x;
            if (x >= width && y >= height)
                found = d;
        }
        trace.emplace_back(reach.begin() + offset - d, reach.begin() + offset + d + 1);
    }
    if (found < 0)
        return matched;

    const auto reached = [&](int d, int k) { return trace[d][k + d]; };
    int x = width;
    int y = height;
    for (int d = found; d > 0; --d) {
        const int k = x - y;
        const bool down = k == -d || (k != d && reached(d - 1, k - 1) < reached(d - 1, k + 1));
        const int before_k = down ? k + 1 : k - 1;
        const int before_x = reached(d - 1, before_k);
        const int before_y = before_x - before_k;
        while (x > before_x && y > before_y)
            matched[start + --x] = start + --y;
        x = before_x;
        y = before_y;
    }
    while (x > 0 && y > 0)
        matched[start + --x] = start + --y;
    return matched;
}

bool same_lines(const Text& a, int a_from, int a_to, const Text& b, int b_from, int b_to)
{
    return std::equal(a.keys.begin() + a_from, a.keys.begin() + a_to, b.keys.begin() + b_from, b.keys.begin() + b_to);
}

// Of two endings that differ, one chosen the same whichever side each came from.
std::string_view either(std::string_view a, std::string_view b)
{
    return std::max(a, b);
}

class Output {
public:
    void add(std::string_view text, std::string_view ending)
    {
        if (!m_text.empty() && m_text.back() != '\n')
            m_text += '\n';
        m_text += text;
        m_text += ending;
    }

    void add(const Text& text, int from, int to)
    {
        for (int i = from; i < to; ++i)
            add(text.lines[i].text, text.lines[i].ending);
    }

    std::string take() { return std::move(m_text); }

private:
    std::string m_text;
};

}

std::optional<std::string> merge_lines(std::string_view base_text, std::string_view ours_text,
                                       std::string_view theirs_text)
{
    Lines lines;
    const Text base = lines.split(base_text);
    const Text ours = lines.split(ours_text);
    const Text theirs = lines.split(theirs_text);
    const std::vector<int> in_ours = match(base.keys, ours.keys);
    const std::vector<int> in_theirs = match(base.keys, theirs.keys);

    const int base_size = static_cast<int>(base.lines.size());
    Output merged;
    int o = 0;
    int a = 0;
    int b = 0;
    while (true) {
        // The next base line that both sides kept: the end of what changed before it.
        int next = o;
        while (next < base_size && (in_ours[next] < 0 || in_theirs[next] < 0))
            ++next;
        const int next_a = next < base_size ? in_ours[next] : static_cast<int>(ours.lines.size());
        const int next_b = next < base_size ? in_theirs[next] : static_cast<int>(theirs.lines.size());

        if (next == o && next_a == a && next_b == b) {
            if (next == base_size)
                break;
            const Line& line = ours.lines[a];
            const std::string_view base_ending = base.lines[o].ending;
            const std::string_view our_ending = line.ending;
            const std::string_view their_ending = theirs.lines[b].ending;
            merged.add(line.text, our_ending == base_ending    ? their_ending
                                  : their_ending == base_ending ? our_ending
                                                                : either(our_ending, their_ending));
            ++o;
            ++a;
            ++b;
            continue;
        }

        const bool ours_changed = !same_lines(ours, a, next_a, base, o, next);
        const bool theirs_changed = !same_lines(theirs, b, next_b, base, o, next);
        if (!ours_changed) {
            merged.add(theirs, b, next_b);
        } else if (!theirs_changed) {
            merged.add(ours, a, next_a);
        } else if (same_lines(ours, a, next_a, theirs, b, next_b)) {
            for (int i = 0; i < next_a - a; ++i)
                merged.add(ours.lines[a + i].text, either(ours.lines[a + i].ending, theirs.lines[b + i].ending));
        } else {
            return std::nullopt;
        }
        o = next;
        a = next_a;
        b = next_b;
    }
    return merged.take();
}

}
