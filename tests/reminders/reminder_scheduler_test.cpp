/*
 * Tests the check that delivers due reminders, first by calling check_due_reminders directly and
 * at the end through the background loop. The fixture supplies a clock that the tests move by
 * hand, a store with its notes file, and a shell that records windows, events and notifications. A
 * test loads notes, runs a check, and compares the notes in memory, the notes on disk and what the
 * shell recorded. The order matters throughout: delivery times are written before anything is
 * shown, so a failed write leaves the reminders pending.
 */
#include "reminders/reminder_scheduler.h"

#include "tests/support/note_world.h"

#include <gmock/gmock.h>
#include <sys/inotify.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pellora {
namespace {

using ::testing::ElementsAre;

// In milliseconds, like the note times it is added to.
constexpr std::int64_t minute = 60'000;

// Counts the times notes.json was replaced or written in place since it was made.
class FileWrites {
public:
    // Without IN_NONBLOCK the read below would wait for ever once the queue is empty, instead of
    // ending the count.
    explicit FileWrites(const std::filesystem::path& dir) : m_fd(inotify_init1(IN_NONBLOCK))
    {
        // Watches the directory and not the file: a file replaced by renaming is a new one, and a
        // watch on the old one would miss it. A rename shows up as IN_MOVED_TO, a write in place
        // as IN_CLOSE_WRITE.
        EXPECT_GE(inotify_add_watch(m_fd, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    }
    ~FileWrites() { ::close(m_fd); }

    // Reading takes the events off the queue, so each call counts only the writes since the
    // previous call. A test can therefore expect 1 after one check and 0 after the next.
    int of_notes_file() const
    {
        int writes = 0;
        // The events are read through a pointer into this buffer, so it needs their alignment.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len > 0 && std::string_view(event->name) == "notes.json")
                    ++writes;
                // Events vary in length: a fixed header, then len bytes of name padded with zeros.
                // The comparison above stops at the first zero.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return writes;
    }

private:
    int m_fd;
};

class Reminders : public testing::NoteWorld {
protected:
    // Without fired_at the reminder counts as never delivered.
    Note with_reminder(std::string id, std::int64_t reminder_at, std::optional<std::int64_t> fired_at = {})
    {
        Note note = testing::make_note(std::move(id));
        note.reminder_at = reminder_at;
        note.reminder_fired_at = fired_at;
        return note;
    }

    std::int64_t now() const { return clock.now; }

    // Ends what break_writes() began by pointing the loaded store at the real notes file again.
    void mend_writes()
    {
        auto guard = store_mut(state);
        ASSERT_TRUE(guard.has_value());
        (*guard)->value().file.path = notes_file();
    }

    // The loop's lines on standard error; the window helpers may write lines of their own there.
    std::vector<std::string> failure_lines() const
    {
        std::vector<std::string> lines;
        std::istringstream error(standard_error());
        for (std::string line; std::getline(error, line);)
            if (line.starts_with("reminder check failed: "))
                lines.push_back(line);
        return lines;
    }

    // Gives the bodies in the order they were sent, and checks the title of each on the way.
    std::vector<std::string> notified() const
    {
        std::vector<std::string> bodies;
        for (const auto& notification : shell.notifications) {
            EXPECT_EQ(notification.title, "Pellora");
            bodies.push_back(notification.body);
        }
        return bodies;
    }
};

TEST_F(Reminders, DeliversOnlyPendingRemindersThatHaveFallenDueOnNotesNeitherCompletedNorDeleted)
{
    struct Case {
        Note note;
        bool due;
    };
    Note completed = with_reminder("completed", now() - minute);
    completed.completed = true;
    completed.hidden = true;
    Note deleted = with_reminder("deleted", now() - minute);
    deleted.hidden = true;
    deleted.deleted_at = now() - 1;
    deleted.hidden_before_delete = false;
    // A reminder is due when its time is now or earlier and it has no delivery at or after that
    // time. A delivery two minutes ago does not cover a reminder set for one minute ago, so
    // "fired-before" is due again, while a delivery at exactly the reminder's time does cover it.
    const std::vector<Case> cases = {
        {testing::make_note("without"), false},
        {with_reminder("later", now() + 1), false},
        {with_reminder("at-now", now()), true},
        {with_reminder("past", now() - minute), true},
        {with_reminder("fired-at-time", now() - minute, now() - minute), false},
        {with_reminder("fired-after", now() - minute, now() - 1), false},
        {with_reminder("fired-before", now() - minute, now() - 2 * minute), true},
        {completed, false},
        {deleted, false},
    };
    std::vector<Note> notes;
    for (const auto& c : cases)
        notes.push_back(c.note);
    load(notes);

    ASSERT_TRUE(check_due_reminders(app()).has_value());

    for (const auto& [note, due] : cases) {
        Note after = stored(note.id);
        if (!due) {
            // Compares the whole note, so a check may not even touch updated_at on a note that is
            // not due.
            EXPECT_EQ(after, note) << note.id;
            continue;
        }
        EXPECT_EQ(after.reminder_fired_at, now()) << note.id;
        EXPECT_EQ(after.updated_at, now()) << note.id;
    }
    EXPECT_EQ(shell.notifications.size(), 3u);
    // What was delivered must also be on disk, or it would be pending again after a restart.
    EXPECT_EQ(written(), stored());
}

TEST_F(Reminders, ARestoredNoteRemindsAsIfItHadNeverBeenDeleted)
{
    load({with_reminder("a", now() + minute)});
    ASSERT_TRUE(change_loaded_store(state, [&](StickyStore& store) { return delete_note(store, "a", clock); }));
    // Moves past the reminder's time while the note is deleted. The check must skip it without
    // marking it delivered, or restoring the note would bring no reminder.
    clock.now += 2 * minute;
    ASSERT_TRUE(check_due_reminders(app()));
    EXPECT_TRUE(shell.notifications.empty()) << "it fell due while deleted";

    ASSERT_TRUE(change_loaded_store(state, [&](StickyStore& store) { return restore_deleted_note(store, "a", clock); }));
    ASSERT_TRUE(check_due_reminders(app()));
    EXPECT_EQ(shell.notifications.size(), 1u);
    EXPECT_EQ(stored("a").reminder_fired_at, now());
    EXPECT_FALSE(stored("a").hidden) << "the reminder shows its note";
}

TEST_F(Reminders, WritesOnceForAllThatFellDueAndNotifiesInStoreOrderWithOneDeliveryTime)
{
    // Has the earliest reminder time but stands third in the store, so sorting by due time would
    // put it first. Its text also shows that the notification quotes the first line that is not
    // blank, trimmed.
    Note hidden = with_reminder("second", now() - 3 * minute);
    hidden.hidden = true;
    hidden.content = "\n\n  hidden one  \n";
    load({with_reminder("first", now() - minute), testing::make_note("between"), hidden,
          with_reminder("third", now())});
    // Starts after the notes are loaded, so nothing written by loading is counted.
    FileWrites writes(notes_file().parent_path());

    ASSERT_TRUE(check_due_reminders(app()).has_value());

    EXPECT_EQ(writes.of_notes_file(), 1);
    EXPECT_THAT(notified(), ElementsAre("Reminder: text of first", "Reminder: hidden one", "Reminder: text of third"));
    for (const auto* id : {"first", "second", "third"}) {
        EXPECT_EQ(stored(id).reminder_fired_at, now()) << id;
        EXPECT_FALSE(stored(id).hidden) << id;
    }
    EXPECT_EQ(written(), stored());

    ASSERT_TRUE(check_due_reminders(app()).has_value());
    EXPECT_EQ(shell.notifications.size(), 3u) << "a delivered reminder is not delivered again";
    EXPECT_EQ(writes.of_notes_file(), 0) << "a check that delivers nothing writes nothing";
}

// A reminder falls due while the person may be typing elsewhere: its window never takes the keys.
TEST_F(Reminders, ShowsWithoutFocusTellsAndWithdrawsAttentionForEachNoteBeforeItsNotification)
{
    // One note has its window already and the other has none, so the check has to show the first
    // and build the second.
    Note open = with_reminder("open", now() - minute);
    Note hidden = with_reminder("hidden", now() - minute);
    hidden.hidden = true;
    load({open, hidden});
    auto open_window = window_for(open);

    ASSERT_TRUE(check_due_reminders(app()).has_value());

    // Each note is finished, from window to attention to notification, before the next one starts.
    EXPECT_THAT(steps({"show ", "build ", "attention ", "notify "}),
                ElementsAre("show note-open unfocused", "attention note-open withdrawn",
                            "notify Pellora|Reminder: text of open", "build note-hidden unfocused",
                            "attention note-hidden withdrawn",
                            "notify Pellora|Reminder: text of hidden"));
    // The window that was there is told once, by being shown; the one made now is told nothing: its
    // page asks for its note as it loads.
    for (const auto& [id, told] : {std::pair{"open", 1}, std::pair{"hidden", 0}})
        EXPECT_THAT(shell.events, ::testing::Contains(std::pair<std::string, std::string>(
                                                          "note-updated", encode_note_compact(stored(id))))
                                      .Times(told))
            << id;
    EXPECT_TRUE(open_window->visible);
    EXPECT_TRUE(shell.window("note-hidden")->visible);
}

TEST_F(Reminders, NotifiesEvenWhenTheWindowCannotBeOpenedOrTheEventSent)
{
    load({with_reminder("a", now())});
    shell.fail("build", "no display");
    shell.fail("emit", "no pages");

    ASSERT_TRUE(check_due_reminders(app()).has_value());

    // With no window built there is nothing to withdraw attention from, but the notification must
    // still go out.
    EXPECT_TRUE(shell.entries("attention").empty());
    EXPECT_THAT(notified(), ElementsAre("Reminder: text of a"));
}

TEST_F(Reminders, AFailedNotificationIsNotAFailedCheck)
{
    load({with_reminder("a", now())});
    shell.fail("notify", "no notification server");

    EXPECT_TRUE(check_due_reminders(app()).has_value());
    // The delivery time stays on disk although the notification failed, so the next check will not
    // try this reminder again.
    EXPECT_EQ(written().at(0).reminder_fired_at, now());
}

TEST_F(Reminders, AFailedWriteLeavesTheRemindersPendingSoTheNextCheckDeliversThem)
{
    Note hidden = with_reminder("hidden", now() - minute);
    hidden.hidden = true;
    const std::vector<Note> before = {with_reminder("a", now() - minute), hidden, with_reminder("b", now())};
    load(before);
    const std::string write_error = break_writes();
    // Clears what the setup recorded, so that an empty log later speaks for the check alone.
    shell.clear_log();

    auto checked = check_due_reminders(app());

    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), write_error);
    // The notes in memory must go back to their former state too; otherwise they would look
    // delivered and the next check would pass them over.
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(shell.log.empty()) << "nothing is shown for a check that failed";

    mend_writes();
    // Moves the clock so that the delivery times can only come from the second check, not from the
    // one that failed.
    clock.now += minute;
    ASSERT_TRUE(check_due_reminders(app()).has_value());

    EXPECT_EQ(shell.notifications.size(), 3u);
    for (const Note& note : written()) {
        EXPECT_EQ(note.reminder_fired_at, now()) << note.id;
        EXPECT_FALSE(note.hidden) << note.id;
    }
}

TEST_F(Reminders, FailsWithoutALoadedStore)
{
    // No notes are loaded here, so the check has to return an error and leave the shell alone.
    auto checked = check_due_reminders(app());

    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), "Store is not initialized");
    EXPECT_TRUE(shell.log.empty());
}

// Lets the loop run one check at a time and waits, with a deadline, until it has paused again.
class LoopSteps {
public:
    // The function holds its own reference to the shared state, because the loop may still be
    // waiting in it after this object is gone. Each call counts itself, then waits for a permit
    // and uses it up, or returns false once the steps have ended.
    ReminderPause pause()
    {
        return [state = m_state] {
            std::unique_lock lock(state->mutex);
            ++state->pauses;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->permitted > 0 || state->ended; });
            if (state->ended)
                return false;
            --state->permitted;
            return true;
        };
    }

    [[nodiscard]] bool run_one_check()
    {
        std::unique_lock lock(m_state->mutex);
        // The loop pauses before its first check, so this waits for that pause to begin. Counting
        // from 0 would take the first pause for the end of a check.
        if (!m_state->changed.wait_for(lock, deadline, [&] { return m_state->pauses > 0; }))
            return false;
        // If the loop is in its first pause, the count is 1 and the check is over when it reaches
        // 2. Results can then be read without racing the loop, which is waiting again.
        const int paused_after_check = m_state->pauses + 1;
        ++m_state->permitted;
        m_state->changed.notify_all();
        return m_state->changed.wait_for(lock, deadline, [&] { return m_state->pauses >= paused_after_check; });
    }

    // Wakes a waiting loop so that it does not wait for ever. It does not wait for the loop to
    // finish.
    ~LoopSteps()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->ended = true;
        m_state->changed.notify_all();
    }

private:
    // Makes a stuck loop fail the test instead of hanging it.
    static constexpr std::chrono::seconds deadline{10};
    // The mutex guards all three values, and every change to them is followed by a notification or
    // made by the thread that was waiting.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int pauses = 0;
        // Checks allowed but not yet begun; the pause takes one off before it returns.
        int permitted = 0;
        bool ended = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

TEST_F(Reminders, TheLoopChecksAfterEachPauseAndReportsEachFailedCheckOnOneLine)
{
    // A local of the test, so it is destroyed, and the loop told to end, while the fixture still
    // exists.
    LoopSteps steps;
    ASSERT_TRUE(start_reminder_loop(app(), steps.pause()).has_value());

    // The first check runs before any notes are loaded. Its failure is reported, and the steps
    // after it show that the loop carries on.
    ASSERT_TRUE(steps.run_one_check());
    EXPECT_THAT(failure_lines(), ElementsAre("reminder check failed: Store is not initialized"));

    load({with_reminder("a", now() + minute), with_reminder("b", now() + 2 * minute)});
    ASSERT_TRUE(steps.run_one_check());
    EXPECT_TRUE(shell.notifications.empty());

    clock.now += minute;
    ASSERT_TRUE(steps.run_one_check());
    EXPECT_THAT(notified(), ElementsAre("Reminder: text of a"));

    // Reminder b falls due now, but its delivery cannot be written: the notifications stay as they
    // were and a second failure line appears.
    const std::string write_error = break_writes();
    clock.now += minute;
    ASSERT_TRUE(steps.run_one_check());
    EXPECT_THAT(notified(), ElementsAre("Reminder: text of a"));
    EXPECT_THAT(failure_lines(), ElementsAre("reminder check failed: Store is not initialized",
                                             "reminder check failed: " + write_error));
}

}
}
